#include "check/MessageTable.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace skarrow {

namespace {
const std::string kEmpty;
}

MessageTable::MessageTable() : slots_(kSlotCount) {
    rows_.reserve(1024);
}

const std::string& MessageTable::Slot(int n) const {
    if (n < 0 || n > kMaxMessages) throw std::out_of_range("message number out of range");
    return slots_[static_cast<std::size_t>(n)];
}

void MessageTable::SetSlot(int n, std::string text) {
    if (n < 1 || n > kMaxMessages) throw std::out_of_range("message number out of range");
    slots_[static_cast<std::size_t>(n)] = std::move(text);
    highestSlot_ = std::max(highestSlot_, n);
}

void MessageTable::ClearSlots() {
    // Gives each text's memory back, touching only the slots ever written.
    for (int n = 1; n <= highestSlot_; ++n) std::string().swap(slots_[static_cast<std::size_t>(n)]);
    highestSlot_ = 0;
    ++generation_;
}

const MessageRow& MessageTable::Row(int r) const {
    if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
    return rows_[static_cast<std::size_t>(r)];
}

int MessageTable::AppendRow(MessageRow row) {
    if (RowCount() >= kMaxMessages) throw std::length_error("message table is full");
    const int r = RowCount();
    if (observer_) observer_->RowAboutToAppend(r);
    rows_.push_back(std::move(row));
    if (observer_) observer_->RowAppended(r);
    return r;
}

void MessageTable::SetRow(int r, const MessageRow& row) {
    if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
    MessageRow& current = rows_[static_cast<std::size_t>(r)];
    if (current == row) return;
    current = row;
    if (observer_) observer_->RowChanged(r);
}

void MessageTable::SetChecked(int r, bool checked) {
    if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
    MessageRow& current = rows_[static_cast<std::size_t>(r)];
    if (current.checked == checked) return;
    current.checked = checked;
    if (observer_) observer_->RowChanged(r);
}

void MessageTable::SetPicture(int r, int picture) {
    if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
    MessageRow& current = rows_[static_cast<std::size_t>(r)];
    if (current.picture == picture) return;
    current.picture = picture;
    if (observer_) observer_->RowChanged(r);
}

void MessageTable::ReserveRows(int rows) {
    rows_.reserve(static_cast<std::size_t>(std::clamp(rows, 0, kMaxMessages)));
    senders_.reserve(static_cast<std::size_t>(std::clamp(rows, 0, kMaxMessages)));
}

void MessageTable::ClearRows() {
    if (observer_) observer_->RowsAboutToReset();
    std::vector<MessageRow>().swap(rows_);
    ++generation_;
    if (observer_) observer_->RowsReset();
}

const std::string& MessageTable::Sender(int r) const {
    if (r < 0 || r >= SenderCount()) return kEmpty;
    return senders_[static_cast<std::size_t>(r)];
}

void MessageTable::AppendSender(std::string sender) {
    senders_.push_back(std::move(sender));
}

void MessageTable::SetSender(int r, std::string sender) {
    if (r < 0 || r >= SenderCount()) return;
    senders_[static_cast<std::size_t>(r)] = std::move(sender);
}

void MessageTable::ClearSenders() {
    std::vector<std::string>().swap(senders_);
}

}  // namespace skarrow
