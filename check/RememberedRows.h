#pragma once
// The rows of a mailbox's remembered messages, made while the check logs on:
// a thread of its own reads everything the seen store remembers of the
// mailbox and scans each text into a row of a table of its own (the part of
// a row that depends on the text alone). Once the check has the ids, it takes
// the row of each remembered message into its table under the message's
// number, its size from the listing, and makes the spam decision on it
// again; what is left of the reading is dropped with this object.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/HeaderScan.h"
#include "check/MessageTable.h"
#include "check/SeenStore.h"

namespace skarrow {

class RememberedRows {
public:
    /// What the rows are made with; the check uses them only while its own
    /// options still say the same.
    struct Scan {
        int lines = 0;
        bool decode = false;
        bool matchDecoded = false;
    };

    /// One message the store remembers.
    struct Entry {
        /// A text fetched with the lines count of the scan (else the message
        /// is only seen, and fetched again).
        bool hasText = false;
        std::size_t size = 0;
        /// The row made of it in the own table, and the slot there that holds
        /// the text; -1 and 0 when there is none.
        int row = -1;
        int slot = 0;
        /// The message whose row took the text (0: none yet).
        int takenBy = 0;
    };

    /// Starts the reading on a thread of its own, which uses the store until
    /// Wait returns true, Stop returns or this object is gone; the store must
    /// stay until then. Texts past maxBytes together end it as not read.
    RememberedRows(SeenStore& store, SeenMailbox mailbox, Scan scan, std::size_t maxBytes);
    /// Ends the reading at its next message and waits for the thread.
    ~RememberedRows();
    RememberedRows(const RememberedRows&) = delete;
    RememberedRows& operator=(const RememberedRows&) = delete;

    /// Waits at most `wait` for the reading: false while it goes on, else
    /// true, with Read() telling whether the store was read to its end.
    bool Wait(std::chrono::milliseconds wait);
    bool Read() const { return read_; }
    /// Ends the reading at its next message and waits for the thread; the
    /// store is free again.
    void Stop();
    const Scan& Made() const { return scan_; }

    /// The entry of an id, or null when it is not remembered (once Wait has
    /// returned true).
    Entry* Find(std::string_view id);

    /// Appends the row made of the entry's text to `table` as the row of
    /// message n, with its size from the listing line and its text in slot
    /// n, but no tick: -1 when there is no such row to take (then nothing
    /// changed; see Text), else the row's index.
    int TakeRow(Entry& entry, MessageTable& table, int n, std::string_view listingLine);
    /// What the spam decision searches beside the text of the entry's row:
    /// its decoded From and Subject when the scan matches decoded forms,
    /// else nothing.
    const DecodedValues& Decoded(const Entry& entry) const;
    /// The entry's text as a copy, for a message whose row is made anew;
    /// `table` holds the text once another message's row took it.
    std::string Text(const Entry& entry, const MessageTable& table) const;

private:
    void ReadStore(SeenStore& store, const SeenMailbox& mailbox, std::size_t maxBytes);

    Scan scan_;
    std::atomic<bool> stop_{false};
    // Written by the thread alone until Wait has joined it.
    bool read_ = false;
    std::unique_ptr<MessageTable> rows_;
    // The entries in the store's order, their ids back to back in one text,
    // and an open-addressed index of them (entry number + 1; 0 is empty):
    // a few blocks to give back, not one per message.
    std::vector<Entry> entries_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> idPlaces_;  // offset, size in ids_
    std::string ids_;
    std::vector<std::uint32_t> index_;
    std::string_view IdOf(std::size_t entry) const {
        return std::string_view(ids_).substr(idPlaces_[entry].first, idPlaces_[entry].second);
    }
    void BuildIndex();
    std::unordered_map<int, std::string> unplaced_;  // texts past the own table's slots
    std::vector<DecodedValues> decoded_;  // by row of the own table, with matchDecoded
    DecodedValues noDecoded_;
    std::promise<void> done_;
    std::future<void> finished_ = done_.get_future();
    std::thread thread_;
};

}  // namespace skarrow
