#include "MessageListModel.h"

#include <QFont>
#include <QIcon>
#include <QTimer>

#include "AppIcons.h"
#include "AppTexts.h"
#include "DateText.h"
#include "check/FormatCharacters.h"
#include "check/HeaderScan.h"
#include "check/LearnedFilter.h"
#include "ui/ByteText.h"

namespace skarrow {

namespace {

// A bidi control or an invisible format character in mail text shows as a
// mark of its own, so that it can neither turn a sender around on the screen
// nor hide a difference between two of them.
void MarkFormatCharacters(QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsFormatCharacter(text.at(i).unicode())) text[i] = QChar::ReplacementCharacter;
}

}  // namespace

MessageListModel::MessageListModel(MessageTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
    known_ = table_.RowCount();
    shown_ = known_;
    table_.SetObserver(this);
}

MessageListModel::~MessageListModel() {
    table_.SetObserver(nullptr);
}

QString MessageListModel::WhyText(const MessageRow& row) {
    QString why = FromBytes(RowWhyText(row));
    MarkFormatCharacters(why);
    return why;
}

void MessageListModel::SetShowDecoded(bool on) {
    if (on == showDecoded_) return;
    showDecoded_ = on;
    cachedRow_ = -1;
    if (shown_ > 0) emit dataChanged(index(0, 0), index(shown_ - 1, kColumnCount - 1));
}

const MessageListModel::Cells& MessageListModel::CellsOf(int row) const {
    // A view asks for every cell and role of a row in turn; the row is
    // converted once for them all.
    if (row != cachedRow_) {
        cached_ = Convert(table_.Row(row));
        cachedRow_ = row;
    }
    return cached_;
}

MessageListModel::Cells MessageListModel::Convert(const MessageRow& row) const {
    Cells cells;
    cells.text[kFrom] = FromBytes(row.caption);
    for (int i = 0; i < kSubItemCount; ++i) {
        cells.text[static_cast<std::size_t>(i + 1)] =
            FromBytes(row.subItems[static_cast<std::size_t>(i)]);
    }
    if (showDecoded_ && row.decoded) {
        // The engine's readable forms are UTF-8 already.
        if (!row.caption.empty()) cells.text[kFrom] = QString::fromStdString(row.decodedCaption);
        if (!row.subItems[kSubject].empty())
            cells.text[kSubjectColumn] = QString::fromStdString(row.decodedSubject);
        if (row.date) {
            cells.dateTip = cells.text[kDateColumn];
            cells.text[kDateColumn] = ShortDateText(*row.date);
        }
    }
    for (const int column : {kFrom, kSubjectColumn, kDateColumn})
        MarkFormatCharacters(cells.text[static_cast<std::size_t>(column)]);
    MarkFormatCharacters(cells.dateTip);
    if (row.learnedScore)
        cells.text[kScoreColumn] = QString::fromStdString(ScoreText(*row.learnedScore));
    cells.why = WhyText(row);
    cells.check = row.checked ? Qt::Checked : Qt::Unchecked;
    cells.picture = row.picture;
    cells.subjectPicture = row.subjectPicture;
    cells.attachmentPicture = row.attachmentPicture;
    return cells;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

int MessageListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_ || index.row() >= table_.RowCount()) return {};
    const Cells& cells = CellsOf(index.row());
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return cells.text[static_cast<std::size_t>(column)];
        case Qt::DecorationRole: {
            // The row picture stands in the first column; Subject and
            // Attachment carry pictures of their own.
            const int picture = column == kFrom               ? cells.picture
                                : column == kSubjectColumn    ? cells.subjectPicture
                                : column == kAttachmentColumn ? cells.attachmentPicture
                                                              : kNoPicture;
            const QIcon& icon = ListPicture(picture);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        case Qt::ToolTipRole: {
            QString tip = column == kDateColumn ? cells.dateTip.trimmed() : QString();
            if (!cells.why.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + cells.why;
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        case Qt::TextAlignmentRole:
            return column == kScoreColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        case Qt::CheckStateRole:
            return column == kFrom ? QVariant(static_cast<int>(cells.check)) : QVariant();
        case Qt::FontRole: {
            if (!IsNewRow(index.row())) return {};
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        case Qt::AccessibleDescriptionRole:
            return column == kFrom && IsNewRow(index.row())
                       ? QVariant(QString::fromLatin1(texts::kNewMessageMark))
                       : QVariant();
        default:
            return {};
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const captions[kColumnCount] = {texts::kFromColumn, texts::kSubjectColumn,
                                                       texts::kDateColumn, texts::kAttachmentColumn,
                                                       texts::kSizeColumn, texts::kScoreColumn};
    if (section < 0 || section >= kColumnCount) return {};
    return QString::fromLatin1(captions[section]);
}

Qt::ItemFlags MessageListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Not user-checkable: the tick turns over only through the window's press
    // handler, never through the view's own check-box handling.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void MessageListModel::SetNewRows(std::vector<bool> marks) {
    newRows_ = std::move(marks);
    if (shown_ > 0) emit dataChanged(index(0, 0), index(shown_ - 1, kColumnCount - 1), {Qt::FontRole});
}

bool MessageListModel::IsNewRow(int row) const {
    return row >= 0 && row < static_cast<int>(newRows_.size()) &&
           newRows_[static_cast<std::size_t>(row)];
}

void MessageListModel::Flush() {
    flushQueued_ = false;
    if (known_ <= shown_) return;
    beginInsertRows({}, shown_, known_ - 1);
    shown_ = known_;
    endInsertRows();
}

void MessageListModel::RowsReset() {
    beginResetModel();
    known_ = 0;
    shown_ = 0;
    cachedRow_ = -1;
    newRows_.clear();
    endResetModel();
}

void MessageListModel::RowAppended(int row) {
    if (row != known_) {
        // Out of step with the table: take it whole again.
        beginResetModel();
        known_ = table_.RowCount();
        shown_ = known_;
        cachedRow_ = -1;
        endResetModel();
        return;
    }
    ++known_;
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, &MessageListModel::Flush);
    }
}

void MessageListModel::RowChanged(int row) {
    if (row < 0 || row >= known_ || row >= table_.RowCount()) return;
    if (row == cachedRow_) cachedRow_ = -1;
    if (row < shown_) emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

}  // namespace skarrow
