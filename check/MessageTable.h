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
#include <string_view>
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

/// Where a text of a row lies: a slice of its message's stored text, or of the
/// table's own texts (what no stored text holds: the Size figure, a decoded
/// form that differs from the raw one, why the row is ticked, the unique id,
/// and every text of a row handed in whole).
struct RowTextRef {
    std::uint32_t offset = 0;
    std::uint32_t size : 31 = 0;
    std::uint32_t own : 1 = 0;
};

/// A row as the table keeps it: the texts as places, the rest as values. A row
/// of 20,480 costs about a hundred bytes beside the stored texts.
struct StoredRow {
    RowTextRef caption;
    std::array<RowTextRef, kSubItemCount> subItems;
    RowTextRef decodedCaption;
    RowTextRef decodedSubject;
    RowTextRef tickedBy;
    RowTextRef why;
    RowTextRef uid;
    std::int64_t date = 0;
    double learnedScore = 0;
    std::uint16_t slot = 0;  // the message whose stored text the slices lie in
    std::int8_t picture = kPictureNew;
    std::int8_t subjectPicture = kNoPicture;
    std::int8_t attachmentPicture = kNoPicture;
    bool checked : 1 = false;
    bool decoded : 1 = false;
    bool isNew : 1 = true;
    bool hasDate : 1 = false;
    bool hasScore : 1 = false;
};

class MessageTable;

/// One row read where its texts lie, without copying them; valid until the
/// table's rows or stored texts change.
class RowView {
public:
    RowView(const MessageTable& table, const StoredRow& row) : table_(&table), row_(&row) {}
    std::string_view Caption() const;
    std::string_view SubItem(int i) const;
    std::string_view DecodedCaption() const;
    std::string_view DecodedSubject() const;
    std::string_view TickedBy() const;
    std::string_view Why() const;
    std::string_view Uid() const;
    bool Checked() const { return row_->checked; }
    int Picture() const { return row_->picture; }
    int SubjectPicture() const { return row_->subjectPicture; }
    int AttachmentPicture() const { return row_->attachmentPicture; }
    bool Decoded() const { return row_->decoded; }
    bool IsNew() const { return row_->isNew; }
    std::optional<std::int64_t> Date() const {
        return row_->hasDate ? std::optional(row_->date) : std::nullopt;
    }
    std::optional<double> LearnedScore() const {
        return row_->hasScore ? std::optional(row_->learnedScore) : std::nullopt;
    }
    /// The row as a value of its own.
    MessageRow ToRow() const;

private:
    const MessageTable* table_;
    const StoredRow* row_;
};

class MessageTable {
public:
    MessageTable();
    // Rows point into the stored texts and the table's own texts by place.
    MessageTable(const MessageTable&) = delete;
    MessageTable& operator=(const MessageTable&) = delete;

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
    /// Row r as a value (its texts copied). Throws std::out_of_range when
    /// there is no such row.
    MessageRow Row(int r) const;
    /// Row r read in place. Throws std::out_of_range when there is no such row.
    RowView View(int r) const;
    /// Appends a row and returns its index. Throws std::length_error when the
    /// table already holds kMaxMessages rows.
    int AppendRow(const MessageRow& row);
    /// Appends an empty row whose texts the header scan takes from the stored
    /// text of message n (see Keep), and returns its index. Throws as AppendRow.
    /// A number outside 1..kMaxMessages keeps every text among the own ones.
    int AppendScannedRow(int n);
    /// Appends row r of another table as the row of message n, with its
    /// sender value (sender value r there): the stored text the row lies in
    /// moves from its slot there into slot n here, and the row's own texts
    /// are copied. The row reads as it read there. Throws as AppendRow, and
    /// std::out_of_range when n lies outside 1..kMaxMessages or `from` has no
    /// row or sender value r.
    int AppendRowFrom(MessageTable& from, int r, int n);
    /// Replaces row r; tells the observer only when something changed. Throws
    /// std::out_of_range when there is no such row.
    void SetRow(int r, const MessageRow& row);
    /// Lets change(row) edit row r in place, and tells the observer when it
    /// returns true (it changed something). Throws std::out_of_range when there
    /// is no such row. Texts are set through Keep or SetText.
    template <typename Change>
    void UpdateRow(int r, Change&& change) {
        if (r < 0 || r >= RowCount()) throw std::out_of_range("no such row");
        if (change(rows_[static_cast<std::size_t>(r)]) && observer_) observer_->RowChanged(r);
    }
    /// Where `text` lies for row r: a slice of the row's stored text when it
    /// lies in it, else a copy among the table's own texts.
    RowTextRef Keep(const StoredRow& row, std::string_view text);
    /// The text a place of row r names (empty when the place no longer holds one).
    std::string_view Text(const StoredRow& row, RowTextRef ref) const;
    /// Sets a text of a row; true when that changed what it reads.
    bool SetText(StoredRow& row, RowTextRef& cell, std::string_view text);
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
    std::string Sender(int r) const;
    /// Appends a sender value; one that lies in the stored text of message n
    /// is kept as its place there.
    void AppendSender(std::string_view sender, int n = 0);
    /// Replaces sender value r (kept as AppendSender keeps it); does nothing
    /// when there is no such value.
    void SetSender(int r, std::string_view sender, int n = 0);
    void ClearSenders();

    /// Changes on every emptying of the rows or the stored texts, so that a
    /// long operation can tell that the table was emptied under it.
    std::uint64_t Generation() const { return generation_; }

    /// One observer at a time; nullptr detaches it.
    void SetObserver(MessageTableObserver* observer) { observer_ = observer; }

private:
    struct SenderRef {
        RowTextRef text;
        std::uint16_t slot = 0;
    };
    static RowTextRef Place(const std::string& base, std::string_view text, std::string& own);
    static std::string_view Read(const std::string& base, const std::string& own, RowTextRef ref);

    std::vector<std::string> slots_;
    int highestSlot_ = 0;  // slots above it are empty
    std::vector<StoredRow> rows_;
    std::string rowTexts_;  // the rows' own texts, back to back
    std::vector<SenderRef> senders_;
    std::string senderTexts_;
    std::uint64_t generation_ = 0;
    MessageTableObserver* observer_ = nullptr;
};

}  // namespace skarrow
