// The message list model follows the message table: rows appended reach the
// view in blocks, changes and resets pass through, and Qt's model tester sees
// no broken promise along the way.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "DateText.h"
#include "MessageListModel.h"

using namespace skarrow;

namespace {

// Row fills the From column from the caption and the four subItems in column order (subject, date,
// attachment, size); an empty subject also gets kPictureNoSubject, which later shows as a non-null
// DecorationRole on that row.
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
    void showsReadableFormsAndTips();
    void showsFormatCharactersAsVisibleMarks();
    // The _data slot supplies named rows that QTest runs through the same-named test one at a
    // time, each read back with QFETCH.
    void shortDatesInTheUsersZoneAndLocale_data();
    void shortDatesInTheUsersZoneAndLocale();
};

void MessageListModelTest::followsTheTable() {
    MessageTable table;
    table.AppendRow(Row("before", "x"));
    // The table already holds one row, so the model starts with it and needs no Flush for it.
    MessageListModel model(table);
    // In QtTest mode the tester turns any breach of the item-model contract, during every step
    // below, into a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spy is made after construction, so the starting row is not counted among the inserts.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.rowCount(), 1);

    // Appends wait for the flush and then arrive as one block.
    table.AppendRow(Row("Alice", "Hello", true));
    table.AppendRow(Row("Bob", ""));
    // Still 1: both appends are held back in the model until a flush.
    QCOMPARE(model.rowCount(), 1);
    model.Flush();
    QCOMPARE(model.rowCount(), 3);
    // One signal for two rows: the held appends are reported as a single block of inserted rows.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.index(1, MessageListModel::kFrom).data().toString(), QStringLiteral("Alice"));
    QCOMPARE(model.index(1, MessageListModel::kSubjectColumn).data().toString(),
             QStringLiteral("Hello"));
    QCOMPARE(model.index(1, MessageListModel::kDateColumn).data().toString(),
             QStringLiteral(" Mon, 1 Mar 2021"));
    QCOMPARE(model.index(1, MessageListModel::kAttachmentColumn).data().toString(),
             QStringLiteral("No"));
    QCOMPARE(model.index(1, MessageListModel::kSizeColumn).data().toString(), QStringLiteral("42"));
    // The tick is reported only on column 0; other columns give no CheckStateRole at all.
    QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!model.index(1, 1).data(Qt::CheckStateRole).isValid());
    // Row 2 is Bob's, whose empty subject carries kPictureNoSubject.
    QVERIFY(!model.index(2, MessageListModel::kSubjectColumn).data(Qt::DecorationRole).isNull());
    // The check state is shown, yet the flags leave out ItemIsUserCheckable, so the tick is not
    // editable through the model.
    QVERIFY(!(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable));
    QCOMPARE(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Size"));

    // Without a flush of its own, the event loop delivers the rows.
    table.AppendRow(Row("Carol", "Third"));
    // QTRY_COMPARE spins the event loop until its timeout, so this passes only if the model
    // flushes held rows on its own from the loop.
    QTRY_COMPARE(model.rowCount(), 4);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    table.SetChecked(2, true);
    table.SetPicture(2, kPictureDeleted);
    // Each table change gives its own dataChanged: two calls, count 2.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // A clear reaches the model at once, with no flush; rows appended after it are held back again
    // as before.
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
    // The caption's bytes are valid UTF-8 and decode as such.
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("J\u00fcrgen"));
    // The lone byte in the subject is not valid UTF-8, yet it shows as one readable character
    // rather than a replacement mark.
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("caf\u00e9"));
}

void MessageListModelTest::showsReadableFormsAndTips() {
    MessageTable table;
    MessageListModel model(table);
    MessageRow row = Row("=?UTF-8?B?SsO2cmc=?= ", "=?utf-8?q?Gr=C3=BC=C3=9Fe?=", true);
    row.subItems[kDate] = " Mon, 01 Jun 2026 10:00:00 +0000";
    // decoded selects the decodedCaption, decodedSubject and date fields over the raw cells; rows
    // without it show the raw cells.
    row.decoded = true;
    row.decodedCaption = "J\xc3\xb6rg ";
    row.decodedSubject = "Gr\xc3\xbc\xc3\x9f" "e";
    // row.date is UTC seconds, formatted by ShortDateText for the date column.
    row.date = 1780308000;
    row.tickedBy = "prize.example";
    row.why = "Ticked: contains \"prize.example\"";  // as the scan says it
    table.AppendRow(row);
    MessageRow plain = Row("Bob", "", true);  // ticked by the user, not the filter
    plain.decoded = true;
    plain.decodedCaption = "Bob";
    table.AppendRow(plain);
    model.Flush();
    const auto cell = [&](int r, int c, int role = Qt::DisplayRole) {
        return model.index(r, c).data(role);
    };

    QCOMPARE(cell(0, MessageListModel::kFrom).toString(), QStringLiteral("J\u00f6rg "));
    QCOMPARE(cell(0, MessageListModel::kSubjectColumn).toString(),
             QStringLiteral("Gr\u00fc\u00dfe"));
    // With decoded forms shown, the date column is ShortDateText(row.date), not the raw subItem.
    QCOMPARE(cell(0, MessageListModel::kDateColumn).toString(), ShortDateText(1780308000));
    // The date tip is the raw date with its leading blank dropped, a newline, then why; the
    // subject tip below is why alone.
    QCOMPARE(cell(0, MessageListModel::kDateColumn, Qt::ToolTipRole).toString(),
             QStringLiteral("Mon, 01 Jun 2026 10:00:00 +0000\nTicked: contains \"prize.example\""));
    QCOMPARE(cell(0, MessageListModel::kSubjectColumn, Qt::ToolTipRole).toString(),
             QStringLiteral("Ticked: contains \"prize.example\""));
    // The empty subject keeps its picture; a row the user ticked has no tip.
    QCOMPARE(cell(1, MessageListModel::kSubjectColumn).toString(), QString());
    QVERIFY(!cell(1, MessageListModel::kSubjectColumn, Qt::DecorationRole).isNull());
    // The user ticked this row and it has no why, so no column gets a tip.
    QVERIFY(!cell(1, MessageListModel::kFrom, Qt::ToolTipRole).isValid());
    QVERIFY(!cell(1, MessageListModel::kDateColumn, Qt::ToolTipRole).isValid());

    // Unticked, the filter's reason goes with the tick.
    table.SetChecked(0, false);
    // The tip needs the row to be ticked: with why still set, unchecking removes it.
    QVERIFY(!cell(0, MessageListModel::kFrom, Qt::ToolTipRole).isValid());
    table.SetChecked(0, true);

    // Off: the cells as received, and no date tip.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SetShowDecoded(false);
    // A single dataChanged covers the switch for all rows.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(cell(0, MessageListModel::kFrom).toString(), QStringLiteral("=?UTF-8?B?SsO2cmc=?= "));
    QCOMPARE(cell(0, MessageListModel::kSubjectColumn).toString(),
             QStringLiteral("=?utf-8?q?Gr=C3=BC=C3=9Fe?="));
    QCOMPARE(cell(0, MessageListModel::kDateColumn).toString(),
             QStringLiteral(" Mon, 01 Jun 2026 10:00:00 +0000"));
    // With decoded forms off the raw date sits in the cell, so the tip drops its date line and
    // keeps only why.
    QCOMPARE(cell(0, MessageListModel::kDateColumn, Qt::ToolTipRole).toString(),
             QStringLiteral("Ticked: contains \"prize.example\""));
    model.SetShowDecoded(true);
    QCOMPARE(cell(0, MessageListModel::kFrom).toString(), QStringLiteral("J\u00f6rg "));

    // A row the scan did not decode shows as received even with the option on.
    MessageRow raw = Row("=?UTF-8?Q?x?=", "s");
    table.AppendRow(raw);
    model.Flush();
    // decoded is false here, so the option has no effect on this row's caption or date.
    QCOMPARE(cell(2, MessageListModel::kFrom).toString(), QStringLiteral("=?UTF-8?Q?x?="));
    QCOMPARE(cell(2, MessageListModel::kDateColumn).toString(), QStringLiteral(" Mon, 1 Mar 2021"));
}

void MessageListModelTest::showsFormatCharactersAsVisibleMarks() {
    // "evil<RLO>moc.knab" would read as "evilbank.com": every bidi control and
    // invisible format character shows as a mark of its own, raw or decoded.
    MessageTable table;
    MessageListModel model(table);
    MessageRow row = Row("evil\xe2\x80\xaemoc.knab <e@spam.test>", "a\xe2\x81\xa7" "b\xe2\x80\x8b" "c");
    table.AppendRow(row);
    row.decoded = true;
    row.decodedCaption = "evil\xe2\x80\xaemoc.knab ";
    row.decodedSubject = "x\xef\xbb\xbfy\xe2\x80\xa8z\xe2\x80\x8f";
    table.AppendRow(row);
    // Right-to-left letters themselves are text like any other.
    table.AppendRow(Row("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "s"));
    // The words of the learned filter's why come from the mail too.
    MessageRow learned = Row("x", "y", true);
    learned.learnedScore = 0.996;
    learned.why = "Ticked: looks like spam (0.99: \"evil\xe2\x80\xaemoc\", \"pills\")";
    table.AppendRow(learned);
    model.Flush();
    const auto cell = [&](int r, int c) { return model.index(r, c).data().toString(); };
    // The RLO byte sequence becomes one U+FFFD, so the reversed text can no longer pass as a
    // reading of its own.
    QCOMPARE(cell(0, MessageListModel::kFrom), QStringLiteral("evil\uFFFDmoc.knab <e@spam.test>"));
    QCOMPARE(cell(0, MessageListModel::kSubjectColumn), QStringLiteral("a\uFFFDb\uFFFDc"));
    QCOMPARE(cell(1, MessageListModel::kFrom), QStringLiteral("evil\uFFFDmoc.knab "));
    // In decoded text too, each format character becomes its own U+FFFD: three marks for three
    // characters.
    QCOMPARE(cell(1, MessageListModel::kSubjectColumn), QStringLiteral("x\uFFFDy\uFFFDz\uFFFD"));
    // Right-to-left letters that are not format characters pass through unchanged.
    QCOMPARE(cell(2, MessageListModel::kFrom), QStringLiteral("\u05e9\u05dc\u05d5\u05dd"));
    // The why text is filtered the same way as the cells, since its quoted words come from the
    // mail.
    QCOMPARE(model.index(3, MessageListModel::kFrom).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Ticked: looks like spam (0.99: \"evil\uFFFDmoc\", \"pills\")"));
    // The score never reads as more than it is; unticked, the row tells it.
    QCOMPARE(cell(3, MessageListModel::kScoreColumn), QStringLiteral("0.99"));
    table.SetChecked(3, false);
    // Once unticked, a row with a learned score gets a subject tip naming the score, in the same
    // two-digit form.
    QCOMPARE(model.index(3, MessageListModel::kSubjectColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Spam score 0.99"));
}

void MessageListModelTest::shortDatesInTheUsersZoneAndLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<qint64>("utc");
    QTest::addColumn<QString>("shown");
    // 2026-06-01 10:00 UTC.
    QTest::newRow("C locale, Tokyo") << "C" << "Asia/Tokyo" << qint64(1780308000)
                                     << "2026-06-01 19:00";
    QTest::newRow("C locale, New York (summer)")
        << "C" << "America/New_York" << qint64(1780308000) << "2026-06-01 06:00";
    QTest::newRow("German, Berlin") << "de_DE" << "Europe/Berlin" << qint64(1780308000)
                                    << "01.06.26 12:00";
    QTest::newRow("English (US), UTC") << "en_US" << "UTC" << qint64(1780308000)
                                       << QStringLiteral("6/1/26 10:00 AM");
    QTest::newRow("C locale, midnight in Honolulu")
        << "C" << "Pacific/Honolulu" << qint64(1780308000) << "2026-06-01 00:00";
    // The row is named for the year boundary: its text must carry Berlin's calendar day and year,
    // not those of UTC.
    QTest::newRow("C locale, crossing the year") << "C" << "Europe/Berlin" << qint64(1767222000)
                                                 << "2026-01-01 00:00";
}

void MessageListModelTest::shortDatesInTheUsersZoneAndLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, zone);
    QFETCH(qint64, utc);
    QFETCH(QString, shown);
    // QTimeZone takes the IANA name as bytes; toLatin1 is enough for these plain ASCII names.
    const QTimeZone tz(zone.toLatin1());
    // A zone missing from the system's zone data fails here, not as a confusing text mismatch
    // below.
    QVERIFY(tz.isValid());
    // Here locale and zone are passed in; the one-argument call in showsReadableFormsAndTips uses
    // the defaults.
    QCOMPARE(ShortDateText(utc, QLocale(locale), tz), shown);
}

// QTEST_MAIN creates the application object and runs each private slot as a test, _data slots
// feeding their partners.
QTEST_MAIN(MessageListModelTest)
#include "MessageListModelTest.moc"
