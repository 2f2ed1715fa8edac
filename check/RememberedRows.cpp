#include "check/RememberedRows.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace skarrow {

namespace {

// The row is made with this listing line; its size cell is set from the real
// one when the check takes the row.
constexpr std::string_view kNoListing = "0 0";

// The heap of a thread grows page by page as the texts come, a system call
// for every few kilobytes of tens of megabytes; room for the texts to come is
// made in large pieces instead, and given back at once for them to use.
// Pieces below the size the allocator maps on their own come from the heap.
constexpr std::size_t kRoomPiece = 120 * 1024;
constexpr std::size_t kRoomStep = 8 * 1024 * 1024;

void MakeHeapRoom(std::size_t bytes) {
    std::vector<void*> pieces;
    pieces.reserve(bytes / kRoomPiece + 1);
    for (std::size_t made = 0; made < bytes; made += kRoomPiece) {
        void* piece = std::malloc(kRoomPiece);
        if (!piece) break;
        pieces.push_back(piece);
    }
    for (void* piece : pieces) std::free(piece);
}

}  // namespace

RememberedRows::RememberedRows(SeenStore& store, SeenMailbox mailbox, Scan scan,
                               std::size_t maxBytes)
    : scan_(scan), rows_(std::make_unique<MessageTable>()) {
    thread_ = std::thread([this, &store, mailbox = std::move(mailbox), maxBytes] {
        try {
            ReadStore(store, mailbox, maxBytes);
        } catch (...) {
            read_ = false;
        }
        done_.set_value();
    });
}

RememberedRows::~RememberedRows() {
    Stop();
}

void RememberedRows::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

bool RememberedRows::Wait(std::chrono::milliseconds wait) {
    if (!thread_.joinable()) return true;
    if (finished_.wait_for(wait) != std::future_status::ready) return false;
    thread_.join();
    return true;
}

void RememberedRows::ReadStore(SeenStore& store, const SeenMailbox& mailbox, std::size_t maxBytes) {
    ScanHooks hooks;
    hooks.processMessages = [] {};
    hooks.lineScanned = [](int) {};
    hooks.decode = scan_.decode;
    hooks.matchDecoded = scan_.matchDecoded;
    std::size_t bytes = 0;
    std::size_t room = 0;
    int nextSlot = 1;
    bool failed = false;
    const bool read = store.ReadAhead(mailbox, scan_.lines, [&](std::string_view id, std::string* text) {
        if (stop_) return false;
        try {
            // A store keeps each id of a mailbox once.
            idPlaces_.emplace_back(static_cast<std::uint32_t>(ids_.size()), static_cast<std::uint32_t>(id.size()));
            ids_.append(id);
            Entry& entry = entries_.emplace_back();
            if (!text) return true;
            entry.hasText = true;
            entry.size = text->size();
            bytes += text->size();
            if (bytes > maxBytes) {
                failed = true;
                return false;
            }
            if (bytes + kRoomStep / 8 > room) {
                MakeHeapRoom(kRoomStep);
                room += kRoomStep;
            }
            if (nextSlot > kMaxMessages) {
                // More than a check lists: kept as they are, made anew if asked for.
                entry.slot = -nextSlot;
                unplaced_.emplace(nextSlot++, std::move(*text));
                return true;
            }
            entry.slot = nextSlot++;
            rows_->SetSlot(entry.slot, std::move(*text));
            const std::string& stored = rows_->Slot(entry.slot);
            DecodedValues decoded;
            entry.row = ScanMessageRow(*rows_, entry.slot, stored, kNoListing, hooks, &decoded);
            if (scan_.matchDecoded) {
                decoded_.resize(static_cast<std::size_t>(entry.row) + 1);
                decoded_.back() = std::move(decoded);
            }
            // The size comes with the row's message; the other table holds
            // rows and sender values in step.
            rows_->UpdateRow(entry.row, [](StoredRow& row) {
                row.subItems[kSize] = {};
                return false;
            });
            if (rows_->SenderCount() != rows_->RowCount()) failed = true;
        } catch (...) {
            failed = true;
        }
        return !failed;
    });
    read_ = read && !failed && !stop_ && ids_.size() <= UINT32_MAX;
    if (read_) {
        try {
            BuildIndex();
        } catch (...) {
            read_ = false;
        }
    }
}

void RememberedRows::BuildIndex() {
    std::size_t buckets = 16;
    while (buckets < entries_.size() * 2) buckets *= 2;
    index_.assign(buckets, 0);
    const std::hash<std::string_view> hash;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        std::size_t at = hash(IdOf(e)) & (buckets - 1);
        while (index_[at] != 0) at = (at + 1) & (buckets - 1);
        index_[at] = static_cast<std::uint32_t>(e + 1);
    }
}

RememberedRows::Entry* RememberedRows::Find(std::string_view id) {
    if (id.empty() || index_.empty()) return nullptr;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>()(id) & mask; index_[at] != 0; at = (at + 1) & mask) {
        const std::size_t e = index_[at] - 1;
        if (IdOf(e) == id) return &entries_[e];
    }
    return nullptr;
}

int RememberedRows::TakeRow(Entry& entry, MessageTable& table, int n, std::string_view listingLine) {
    if (entry.row < 0 || entry.takenBy != 0) return -1;
    int size = 0;
    try {
        size = ListingSize(listingLine);
    } catch (...) {
        // Made anew, which says why the line will not do.
        return -1;
    }
    // An empty text has no line, and its row no size.
    const bool sized = !rows_->Slot(entry.slot).empty();
    const int r = table.AppendRowFrom(*rows_, entry.row, n);
    entry.takenBy = n;
    if (sized) {
        char text[16];
        const auto length =
            static_cast<std::size_t>(std::to_chars(text, text + sizeof text, size).ptr - text);
        table.UpdateRow(r, [&](StoredRow& row) {
            row.subItems[kSize] = table.Keep(row, std::string_view(text, length));
            return true;
        });
    }
    return r;
}

const DecodedValues& RememberedRows::Decoded(const Entry& entry) const {
    const auto row = static_cast<std::size_t>(entry.row);
    return entry.row >= 0 && row < decoded_.size() ? decoded_[row] : noDecoded_;
}

std::string RememberedRows::Text(const Entry& entry, const MessageTable& table) const {
    if (entry.takenBy != 0) return table.Slot(entry.takenBy);
    if (entry.slot > 0) return rows_->Slot(entry.slot);
    if (const auto at = unplaced_.find(-entry.slot); at != unplaced_.end()) return at->second;
    return {};
}

}  // namespace skarrow
