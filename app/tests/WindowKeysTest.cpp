// The main window used from the keyboard and as a new user meets it, against
// a scripted POP3 server on 127.0.0.1 (offscreen): the command keys, the
// lists' keys, Tab's reading order, the first start, the tips of cut texts,
// and text readable against its background in a light and a dark theme.

#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <map>

#include "ListViews.h"
#include "MessageListModel.h"
#include "ScriptedServer.h"
#include "WindowTestKit.h"
#include "settings/StoreLayout.h"

using namespace skarrow;
using namespace skarrow::test;
using testsupport::ParseScript;
using testsupport::Script;
using testsupport::ScriptedServer;

namespace {

const std::string kLongSubject =
    "A subject far too long for its column, so that the list cuts it short before its end";

std::string Message(const std::string& from, const std::string& subject) {
    return "From: " + from + "\r\nSubject: " + subject + "\r\n\r\nbody of " + from + "\r\n.\r\n";
}

// One check of a two-message mailbox, what the test sends after it, QUIT.
Script Session(const std::vector<std::string>& after = {}) {
    std::vector<std::string> lines = {
        "S: +OK ready\r\n", "C: CAPA\r\n", "S: -ERR unknown command\r\n", "C: USER bob\r\n",
        "S: +OK\r\n", "C: PASS secret\r\n", "S: +OK logged on\r\n", "C: STAT\r\n",
        "S: +OK 2 300\r\n", "C: LAST\r\n", "S: +OK 0\r\n", "C: LIST\r\n",
        "S: +OK\r\n1 120\r\n2 180\r\n.\r\n",
        // No unique ids: every check fetches both.
        "C: UIDL\r\n", "S: -ERR unknown command\r\n", "C: TOP 1 15\r\n",
        "S: +OK\r\n" + Message("ann@example.com", "Hi"), "C: TOP 2 15\r\n",
        "S: +OK\r\n" + Message("ben@example.com", kLongSubject)};
    lines.insert(lines.end(), after.begin(), after.end());
    lines.insert(lines.end(), {"C: QUIT\r\n", "S: +OK\r\n"});
    return ParseScript(lines);
}

std::string AllReceived(const ScriptedServer& server) {
    std::string all;
    for (const std::string& r : server.Received()) all += r;
    return all;
}

bool Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// WCAG's relative luminance and contrast ratio.
double Luminance(QColor c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(QColor a, QColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in a grabbed area: its commonest colour is the
// background, the colour that stands out most from it is the text.
double TextContrast(const QImage& area) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) ++counts[area.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts) {
        if (n > most) {
            most = n;
            background = rgb;
        }
    }
    double best = 1.0;
    for (const auto& [rgb, n] : counts) best = std::max(best, Contrast(QColor(background), QColor(rgb)));
    return best;
}

// Where widget's text is drawn, cut from a grab of the whole window.
QImage AreaOf(const QImage& window, QWidget* top, QWidget* widget, QRect inside = {}) {
    const QRect local = inside.isNull() ? widget->rect() : inside;
    const QRect rect(widget->mapTo(top, local.topLeft()), local.size());
    const qreal scale = window.devicePixelRatio();
    return window.copy(QRect((rect.topLeft().toPointF() * scale).toPoint(), rect.size() * scale));
}
}  // namespace

class WindowKeysTest : public QObject {
    Q_OBJECT

private slots:
    void keysRunTheCommandsAndMoveInTheLists();
    void tabGoesThroughEveryControlInReadingOrder();
    void firstStartSaysWhatToDo();
    void cutTextShowsWholeInItsTip();
    void textIsReadableInLightAndDarkThemes_data();
    void textIsReadableInLightAndDarkThemes();
};

void WindowKeysTest::keysRunTheCommandsAndMoveInTheLists() {
    CheckedWindow w({Session({"C: DELE 2\r\n", "S: +OK\r\n"}), Session()},
                    false);
    MainWindow& form = w.form;
    int helps = 0;
    form.SetHelpAction([&] { ++helps; });
    QVERIFY(Activate(form));

    // F5 checks. What the status line says is what a screen reader gets.
    QTest::keyClick(&form, Qt::Key_F5);
    QCOMPARE(form.Model().rowCount(), 2);
    QVERIFY(!form.StatusLine()->text().isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(form.StatusLine())->text(QAccessible::Name),
             form.StatusLine()->text());

    // Nothing ticked: Delete does nothing, as the greyed button would.
    QVERIFY(!form.DeleteMessagesButton()->isEnabled());
    QTest::keyClick(&form, Qt::Key_Delete);
    QVERIFY(AllReceived(w.server).find("DELE") == std::string::npos);

    // The message list: arrows move the picked row and show its preview;
    // Space ticks and unticks the current row.
    form.MessageList()->setFocus();
    QTest::keyClick(form.MessageList(), Qt::Key_Home);
    QCOMPARE(form.SelectedMessageRow(), 0);
    QVERIFY(PaneLines(form).contains(QStringLiteral("body of ann@example.com")));
    QTest::keyClick(form.MessageList(), Qt::Key_Down);
    QCOMPARE(form.SelectedMessageRow(), 1);
    QVERIFY(PaneLines(form).contains(QStringLiteral("body of ben@example.com")));
    QTest::keyClick(form.MessageList(), Qt::Key_Space);
    QVERIFY(form.Table().Row(1).checked);
    QVERIFY(form.DeleteMessagesButton()->isEnabled());
    QTest::keyClick(form.MessageList(), Qt::Key_Space);
    QVERIFY(!form.Table().Row(1).checked);
    QVERIFY(!form.DeleteMessagesButton()->isEnabled());
    QTest::keyClick(form.MessageList(), Qt::Key_Space);
    QTest::keyClick(form.MessageList(), Qt::Key_Up);
    QCOMPARE(form.SelectedMessageRow(), 0);
    QVERIFY(!form.Table().Row(0).checked);

    // Delete deletes the ticked row, from the list as from anywhere.
    QTest::keyClick(form.MessageList(), Qt::Key_Delete);
    QVERIFY(QTest::qWaitFor([&] { return AllReceived(w.server).find("DELE 2") != std::string::npos; }));

    // Ctrl+R checks again (the first session ends with QUIT).
    QTest::keyClick(form.PreviewPane(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kCompleted));
    QCOMPARE(w.server.Mismatches(), std::vector<std::string>{});
    QCOMPARE(form.Model().rowCount(), 2);

    // The dialogs' keys, from wherever the focus is; Enter and F2 only on an account.
    struct Key {
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString dialog;
    };
    const QString add = QStringLiteral("Add Account");
    const QString filter = QStringLiteral("Skarrow - Setup Filter");
    const QString properties = QStringLiteral("Account Properties");
    form.AccountList()->setFocus();
    QTest::keyClick(form.AccountList(), Qt::Key_Down);  // picks the first row
    QVERIFY(form.SelectedAccount());
    const Key keys[] = {{&form, Qt::Key_N, Qt::ControlModifier, add},
                        {form.MessageList(), Qt::Key_Comma, Qt::ControlModifier, filter},
                        {form.AccountList(), Qt::Key_Menu, Qt::NoModifier, filter},
                        {form.AccountList(), Qt::Key_Return, Qt::NoModifier, properties},
                        {form.AccountList(), Qt::Key_F2, Qt::NoModifier, properties},
                        {form.MessageList(), Qt::Key_Return, Qt::NoModifier, QString()},
                        {form.ShowHeadersButton(), Qt::Key_F2, Qt::NoModifier, QString()}};
    for (const Key& k : keys) {
        w.prompts.dialogs.clear();
        QTest::keyClick(k.target, k.key, k.modifiers);
        QCOMPARE(w.prompts.dialogs, k.dialog.isEmpty() ? QStringList() : QStringList{k.dialog});
    }
    QTest::keyClick(form.AccountList(), Qt::Key_F1);
    QCOMPARE(helps, 1);

    // Space on an account picks it, as a press does; Esc still closes.
    form.AccountList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!form.ChosenAccountName());
    QTest::keyClick(form.AccountList(), Qt::Key_Space);
    QCOMPARE(form.ChosenAccountName(), std::optional<std::string>("work"));
    QTest::keyClick(form.MessageList(), Qt::Key_Escape);
    QVERIFY(!form.isVisible());
}

void WindowKeysTest::tabGoesThroughEveryControlInReadingOrder() {
    CheckedWindow w({Session()});
    MainWindow& form = w.form;
    QCOMPARE(form.Model().rowCount(), 2);
    PressTickBox(form.MessageList(), 0);
    PressRow(w.form.AccountList(), 0);  // selected: Edit and Delete Account can act
    QVERIFY(Activate(form));

    const std::vector<QWidget*> order = {
        form.CheckMailButton(),     form.DeleteMessagesButton(), form.NewAccountButton(),
        form.EditAccountButton(),   form.DeleteAccountButton(),  form.SetupFilterButton(),
        form.ExitButton(),          form.AccountList(),          form.MessageList(),
        form.ShowHeadersButton(),   form.PreviewPane()};
    form.CheckMailButton()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> reached = {QApplication::focusWidget()};
    for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    QCOMPARE(reached, order);
    // Round again, and back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.CheckMailButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.PreviewPane());
}

void WindowKeysTest::firstStartSaysWhatToDo() {
    TestHome home;
    // A new installation: not even the data folder is there yet.
    QVERIFY(QDir(home.Path() + QStringLiteral("/data")).removeRecursively());
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Spamers.txt's folder is the data folder, readable by its owner only.
    QCOMPARE(form.WorkDir(), home.WorkDir().toStdString());
    struct stat info {};
    QCOMPARE(::stat(home.WorkDir().toLocal8Bit().constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);

    // The empty accounts list says what to do, and shows it.
    QCOMPARE(form.AccountList()->EmptyText(), QStringLiteral("No account yet: press New Account"));
    const QImage list = form.AccountList()->viewport()->grab().toImage();
    QVERIFY(TextContrast(list) > 3.0);
    // Only what can act is enabled.
    QVERIFY(!form.CheckMailButton()->isEnabled());
    QVERIFY(!form.DeleteMessagesButton()->isEnabled());
    QVERIFY(!form.EditAccountButton()->isEnabled());
    QVERIFY(!form.DeleteAccountButton()->isEnabled());
    QVERIFY(form.NewAccountButton()->isEnabled());
    QVERIFY(form.SetupFilterButton()->isEnabled());

    // With an account the text goes; ticked, the account can be checked.
    home.AddAccount("work", "pop.example.test", "bob", "secret");
    form.RebuildAccountsList();
    QCOMPARE(form.AccountList()->EmptyText(), QString());
    QVERIFY(!form.CheckMailButton()->isEnabled());
    PressRow(form.AccountList(), 0);
    QVERIFY(form.CheckMailButton()->isEnabled());
    QVERIFY(form.EditAccountButton()->isEnabled());
    QVERIFY(form.DeleteAccountButton()->isEnabled());

    // A stored WorkDir still wins, and no data folder is made for it.
    TestHome older;
    QVERIFY(QDir(older.Path() + QStringLiteral("/data")).removeRecursively());
    const QString kept = older.Path() + QStringLiteral("/kept");
    QVERIFY(QDir().mkpath(kept));
    auto options = older.Store().OpenKey(layout::kOptionsKey, true);
    QVERIFY(options.ok());
    QVERIFY(options.value().WriteString(layout::kWorkDir, kept.toStdString()).ok());
    PromptLog olderPrompts;
    auto olderProgram = MakeProgram(older, olderPrompts, 110);
    QCOMPARE(olderProgram->Window().WorkDir(), kept.toStdString());
    QVERIFY(!QFile::exists(older.Path() + QStringLiteral("/data")));
}

void WindowKeysTest::cutTextShowsWholeInItsTip() {
    CheckedWindow w({Session()});
    MessageListView* list = w.form.MessageList();
    QCOMPARE(w.form.Model().rowCount(), 2);
    auto centre = [&](int row, int column) {
        return list->visualRect(w.form.Model().index(row, column)).center();
    };
    // Cut: the whole subject. Whole already: no tip of that kind.
    QCOMPARE(list->TipAt(centre(1, 1)), QString::fromStdString(kLongSubject));
    QCOMPARE(list->TipAt(centre(0, 1)), QString());
    QCOMPARE(list->TipAt(centre(0, 0)), QString());
    // A narrow sender column cuts the sender too.
    list->setColumnWidth(0, 40);
    QCOMPARE(list->TipAt(centre(0, 0)), QStringLiteral("ann@example.com"));
}

void WindowKeysTest::textIsReadableInLightAndDarkThemes_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void WindowKeysTest::textIsReadableInLightAndDarkThemes() {
    QFETCH(bool, dark);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    CheckedWindow w({Session()});
    MainWindow& form = w.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.StatusLine()->text().isEmpty());
    // The theme may also change while the window is open.
    QApplication::setPalette(dark ? QApplication::style()->standardPalette() : DarkPalette());
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    QTest::qWait(50);

    const QImage shot = form.grab().toImage();
    auto* caption = form.findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
    for (QLabel* label : form.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Message Preview")) caption = label;
    QCOMPARE(caption->text(), QStringLiteral("Message Preview"));
    QToolButton* button = form.CheckMailButton();
    // The caption under the picture, the label of the preview bar, the status
    // line, the header of the message list, "Show Headers".
    const QRect captionArea(0, button->height() - button->fontMetrics().height() - 6, button->width(),
                            button->fontMetrics().height() + 4);
    struct Area {
        const char* what;
        QWidget* widget;
        QRect inside;
    };
    const Area areas[] = {{"toolbar caption", button, captionArea},
                          {"preview caption", caption, {}},
                          {"status line", form.StatusLine(), {}},
                          {"list header", form.MessageList()->header(), {}},
                          {"Show Headers", form.ShowHeadersButton(), {}}};
    for (const Area& a : areas) {
        const double contrast = TextContrast(AreaOf(shot, &form, a.widget, a.inside));
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(a.what)).arg(contrast)));
    }
    form.close();
    QApplication::setPalette(before);
}

QTEST_MAIN(WindowKeysTest)
#include "WindowKeysTest.moc"
