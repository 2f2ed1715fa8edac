// The message list model follows the message table: rows appended reach the
// view in blocks, changes and resets pass through, and Qt's model tester sees
// no broken promise along the way.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "MessageListModel.h"

using namespace skarrow;

namespace {

MessageRow Row(const std::string& from, const std::string& subject, bool checked = false) {
    MessageRow row;
    row.caption = from;
    row.subItems = {subject, " Mon, 1 Mar 2021", "No", "42"};
    row.checked = checked;
    if (subject.empty()) row.subjectPicture = kPictureNoSubject;
    return row;
}

}  // namespace

class MessageListModelTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheTable();
    void showsRawBytesAsText();
};

void MessageListModelTest::followsTheTable() {
    MessageTable table;
    table.AppendRow(Row("before", "x"));
    MessageListModel model(table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.rowCount(), 1);

    // Appends wait for the flush and then arrive as one block.
    table.AppendRow(Row("Alice", "Hello", true));
    table.AppendRow(Row("Bob", ""));
    QCOMPARE(model.rowCount(), 1);
    model.Flush();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.index(1, MessageListModel::kFrom).data().toString(), QStringLiteral("Alice"));
    QCOMPARE(model.index(1, MessageListModel::kSubjectColumn).data().toString(),
             QStringLiteral("Hello"));
    QCOMPARE(model.index(1, MessageListModel::kDateColumn).data().toString(),
             QStringLiteral(" Mon, 1 Mar 2021"));
    QCOMPARE(model.index(1, MessageListModel::kAttachmentColumn).data().toString(),
             QStringLiteral("No"));
    QCOMPARE(model.index(1, MessageListModel::kSizeColumn).data().toString(), QStringLiteral("42"));
    QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!model.index(1, 1).data(Qt::CheckStateRole).isValid());
    QVERIFY(!model.index(2, MessageListModel::kSubjectColumn).data(Qt::DecorationRole).isNull());
    QVERIFY(!(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable));
    QCOMPARE(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Size"));

    // Without a flush of its own, the event loop delivers the rows.
    table.AppendRow(Row("Carol", "Third"));
    QTRY_COMPARE(model.rowCount(), 4);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    table.SetChecked(2, true);
    table.SetPicture(2, kPictureDeleted);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    table.ClearRows();
    QCOMPARE(model.rowCount(), 0);
    table.AppendRow(Row("again", "y"));
    model.Flush();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("again"));
}

void MessageListModelTest::showsRawBytesAsText() {
    MessageTable table;
    MessageListModel model(table);
    table.AppendRow(Row("J\xc3\xbcrgen", "caf\xe9"));  // UTF-8, then a Latin-1 byte
    model.Flush();
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("J\u00fcrgen"));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("caf\u00e9"));
}

QTEST_MAIN(MessageListModelTest)
#include "MessageListModelTest.moc"
