// The window during a check paints what each turn of the pump changed within
// that turn, and its busy bar moves at every turn.

#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "CheckProgressBar.h"
#include "ListViews.h"
#include "MessageListModel.h"
#include "WindowTestKit.h"

using namespace skarrow;

namespace {

// Counts the paints of one widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

MessageRow Row(int n) {
    MessageRow row;
    row.caption = "sender " + std::to_string(n);
    row.subItems = {"subject", " Mon, 1 Mar 2021", "No", "42"};
    return row;
}

}  // namespace

class WindowPaintTest : public QObject {
    Q_OBJECT

private slots:
    void aTurnOfThePumpPaintsTheRowsItShows();
    void busyBlockGoesThereAndBack_data();
    void busyBlockGoesThereAndBack();
    void busyBarDrawsItsBlockAndMovesWhenAdvanced();
    void aChangeIsRepaintedWhereItIsInSight_data();
    void aChangeIsRepaintedWhereItIsInSight();
};

void WindowPaintTest::aTurnOfThePumpPaintsTheRowsItShows() {
    test::CheckedWindow window({}, false);
    MainWindow& form = window.form;
    QApplication::processEvents();
    // Rows a check made since the last turn: the list lays itself out for
    // them during the turn, and that layout's paint is part of the turn.
    for (int n = 0; n < 3; ++n) form.Table().AppendRow(Row(n));
    PaintCount paints(form.MessageList()->viewport());
    form.ProcessMessagesNow();
    QCOMPARE(form.Model().rowCount(), 3);
    QVERIFY(paints.count > 0);
    const int afterFirst = paints.count;
    // The next rows, a turn later, are painted in that turn too.
    for (int n = 3; n < 6; ++n) form.Table().AppendRow(Row(n));
    form.ProcessMessagesNow();
    QCOMPARE(form.Model().rowCount(), 6);
    QVERIFY(paints.count > afterFirst);
}

void WindowPaintTest::busyBlockGoesThereAndBack_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("left");
    // A bar 400 wide: a block of 100 that travels 300 in 800 ms each way.
    QTest::newRow("start") << qint64(0) << 0;
    QTest::newRow("half way there") << qint64(400) << 150;
    QTest::newRow("far end") << qint64(800) << 300;
    QTest::newRow("half way back") << qint64(1200) << 150;
    QTest::newRow("back again") << qint64(1600) << 0;
    QTest::newRow("second round") << qint64(1600 + 400) << 150;
}

void WindowPaintTest::busyBlockGoesThereAndBack() {
    QFETCH(qint64, ms);
    QFETCH(int, left);
    CheckProgressBar bar;
    bar.setFixedSize(400, 13);
    bar.setRange(0, 0);
    const QRect block = bar.BlockAt(ms);
    QCOMPARE(block.left(), left);
    QCOMPARE(block.width(), 100);
    QCOMPARE(block.height(), 13);
}

void WindowPaintTest::busyBarDrawsItsBlockAndMovesWhenAdvanced() {
    CheckProgressBar bar;
    bar.setFixedSize(400, 13);
    bar.setTextVisible(false);
    bar.setRange(0, 100);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.BlockRect(), QRect());

    bar.setRange(0, 0);
    const auto highlighted = [&](const QImage& picture, int x) {
        // The style fills the block with the highlight; the ground is lighter.
        const QColor at = picture.pixelColor(x, bar.height() / 2);
        const QColor highlight = bar.palette().color(QPalette::Highlight);
        return std::abs(at.hue() - highlight.hue()) < 20 && at.saturation() > 60;
    };
    PaintCount paints(&bar);
    bar.Advance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QVERIFY(paints.count > 0);
    QRect block = bar.BlockRect();
    QImage picture = bar.grab().toImage();
    QVERIFY(highlighted(picture, block.center().x()));
    // Far from the block, the ground.
    const int away = block.center().x() < bar.width() / 2 ? bar.width() - 5 : 5;
    QVERIFY(!highlighted(picture, away));

    // Time moves the block, and Advance asks for the paint that shows it.
    const int before = paints.count;
    QTest::qSleep(50);
    bar.Advance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QVERIFY(paints.count > before);
    QVERIFY(bar.BlockRect().left() != block.left());

    // Given a range, the bar shows its value again and has no block.
    bar.setRange(0, 10);
    bar.setValue(10);
    QCOMPARE(bar.BlockRect(), QRect());
    QVERIFY(highlighted(bar.grab().toImage(), away));
}

void WindowPaintTest::aChangeIsRepaintedWhereItIsInSight_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("repainted");
    // The list shows rows 100 to about 110 of 200.
    QTest::newRow("every row") << 0 << 199 << true;
    QTest::newRow("rows above") << 0 << 99 << false;
    QTest::newRow("rows below") << 150 << 199 << false;
    QTest::newRow("from above into sight") << 0 << 101 << true;
    QTest::newRow("from sight to below") << 105 << 199 << true;
    QTest::newRow("one row in sight") << 103 << 103 << true;
    QTest::newRow("one row below") << 160 << 160 << false;
}

void WindowPaintTest::aChangeIsRepaintedWhereItIsInSight() {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, repainted);
    QStandardItemModel model(200, 3);
    for (int row = 0; row < 200; ++row)
        for (int column = 0; column < 3; ++column)
            model.setItem(row, column, new QStandardItem(QString::number(row)));
    MessageListView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    // Columns narrower than the list, as the window's are.
    for (int column = 0; column < 3; ++column) view.setColumnWidth(column, 60);
    view.header()->setStretchLastSection(false);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scrollTo(model.index(100, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    QCOMPARE(view.indexAt(QPoint(0, 0)).row(), 100);

    PaintCount paints(view.viewport());
    emit model.dataChanged(model.index(first, 0), model.index(last, 2), {Qt::FontRole});
    QApplication::processEvents();
    QCOMPARE(paints.count > 0, repainted);
}

QTEST_MAIN(WindowPaintTest)
#include "WindowPaintTest.moc"
