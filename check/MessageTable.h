#pragma once
// The message table of the main window: the stored text of every fetched
// message, the rows of the message list and one sender value per row. The
// check session fills it; the message actions read it and change row pictures.
// A Qt model in the window adapts it through MessageTableObserver.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace skarrow {

/// Highest message number the table can hold; slot 0 is never used.
inline constexpr int kMaxMessages = 20480;
inline constexpr int kSlotCount = kMaxMessages + 1;

/// Sub-item positions of a row (the caption is the From column).
enum SubItem : int { kSubject = 0, kDate = 1, kAttachment = 2, kSize = 3 };
inline constexpr int kSubItemCount = 4;

/// Picture positions in the main window's picture list.
inline constexpr int kPictureNew = 0;
inline constexpr int kPictureDeleted = 2;
inline constexpr int kPictureNoSubject = 3;
inline constexpr int kPictureAttachment = 5;
inline constexpr int kNoPicture = -1;

struct MessageRow {
    std::string caption;                              // From
    std::array<std::string, kSubItemCount> subItems;  // Subject, Date, Attachment, Size
    bool checked = false;
    int picture = kPictureNew;
    int subjectPicture = kNoPicture;
    int attachmentPicture = kNoPicture;

    // The readable forms, made when the scan decodes (see HeaderScan).
    bool decoded = false;
    std::string decodedCaption;  // From, decoded, by the same display rules
    std::string decodedSubject;
    std::optional<std::int64_t> date;  // the Date header in seconds since 1970 UTC
    /// The filter entry that ticked the row; empty when the filter did not.
    std::string tickedBy;
    /// Not seen at an earlier check of this account (every row is new when
    /// the server gives no unique ids or nothing is remembered).
    bool isNew = true;
    /// The message's unique id (UIDL); empty when the server gives none.
    std::string uid;
    /// The learned filter's score of the message, when it judged it.
    std::optional<double> learnedScore;
    /// Why the row is ticked (`Ticked: contains "entry"`, `Ticked: looks like
    /// spam (0.99: "word", ...)`), or for a row not ticked its learned score
    /// ("Spam score 0.12"); empty when neither filter said anything.
    std::string why;

    bool operator==(const MessageRow&) const = default;
};

/// Told of every change to the rows, so that a list model can follow them
/// (beginResetModel in RowsAboutToReset, endResetModel in RowsReset, and so on).
/// Called synchronously from inside the table's mutators.
class MessageTableObserver {
public:
    virtual ~MessageTableObserver() = default;
    /// All rows are about to be removed.
    virtual void RowsAboutToReset() {}
    /// All rows were removed.
    virtual void RowsReset() = 0;
    /// Row `row` is about to be appended at the end.
    virtual void RowAboutToAppend(int /*row*/) {}
    /// Row `row` was appended at the end.
    virtual void RowAppended(int row) = 0;
    /// Some field of row `row` changed.
    virtual void RowChanged(int row) = 0;
};

class MessageTable {
public:
    MessageTable();

    // Stored texts, indexed by message number 0..kMaxMessages.
    /// The stored text of message n; empty when never written. Throws
    /// std::out_of_range when n lies outside 0..kMaxMessages.
    const std::string& Slot(int n) const;
    /// Writes the stored text of message n. Throws std::out_of_range when n
    /// lies outside 1..kMaxMessages.
    void SetSlot(int n, std::string text);
    /// Empties every slot and advances the generation.
    void ClearSlots();

    // Rows of the message list; row r shows message r + 1.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    /// Row r. Throws std::out_of_range when there is no such row.
    const MessageRow& Row(int r) const;
    /// Appends a row and returns its index. Throws std::length_error when the
    /// table already holds kMaxMessages rows.
    int AppendRow(MessageRow row);
    /// Replaces row r; tells the observer only when something changed. Throws
    /// std::out_of_range when there is no such row.
    void SetRow(int r, const MessageRow& row);
    /// Lets change(row) edit row r in place, and tells the observer when it
    /// returns true (it changed something). Throws std::out_of_range when there
    /// is no such row.
    template <typename Change>
    void UpdateRow(int r, Change&& change) {
        if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
        if (change(rows_[static_cast<std::size_t>(r)]) && observer_) observer_->RowChanged(r);
    }
    /// Sets the tick of row r (the user may change it). Throws std::out_of_range.
    void SetChecked(int r, bool checked);
    /// Sets the row picture of row r. Throws std::out_of_range.
    void SetPicture(int r, int picture);
    /// Removes every row and advances the generation.
    void ClearRows();
    /// Makes room for `rows` rows at once (a check knows its count after STAT).
    void ReserveRows(int rows);

    // Sender values, one per row, appended in row order.
    int SenderCount() const { return static_cast<int>(senders_.size()); }
    /// Sender value r; empty when there is no such value.
    const std::string& Sender(int r) const;
    void AppendSender(std::string sender);
    /// Replaces sender value r; does nothing when there is no such value.
    void SetSender(int r, std::string sender);
    void ClearSenders();

    /// Changes on every emptying of the rows or the stored texts, so that a
    /// long operation can tell that the table was emptied under it.
    std::uint64_t Generation() const { return generation_; }

    /// One observer at a time; nullptr detaches it.
    void SetObserver(MessageTableObserver* observer) { observer_ = observer; }

private:
    std::vector<std::string> slots_;
    int highestSlot_ = 0;  // slots above it are empty
    std::vector<MessageRow> rows_;
    std::vector<std::string> senders_;
    std::uint64_t generation_ = 0;
    MessageTableObserver* observer_ = nullptr;
};

}  // namespace skarrow
