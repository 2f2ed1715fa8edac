#pragma once
// The Qt model of the message list (MessageList): six columns over the rows of
// the MessageTable. The cell texts are made when a row is shown, not kept for
// every row: a check changes each row several times while it scans, and most
// rows are never on the screen. It tells the view of appended rows in batches
// (Flush), so a check of 20,480 messages does not lay the view out 20,480 times.
// With "Show decoded sender and subject" on it shows the rows' readable forms
// (decoded From and Subject, the date in the user's locale with the raw text
// as its tip). The tip of a row says why the filters ticked it, or the
// learned score of a row they left; the Score column shows that score. Rows of
// new messages are bold, and say so to a screen reader.

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

#include "check/MessageTable.h"

namespace skarrow {

class MessageListModel : public QAbstractTableModel, public MessageTableObserver {
    Q_OBJECT

public:
    enum Column : int {
        kFrom = 0,
        kSubjectColumn,
        kDateColumn,
        kAttachmentColumn,
        kSizeColumn,
        kScoreColumn
    };
    static constexpr int kColumnCount = 6;

    /// Follows table from now on (it becomes the table's observer); table must
    /// outlive the model.
    explicit MessageListModel(MessageTable& table, QObject* parent = nullptr);
    ~MessageListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Shows the readable forms of the rows (where the scan made them) or the
    /// cells as received; converts every row again when it changes.
    void SetShowDecoded(bool on);
    bool ShowDecoded() const { return showDecoded_; }

    /// Marks the rows of new messages (marks[r] for row r; rows past its end
    /// are not new), until the rows are emptied.
    void SetNewRows(std::vector<bool> marks);
    bool IsNewRow(int row) const;

    /// Why the row is ticked (`Ticked: contains "entry"`, `Ticked: looks like
    /// spam (0.99: ...)`), else its learned score ("Spam score 0.12"); empty
    /// when neither filter said anything. Format characters of the mail's
    /// words show as marks.
    static QString WhyText(const MessageRow& row);

    /// Tells the view of the rows appended since the last call. Also runs by
    /// itself from the event loop after an append.
    void Flush();

    // MessageTableObserver
    void RowsReset() override;
    void RowAppended(int row) override;
    void RowChanged(int row) override;

private:
    struct Cells {
        std::array<QString, kColumnCount> text;
        QString dateTip;  // the Date header as received, when the cell shows it otherwise
        QString why;
        Qt::CheckState check = Qt::Unchecked;
        int picture = kNoPicture;
        int subjectPicture = kNoPicture;
        int attachmentPicture = kNoPicture;
    };
    Cells Convert(const MessageRow& row) const;
    /// The cells of row `row`, converted for the last row asked.
    const Cells& CellsOf(int row) const;

    MessageTable& table_;
    int known_ = 0;  // rows of the table this model has been told of
    int shown_ = 0;  // rows the view knows of
    mutable Cells cached_;
    mutable int cachedRow_ = -1;
    bool flushQueued_ = false;
    bool showDecoded_ = true;
    std::vector<bool> newRows_;
};

}  // namespace skarrow
