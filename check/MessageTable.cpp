#include "check/MessageTable.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "check/CheckTexts.h"

namespace skarrow {

namespace {

// The own texts of the rows begin with the two attachment marks, which
// nearly every row names.
constexpr std::string_view kMarks = "YesNo";
static_assert(kMarks.substr(0, 3) == texts::kAttachmentYes && kMarks.substr(3) == texts::kAttachmentNo);

RowTextRef Ref(std::size_t offset, std::size_t size, bool own) {
    RowTextRef ref;
    ref.offset = static_cast<std::uint32_t>(offset);
    ref.size = static_cast<std::uint32_t>(size) & 0x7fffffffu;
    ref.own = own ? 1 : 0;
    return ref;
}

}  // namespace

MessageTable::MessageTable() : slots_(kSlotCount), rowTexts_(kMarks) {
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

RowTextRef MessageTable::Place(const std::string& base, std::string_view text, std::string& own) {
    if (text.empty()) return {};
    // A slice of the stored text is kept as its place there (compared as
    // addresses: std::less orders any two pointers).
    const std::less<const char*> before;
    const char* const begin = base.data();
    const char* const end = begin + base.size();
    if (!before(text.data(), begin) && !before(end, text.data() + text.size()))
        return Ref(static_cast<std::size_t>(text.data() - begin), text.size(), false);
    // So is a text already among the own ones (a decoded form read from them).
    const char* const ownBegin = own.data();
    const char* const ownEnd = ownBegin + own.size();
    if (!before(text.data(), ownBegin) && !before(ownEnd, text.data() + text.size()))
        return Ref(static_cast<std::size_t>(text.data() - ownBegin), text.size(), true);
    const std::size_t offset = own.size();
    own.append(text);
    return Ref(offset, text.size(), true);
}

std::string_view MessageTable::Read(const std::string& base, const std::string& own, RowTextRef ref) {
    const std::string& from = ref.own ? own : base;
    if (ref.offset > from.size() || ref.size > from.size() - ref.offset) return {};
    return std::string_view(from).substr(ref.offset, ref.size);
}

RowTextRef MessageTable::Keep(const StoredRow& row, std::string_view text) {
    if (text == texts::kAttachmentYes) return Ref(0, 3, true);
    if (text == texts::kAttachmentNo) return Ref(3, 2, true);
    return Place(slots_[row.slot], text, rowTexts_);
}

std::string_view MessageTable::Text(const StoredRow& row, RowTextRef ref) const {
    return Read(slots_[row.slot], rowTexts_, ref);
}

bool MessageTable::SetText(StoredRow& row, RowTextRef& cell, std::string_view text) {
    if (Text(row, cell) == text) return false;
    cell = Keep(row, text);
    return true;
}

std::string_view RowView::Caption() const {
    return table_->Text(*row_, row_->caption);
}
std::string_view RowView::SubItem(int i) const {
    return table_->Text(*row_, row_->subItems.at(static_cast<std::size_t>(i)));
}
std::string_view RowView::DecodedCaption() const {
    return table_->Text(*row_, row_->decodedCaption);
}
std::string_view RowView::DecodedSubject() const {
    return table_->Text(*row_, row_->decodedSubject);
}
std::string_view RowView::TickedBy() const {
    return table_->Text(*row_, row_->tickedBy);
}
std::string_view RowView::Why() const {
    return table_->Text(*row_, row_->why);
}
std::string_view RowView::Uid() const {
    return table_->Text(*row_, row_->uid);
}

MessageRow RowView::ToRow() const {
    MessageRow row;
    row.caption = Caption();
    for (int i = 0; i < kSubItemCount; ++i) row.subItems[static_cast<std::size_t>(i)] = SubItem(i);
    row.checked = row_->checked;
    row.picture = row_->picture;
    row.subjectPicture = row_->subjectPicture;
    row.attachmentPicture = row_->attachmentPicture;
    row.decoded = row_->decoded;
    row.decodedCaption = DecodedCaption();
    row.decodedSubject = DecodedSubject();
    row.date = Date();
    row.tickedBy = TickedBy();
    row.isNew = row_->isNew;
    row.uid = Uid();
    row.learnedScore = LearnedScore();
    row.why = Why();
    return row;
}

MessageRow MessageTable::Row(int r) const {
    return View(r).ToRow();
}

RowView MessageTable::View(int r) const {
    if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
    return RowView(*this, rows_[static_cast<std::size_t>(r)]);
}

namespace {

// The row's values beside its texts.
void CopyValues(const MessageRow& from, StoredRow& to) {
    to.checked = from.checked;
    to.picture = static_cast<std::int8_t>(from.picture);
    to.subjectPicture = static_cast<std::int8_t>(from.subjectPicture);
    to.attachmentPicture = static_cast<std::int8_t>(from.attachmentPicture);
    to.decoded = from.decoded;
    to.hasDate = from.date.has_value();
    to.date = from.date.value_or(0);
    to.isNew = from.isNew;
    to.hasScore = from.learnedScore.has_value();
    to.learnedScore = from.learnedScore.value_or(0);
}

}  // namespace

int MessageTable::AppendRow(const MessageRow& row) {
    if (RowCount() >= kMaxMessages) throw std::length_error("message table is full");
    StoredRow stored;
    CopyValues(row, stored);
    stored.caption = Keep(stored, row.caption);
    for (std::size_t i = 0; i < row.subItems.size(); ++i) stored.subItems[i] = Keep(stored, row.subItems[i]);
    stored.decodedCaption = Keep(stored, row.decodedCaption);
    stored.decodedSubject = Keep(stored, row.decodedSubject);
    stored.tickedBy = Keep(stored, row.tickedBy);
    stored.uid = Keep(stored, row.uid);
    stored.why = Keep(stored, row.why);
    const int r = RowCount();
    if (observer_) observer_->RowAboutToAppend(r);
    rows_.push_back(stored);
    if (observer_) observer_->RowAppended(r);
    return r;
}

int MessageTable::AppendScannedRow(int n) {
    if (RowCount() >= kMaxMessages) throw std::length_error("message table is full");
    StoredRow row;
    // A number without a slot keeps every text among the own ones.
    row.slot = static_cast<std::uint16_t>(n >= 0 && n <= kMaxMessages ? n : 0);
    const int r = RowCount();
    if (observer_) observer_->RowAboutToAppend(r);
    rows_.push_back(row);
    if (observer_) observer_->RowAppended(r);
    return r;
}

int MessageTable::AppendRowFrom(MessageTable& from, int r, int n) {
    if (RowCount() >= kMaxMessages) throw std::length_error("message table is full");
    if (n < 1 || n > kMaxMessages) throw std::out_of_range("message number out of range");
    if (r < 0 || r >= from.RowCount() || r >= from.SenderCount()) throw std::out_of_range("no such row");
    const StoredRow& source = from.rows_[static_cast<std::size_t>(r)];
    const SenderRef& sender = from.senders_[static_cast<std::size_t>(r)];
    StoredRow row = source;
    row.slot = static_cast<std::uint16_t>(n);
    // Slices of the stored text keep their places once it moves; the own
    // texts are read from the other table before anything of it moves.
    auto copyOwn = [&](RowTextRef& ref) {
        if (ref.own) ref = Keep(row, Read(std::string(), from.rowTexts_, ref));
    };
    SenderRef movedSender = sender;
    const bool senderInText = !sender.text.own && sender.slot == source.slot && sender.slot != 0;
    SetSlot(n, std::move(from.slots_[source.slot]));
    copyOwn(row.caption);
    for (RowTextRef& cell : row.subItems) copyOwn(cell);
    copyOwn(row.decodedCaption);
    copyOwn(row.decodedSubject);
    copyOwn(row.tickedBy);
    copyOwn(row.why);
    copyOwn(row.uid);
    if (senderInText) {
        movedSender.slot = static_cast<std::uint16_t>(n);
    } else {
        movedSender.slot = 0;
        movedSender.text =
            Place(slots_[0], Read(from.slots_[sender.slot], from.senderTexts_, sender.text), senderTexts_);
    }
    const int appended = RowCount();
    if (observer_) observer_->RowAboutToAppend(appended);
    rows_.push_back(row);
    senders_.push_back(movedSender);
    if (observer_) observer_->RowAppended(appended);
    return appended;
}

void MessageTable::SetRow(int r, const MessageRow& row) {
    if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
    if (Row(r) == row) return;
    StoredRow& current = rows_[static_cast<std::size_t>(r)];
    CopyValues(row, current);
    SetText(current, current.caption, row.caption);
    for (std::size_t i = 0; i < row.subItems.size(); ++i)
        SetText(current, current.subItems[i], row.subItems[i]);
    SetText(current, current.decodedCaption, row.decodedCaption);
    SetText(current, current.decodedSubject, row.decodedSubject);
    SetText(current, current.tickedBy, row.tickedBy);
    SetText(current, current.uid, row.uid);
    SetText(current, current.why, row.why);
    if (observer_) observer_->RowChanged(r);
}

void MessageTable::SetChecked(int r, bool checked) {
    if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
    StoredRow& current = rows_[static_cast<std::size_t>(r)];
    if (current.checked == checked) return;
    current.checked = checked;
    if (observer_) observer_->RowChanged(r);
}

void MessageTable::SetPicture(int r, int picture) {
    if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
    StoredRow& current = rows_[static_cast<std::size_t>(r)];
    if (current.picture == picture) return;
    current.picture = static_cast<std::int8_t>(picture);
    if (observer_) observer_->RowChanged(r);
}

void MessageTable::ReserveRows(int rows) {
    rows_.reserve(static_cast<std::size_t>(std::clamp(rows, 0, kMaxMessages)));
    senders_.reserve(static_cast<std::size_t>(std::clamp(rows, 0, kMaxMessages)));
}

void MessageTable::ClearRows() {
    if (observer_) observer_->RowsAboutToReset();
    std::vector<StoredRow>().swap(rows_);
    std::string(kMarks).swap(rowTexts_);
    ++generation_;
    if (observer_) observer_->RowsReset();
}

std::string MessageTable::Sender(int r) const {
    if (r < 0 || r >= SenderCount()) return std::string();
    const SenderRef& sender = senders_[static_cast<std::size_t>(r)];
    return std::string(Read(slots_[sender.slot], senderTexts_, sender.text));
}

void MessageTable::AppendSender(std::string_view sender, int n) {
    if (n < 0 || n > kMaxMessages) n = 0;
    SenderRef ref;
    ref.slot = static_cast<std::uint16_t>(n);
    ref.text = Place(slots_[ref.slot], sender, senderTexts_);
    senders_.push_back(ref);
}

void MessageTable::SetSender(int r, std::string_view sender, int n) {
    if (r < 0 || r >= SenderCount()) return;
    if (n < 0 || n > kMaxMessages) n = 0;
    SenderRef& ref = senders_[static_cast<std::size_t>(r)];
    ref.slot = static_cast<std::uint16_t>(n);
    ref.text = Place(slots_[ref.slot], sender, senderTexts_);
}

void MessageTable::ClearSenders() {
    std::vector<SenderRef>().swap(senders_);
    std::string().swap(senderTexts_);
}

}  // namespace skarrow
