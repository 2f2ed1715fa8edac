// The main window driven as a user drives it, against a scripted POP3 server
// on 127.0.0.1: checking, ticking, deleting, previewing, the keyboard, the
// accounts list, closing, the Exit button (in a child process, since it ends
// the process), a minimise request and activation.

#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include "DesktopNotifier.h"
#include "ListViews.h"
#include "TrayIcon.h"
#include "MessageListModel.h"
#include "DateText.h"
#include "ScriptedServer.h"
#include "SingleInstance.h"
#include "WindowTestKit.h"
#include "check/LearnedCounts.h"
#include "check/LearnedFilter.h"
#include "check/LearnedMail.h"
#include "check/MailImport.h"
#include "filter/SetupFilterModel.h"
#include "settings/StoreLayout.h"
#include "settings/AccountCommands.h"
#include "pop3/TcpConnection.h"

using namespace skarrow;
using namespace skarrow::test;
using testsupport::ParseScript;
using testsupport::Script;
using testsupport::ScriptedServer;

namespace {

const std::string kAlice =
    "From: \"Alice\" <alice@example.com>\r\nSubject: Hello\r\nDate: Mon, 1 Mar 2021\r\n\r\n"
    "Hi\r\n\r\nBye\r\n.\r\n";
const std::string kBob =
    "From: bob@example.com\r\nDate: Tue, 2 Mar 2021\r\nContent-Type: multipart/mixed\r\n\r\n"
    "body\r\n.\r\n";
const std::string kCarol = "From: carol@example.com\r\nSubject: Third\r\n\r\nx\r\n.\r\n";

// Greeting, logon, STAT, LAST and LIST of a mailbox holding the given message
// sizes, then UIDL refused: the window's checks remember what they fetch, and
// this server has no unique ids to remember it by.
std::vector<std::string> Logon(const std::vector<int>& sizes) {
    std::string listing = "S: +OK\r\n";
    int total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        listing += std::to_string(i + 1) + " " + std::to_string(sizes[i]) + "\r\n";
        total += sizes[i];
    }
    listing += ".\r\n";
    return {"S: +OK ready\r\n",
            // A server that does not know CAPA: the check goes on one command at a time.
            "C: CAPA\r\n",
            "S: -ERR unknown command\r\n",
            "C: USER bob\r\n",
            "S: +OK\r\n",
            "C: PASS secret\r\n",
            "S: +OK logged on\r\n",
            "C: STAT\r\n",
            "S: +OK " + std::to_string(sizes.size()) + " " + std::to_string(total) + "\r\n",
            "C: LAST\r\n",
            "S: +OK 0\r\n",
            "C: LIST\r\n",
            listing,
            "C: UIDL\r\n",
            "S: -ERR unknown command\r\n"};
}

void AddTop(std::vector<std::string>& lines, int n, const std::string& text) {
    lines.push_back("C: TOP " + std::to_string(n) + " 15\r\n");
    lines.push_back("S: +OK\r\n" + text);
}

// The two-message mailbox of most tests, then whatever follows.
Script TwoMessages(const std::vector<std::string>& after = {}) {
    std::vector<std::string> lines = Logon({120, 180});
    AddTop(lines, 1, kAlice);
    AddTop(lines, 2, kBob);
    lines.insert(lines.end(), after.begin(), after.end());
    return ParseScript(lines);
}

QString Cell(MainWindow& form, int row, int column) {
    return form.Model().index(row, column).data().toString();
}

bool Ticked(MainWindow& form, int row) {
    return form.Table().Row(row).checked;
}

std::string AllReceived(const ScriptedServer& server) {
    std::string all;
    for (const std::string& r : server.Received()) all += r;
    return all;
}

std::string FirstMismatch(const ScriptedServer& server) {
    const std::vector<std::string> mismatches = server.Mismatches();
    return mismatches.empty() ? std::string() : mismatches.front();
}

// Runs action once, from the event loop, as soon as the server has received text.
void WhenServerHas(QObject* context, const ScriptedServer& server, const std::string& text,
                   std::function<void()> action) {
    auto* poll = new QTimer(context);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, context, [poll, &server, text, action] {
        if (AllReceived(server).find(text) == std::string::npos) return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start();
}

bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void windowOffersEveryControl();
    void checkMailFillsRowsAndStatusLine();
    void progressBarRunsBusyUntilTheFirstMessage();
    void logonDelayHoldsBackTimedAndManualChecks();
    void deleteSendsDeleForTickedRowsAndEscSendsQuit();
    void pressesInTheMessageList();
    void listsTakeOnlyTheirKeys();
    void startTicksSelAccount_data();
    void startTicksSelAccount();
    void pressInAccountsListPicksAccount();
    void chosenAccountIsLastTickedRow();
    void toolbarRunsAccountCommandsAndSetupFilter();
    void unusableStoreStillOpensTheWindow();
    void damagedStoreIsSaidAndLeftUntouched();
    void commandsDuringCheckAreSafe();
    void closeDuringDeleteLosesNoDeletion();
    void sessionEndedByTheServerIsSeenAtTheNextCommand_data();
    void sessionEndedByTheServerIsSeenAtTheNextCommand();
    void serverAnsweringTooMuchGetsNothingDeleted_data();
    void serverAnsweringTooMuchGetsNothingDeleted();
    void noGreetingBeforeStlsFailsTheConnectAtTheServerTimeout();
    void minimiseHidesAndAnotherStartShowsAgain();
    void stopAndEscEndACheckThatWaits();
    void activationReloadsFilterList();
    void exitEndsWithoutQuit();
    void trayMenuAndClicksDriveTheWindow();
    void timedChecksWaitForDialogsAndChecksAndNeverDelete();
    void readableListAndWhyTicked();
    void newMessagesAreMarkedAndCounted();
    void timedCheckOfAnotherAccountLeavesTheListAlone();
    void timedCheckKeepsTheTicksTheUserChanged();
    void commandsWaitForTheTimedCheckOfAnotherAccount_data();
    void commandsWaitForTheTimedCheckOfAnotherAccount();
    void learnedScoresInTheListAndUntickLearnsGoodMail();
};

void MainWindowTest::windowOffersEveryControl() {
    TestHome home;
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvane - Skarrow"));
    QCOMPARE(form.size(), QSize(658, 549));
    QVERIFY(form.windowFlags().testFlag(Qt::Tool));  // no task-bar entry
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    struct Button {
        QToolButton* button;
        const char* caption;
        const char* tip;
    };
    // Each tip names the keys of its command.
    const Button buttons[] = {
        {form.CheckMailButton(), "Check Mail", "Check Mail / Connect (F5 or Ctrl+R)"},
        {form.DeleteMessagesButton(), "Delete Msgs", "Delete Message (Delete)"},
        {form.NewAccountButton(), "New Account", "Add Account (Ctrl+N)"},
        {form.EditAccountButton(), "Edit Account", "Account Properties (Enter or F2 on an account)"},
        {form.DeleteAccountButton(), "Delete Account", "Delete Account"},
        {form.SetupFilterButton(), "Setup Filter", "Setup Filter (Ctrl+, or the Menu key)"},
                              {form.ExitButton(), "Exit", "Panic Button!"}};
    int lastX = -1;
    for (const Button& b : buttons) {
        QToolButton* button = b.button;
        QVERIFY2(button, b.caption);
        QCOMPARE(button->text(), QString::fromLatin1(b.caption));
        QCOMPARE(button->toolTip(), QString::fromLatin1(b.tip));
        QCOMPARE(button->accessibleName(), QString::fromLatin1(b.caption));
        QCOMPARE(button->size(), QSize(82, 60));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY2(!button->icon().pixmap(32, 32).isNull(), b.caption);
        QVERIFY2(button->mapTo(&form, QPoint()).x() > lastX, b.caption);  // left to right
        lastX = button->mapTo(&form, QPoint()).x();
    }

    QTreeWidget* accounts = form.AccountList();
    QCOMPARE(accounts->headerItem()->text(0), QStringLiteral("Accounts"));
    QCOMPARE(accounts->headerItem()->text(2), QStringLiteral("Host"));
    QCOMPARE(accounts->columnWidth(1), 200);
    QCOMPARE(form.Model().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Attachment"));
    // "Attachment" whole in the desktop's face; what it needs beyond its 70
    // pixels comes off "Subject", and the Score column takes its width from
    // Subject while it shows.
    QHeaderView* header = form.MessageList()->header();
    QVERIFY(form.MessageList()->columnWidth(3) >= 70);
    QVERIFY(form.MessageList()->columnWidth(3) >
            header->fontMetrics().horizontalAdvance(QStringLiteral("Attachment")));
    QCOMPARE(form.MessageList()->columnWidth(1) + form.MessageList()->columnWidth(3), 260 - 45);
    const std::pair<int, int> fixedWidths[] = {{0, 190}, {2, 105}, {4, 80}, {5, 45}};
    for (const auto& [c, width] : fixedWidths) QCOMPARE(form.MessageList()->columnWidth(c), width);
    QCOMPARE(form.ShowHeadersButton()->text(), QStringLiteral("Show Headers"));
    QCOMPARE(form.ShowHeadersButton()->size(), QSize(97, 22));
    QVERIFY(form.PreviewPane()->isReadOnly());
    QCOMPARE(form.PreviewPane()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(form.PreviewPane()->font().pixelSize(), 13);
    QCOMPARE(form.Progress()->maximum(), 100);
    QCOMPARE(form.StatusLine()->width(), 500);
    QCOMPARE(form.SparePanel()->width(), 50);
    // Everything fits inside the fixed window.
    QVERIFY(form.Progress()->mapTo(&form, QPoint(0, form.Progress()->height())).y() <=
            form.StatusLine()->mapTo(&form, QPoint()).y());
}

void MainWindowTest::checkMailFillsRowsAndStatusLine() {
    CheckedWindow window({TwoMessages()});
    auto& [home, server, prompts, program, form] = window;

    QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kCompleted));
    QCOMPARE(form.Model().rowCount(), 2);
    QCOMPARE(Cell(form, 0, MessageListModel::kFrom), QStringLiteral("Alice"));
    QCOMPARE(Cell(form, 0, MessageListModel::kSubjectColumn), QStringLiteral("Hello"));
    QCOMPARE(Cell(form, 0, MessageListModel::kDateColumn), QStringLiteral(" Mon, 1 Mar 2021"));
    QCOMPARE(Cell(form, 0, MessageListModel::kSizeColumn), QStringLiteral("120"));
    QCOMPARE(Cell(form, 1, MessageListModel::kFrom), QStringLiteral("bob@example.com"));
    QCOMPARE(Cell(form, 1, MessageListModel::kAttachmentColumn), QStringLiteral("Yes"));
    QCOMPARE(Cell(form, 1, MessageListModel::kSizeColumn), QStringLiteral("180"));
    // Pictures: the message picture on every row, "no subject" and
    // "attachment" in their cells; none of them blank.
    const auto picture = [&](int row, int column) {
        return form.Model().index(row, column).data(Qt::DecorationRole).value<QIcon>();
    };
    QVERIFY(!picture(0, MessageListModel::kFrom).pixmap(16, 16).isNull());
    QVERIFY(picture(0, MessageListModel::kSubjectColumn).isNull());
    QVERIFY(!picture(1, MessageListModel::kSubjectColumn).pixmap(16, 16).isNull());
    QVERIFY(!picture(1, MessageListModel::kAttachmentColumn).pixmap(16, 16).isNull());
    QVERIFY(picture(0, MessageListModel::kAttachmentColumn).isNull());

    QCOMPARE(form.StatusLine()->text(), QStringLiteral("You have 2 new msg(s) of 2"));
    QCOMPARE(form.SparePanel()->text(), QStringLiteral("2 new"));
    QCOMPARE(form.Progress()->value(), 0);
    QCOMPARE(form.Progress()->maximum(), 2);
    QVERIFY(form.AccountList()->isEnabled());
    QVERIFY(form.MessageList()->isEnabled());
    QVERIFY(form.Pop3().Connected());
    QVERIFY(prompts.errors.isEmpty());
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

void MainWindowTest::progressBarRunsBusyUntilTheFirstMessage() {
    // The server takes its time over STAT and over TOP 2; a second check is
    // refused at its logon.
    std::vector<std::string> lines = Logon({120, 180, 90});
    lines.insert(std::find(lines.begin(), lines.end(), "C: STAT\r\n") + 1, "P: 300");
    AddTop(lines, 1, kAlice);
    lines.push_back("C: TOP 2 15\r\n");
    lines.push_back("P: 300");
    lines.push_back("S: +OK\r\n" + kBob);
    AddTop(lines, 3, kAlice);
    lines.push_back("C: QUIT\r\n");  // the next check ends this session first
    lines.push_back("S: +OK bye\r\n");
    const Script refused = ParseScript({"S: +OK ready\r\n", "C: CAPA\r\n", "S: -ERR unknown\r\n",
                                        "C: USER bob\r\n", "S: -ERR no such user\r\n"});
    CheckedWindow window({ParseScript(lines), refused}, false);
    auto& [home, server, prompts, program, form] = window;
    QCOMPARE(form.Progress()->maximum(), 100);

    // (minimum, maximum, value) of the bar at each moment.
    using Bar = std::tuple<int, int, int>;
    const auto bar = [&] {
        return Bar{form.Progress()->minimum(), form.Progress()->maximum(), form.Progress()->value()};
    };
    std::optional<Bar> atStat;
    std::optional<Bar> atTop2;
    WhenServerHas(&form, server, "STAT\r\n", [&] { atStat = bar(); });
    // TOP 2 may go out as soon as the reply to TOP 1 is whole, before that
    // message is scanned: the bar is read while the server holds TOP 2.
    WhenServerHas(&form, server, "TOP 2 15\r\n",
                  [&] { QTimer::singleShot(150, &form, [&] { atTop2 = bar(); }); });
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kCompleted));
    QCOMPARE(atStat, std::optional(Bar{0, 0, 0}));      // busy: nothing to count yet
    QCOMPARE(atTop2, std::optional(Bar{0, 3, 1}));      // message 1 of 3 scanned
    QCOMPARE(bar(), (Bar{0, 3, 0}));

    // A check that ends before any message leaves the bar as it was, not busy.
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kUnauthorized));
    QCOMPARE(bar(), (Bar{0, 3, 0}));
}

void MainWindowTest::deleteSendsDeleForTickedRowsAndEscSendsQuit() {
    CheckedWindow window({TwoMessages({"C: DELE 2\r\n", "S: +OK marked\r\n", "C: QUIT\r\n", "S: +OK bye\r\n"})});
    auto& [home, server, prompts, program, form] = window;
    QSignalSpy closed(&form, &MainWindow::Closed);
    QCOMPARE(form.Model().rowCount(), 2);

    PressTickBox(form.MessageList(), 1);
    QVERIFY(Ticked(form, 1));

    // With confirmation asked for, "No" sends nothing.
    QVERIFY(program->Filter().SetNoConfirmation(false));
    prompts.answerYes = false;
    QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);
    QCOMPARE(prompts.confirmations, QStringList{QStringLiteral("Delete selected messages?")});
    QCOMPARE(form.Table().Row(1).picture, kPictureNew);

    prompts.answerYes = true;
    QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return AllReceived(server).find("DELE 2\r\n") != std::string::npos; }));
    QCOMPARE(form.Table().Row(1).picture, kPictureDeleted);
    QCOMPARE(form.Table().Row(0).picture, kPictureNew);
    QVERIFY(!form.Model().index(1, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).isNull());

    // Esc with the focus in the message list closes the window, with QUIT.
    form.MessageList()->setFocus();
    QTest::keyClick(form.MessageList(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form.isVisible());
    QVERIFY(server.WaitDone(5000));
    QVERIFY(AllReceived(server).find("QUIT\r\n") != std::string::npos);
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

void MainWindowTest::pressesInTheMessageList() {
    CheckedWindow window({TwoMessages()});
    auto& [home, server, prompts, program, form] = window;
    QCOMPARE(form.Model().rowCount(), 2);
    MessageListView* list = form.MessageList();

    // A press on a row selects it and shows its body preview.
    PressRow(list, 0);
    QCOMPARE(form.SelectedMessageRow(), 0);
    QCOMPARE(PaneLines(form), (QStringList{"Hi", "Bye", "."}));

    // "Show Headers" shows the whole header, never the empty first line.
    QTest::mouseClick(form.ShowHeadersButton(), Qt::LeftButton);
    QCOMPARE(PaneLines(form), (QStringList{"From: \"Alice\" <alice@example.com>", "Subject: Hello",
                                           "Date: Mon, 1 Mar 2021", "", "Hi", "", "Bye", "."}));

    // A press on the tick box of another row only turns its tick over.
    PressRow(list, 0);
    PressTickBox(list, 1);
    QVERIFY(Ticked(form, 1));
    QCOMPARE(form.SelectedMessageRow(), 0);
    QCOMPARE(PaneLines(form), (QStringList{"Hi", "Bye", "."}));
    PressTickBox(list, 1);
    QVERIFY(!Ticked(form, 1));

    // Another button does nothing at all.
    const QRect second = list->visualRect(form.Model().index(1, 1));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, second.center());
    QCOMPARE(form.SelectedMessageRow(), 0);
    QCOMPARE(PaneLines(form), (QStringList{"Hi", "Bye", "."}));

    // A press below the rows previews the row that stays selected.
    PressRow(list, 1);
    QCOMPARE(PaneLines(form), (QStringList{"body", "."}));
    const QPoint below(20, list->viewport()->height() - 3);
    QVERIFY(!list->indexAt(below).isValid());
    form.ClearPreview();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(PaneLines(form), (QStringList{"body", "."}));

    // With nothing selected, the same press leaves the pane empty.
    list->clearSelection();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(PaneLines(form), QStringList());
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

void MainWindowTest::listsTakeOnlyTheirKeys() {
    TestHome home;
    home.AddAccount("work", "127.0.0.1", "bob", "secret");
    home.AddAccount("home", "127.0.0.1", "bob", "secret");
    ScriptedServer server({TwoMessages()});
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, server.Port());
    MainWindow& form = program->Window();
    form.show();
    QTest::mouseClick(form.AccountList()->viewport(), Qt::LeftButton, {},
                      form.AccountList()->visualItemRect(form.AccountList()->topLevelItem(0)).center());
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Model().rowCount(), 2);
    PressRow(form.MessageList(), 0);

    // Keys that mean nothing in a list are swallowed there: no typing search,
    // no select-all, no second selection.
    for (const auto key : {Qt::Key_A, Qt::Key_B, Qt::Key_Asterisk, Qt::Key_Backspace}) {
        QTest::keyClick(form.MessageList(), key);
        QCOMPARE(form.SelectedMessageRow(), 0);
        QVERIFY(!Ticked(form, 0));
        QTest::keyClick(form.AccountList(), key);
        QCOMPARE(TickedAccounts(form.AccountList()), std::vector<int>{0});
        QCOMPARE(form.SelectedAccount()->name, std::string("home"));
    }
    QTest::keyClick(form.MessageList(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(form.MessageList()->selectionModel()->selectedRows().size(), 1);
    QVERIFY(form.isVisible());
}

void MainWindowTest::startTicksSelAccount_data() {
    QTest::addColumn<int>("selAccount");
    QTest::addColumn<std::vector<int>>("ticked");
    QTest::newRow("third of three") << 2 << std::vector<int>{2};
    QTest::newRow("first") << 0 << std::vector<int>{0};
    QTest::newRow("past the end") << 5 << std::vector<int>{};
    QTest::newRow("negative") << -1 << std::vector<int>{};
}

void MainWindowTest::startTicksSelAccount() {
    QFETCH(int, selAccount);
    QFETCH(std::vector<int>, ticked);
    TestHome home;
    home.AddAccount("a", "pop.a.test", "ann", "pa");
    home.AddAccount("b", "pop.b.test", "ben", "pb");
    home.AddAccount("c", "pop.c.test", "cat", "pc");
    home.SetSelAccount(selAccount);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();

    QTreeWidget* list = form.AccountList();
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("b"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("ben"));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("pop.b.test"));
    QVERIFY(!list->topLevelItem(1)->icon(0).isNull());
    QCOMPARE(TickedAccounts(list), ticked);
    QVERIFY(!form.SelectedAccount());  // right after start nothing is selected
    QCOMPARE(form.WorkDir(), home.WorkDir().toStdString());
    QCOMPARE(form.VolumeKey(), std::string(kTestVolumeKey));

    // A rebuild refills from the store and ticks by SelAccount again.
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    home.AddAccount("0first", "pop.0.test", "zed", "p0");
    form.RebuildAccountsList();
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("0first"));
    if (selAccount >= 0 && selAccount < 4) {
        QCOMPARE(TickedAccounts(list), std::vector<int>{selAccount});
    } else {
        QCOMPARE(TickedAccounts(list), std::vector<int>{});
    }
}

void MainWindowTest::pressInAccountsListPicksAccount() {
    TestHome home;
    home.AddAccount("a", "pop.a.test", "ann", "pa");
    home.AddAccount("b", "pop.b.test", "ben", "pb");
    home.SetSelAccount(1);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    form.show();
    QTreeWidget* list = form.AccountList();
    const auto selAccount = [&] {
        auto key = home.Store().OpenKey("\\Software\\Quorvane\\Skarrow\\Options", false);
        return key ? key.value().ReadInteger("SelAccount").value() : -99;
    };

    // A press on the tick box of the ticked row leaves it ticked.
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(second.left() + 8, second.center().y()));
    QCOMPARE(TickedAccounts(list), std::vector<int>{1});

    const QRect first = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(TickedAccounts(list), std::vector<int>{0});
    QCOMPARE(form.SelectedAccount()->name, std::string("a"));
    QCOMPARE(selAccount(), 0);

    // Another button does nothing.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, second.center());
    QCOMPARE(TickedAccounts(list), std::vector<int>{0});

    // Outside every row: nothing ticked, SelAccount kept.
    const QPoint below(10, list->viewport()->height() - 2);
    QVERIFY(!list->itemAt(below));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(TickedAccounts(list), std::vector<int>{});
    QCOMPARE(selAccount(), 0);
}

void MainWindowTest::chosenAccountIsLastTickedRow() {
    TestHome home;
    home.AddAccount("a", "pop.a.test", "ann", "pa");
    home.AddAccount("b", "pop.b.test", "ben", "pb");
    {
        // An account whose key has no Password value.
        auto key = home.Store().OpenKey("\\Software\\Quorvane\\Skarrow\\Accounts\\c", true);
        QVERIFY(key);
        QVERIFY(key.value().WriteString("Host", "pop.c.test"));
        QVERIFY(key.value().WriteString("User", "cat"));
    }
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    QTreeWidget* list = form.AccountList();

    QVERIFY(!form.Accounts().ChosenAccount());

    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    std::optional<Account> chosen = form.Accounts().ChosenAccount();
    QVERIFY(chosen);
    QCOMPARE(chosen->name, std::string("b"));
    QCOMPARE(chosen->host, std::string("pop.b.test"));
    QCOMPARE(chosen->user, std::string("ben"));
    QCOMPARE(chosen->password, std::string("pb"));

    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    chosen = form.Accounts().ChosenAccount();
    QVERIFY(chosen);
    QCOMPARE(chosen->name, std::string("c"));
    QCOMPARE(chosen->password, std::string());

    // A name that is not UTF-8 still leads back to its own key.
    home.AddAccount("caf\xe9", "pop.d.test", "dee", "pd");
    form.RebuildAccountsList();
    QCOMPARE(list->topLevelItemCount(), 4);
    for (int r = 0; r < 4; ++r) list->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
    QTreeWidgetItem* cafe = list->findItems(QStringLiteral("caf\u00e9"), Qt::MatchExactly).value(0);
    QVERIFY(cafe);
    cafe->setCheckState(0, Qt::Checked);
    chosen = form.Accounts().ChosenAccount();
    QVERIFY(chosen);
    QCOMPARE(chosen->name, std::string("caf\xe9"));
    QCOMPARE(chosen->password, std::string("pd"));
    cafe->setCheckState(0, Qt::Unchecked);
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);

    // An account that vanished from the store under the list: the check is abandoned.
    QVERIFY(home.Store().DeleteKey("\\Software\\Quorvane\\Skarrow\\Accounts\\c"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, form.Accounts().ChosenAccount());
}

void MainWindowTest::toolbarRunsAccountCommandsAndSetupFilter() {
    TestHome home;
    home.AddAccount("a", "pop.a.test", "ann", "pa");
    home.AddAccount("b", "pop.b.test", "ben", "pb");
    home.SetSelAccount(1);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    form.show();
    QTreeWidget* list = form.AccountList();

    QTest::mouseClick(form.NewAccountButton(), Qt::LeftButton);
    QTest::mouseClick(form.SetupFilterButton(), Qt::LeftButton);
    // Nothing selected yet: Edit and Delete Account do nothing.
    QTest::mouseClick(form.EditAccountButton(), Qt::LeftButton);
    QTest::mouseClick(form.DeleteAccountButton(), Qt::LeftButton);
    QCOMPARE(prompts.dialogs, (QStringList{"Add Account", "Skarrow - Setup Filter"}));
    QVERIFY(prompts.confirmations.isEmpty());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    QTest::mouseClick(form.EditAccountButton(), Qt::LeftButton);
    QCOMPARE(prompts.dialogs.last(), QStringLiteral("Account Properties"));

    // Delete Account removes the selected account and rebuilds the list.
    QTest::mouseClick(form.DeleteAccountButton(), Qt::LeftButton);
    QCOMPARE(prompts.confirmations,
             QStringList{QStringLiteral(
                 "Are you sure?\nThe account \"a\" (ann@pop.a.test) will be deleted.")});
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("b"));
    QVERIFY(!form.SelectedAccount());
}

void MainWindowTest::unusableStoreStillOpensTheWindow() {
    TestHome home;
    // The store's folder cannot be made: a plain file stands where it belongs.
    QFile blocker(home.Path() + QStringLiteral("/blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", (blocker.fileName() + QStringLiteral("/config")).toLocal8Bit());
    SettingsStore store;
    PromptLog prompts;
    Program program(
        store, std::make_unique<TcpConnection>(), [] { return std::string(kTestVolumeKey); },
        prompts.Make());
    MainWindow& form = program.Window();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.AccountList()->topLevelItemCount(), 0);
    QCOMPARE(form.WorkDir(), std::string());
    QCOMPARE(form.VolumeKey(), std::string(kTestVolumeKey));
    // No account to check: "Check Mail" is greyed and does nothing.
    QVERIFY(!form.CheckMailButton()->isEnabled());
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.LastCheckOutcome(), std::nullopt);
    QVERIFY(prompts.errors.isEmpty());
}

void MainWindowTest::damagedStoreIsSaidAndLeftUntouched() {
    TestHome home;
    const QString path = QString::fromStdString(SettingsStore::DefaultPath());
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    const QByteArray bytes(4096, 'x');
    damaged.write(bytes);
    damaged.close();

    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString said = QStringLiteral("Cannot use the settings store ") + path +
                         QStringLiteral(": the file is not a settings database");
    QCOMPARE(form.StatusLine()->text(), said);
    QVERIFY(prompts.errors.isEmpty());
    form.ReportStoreProblem();
    QCOMPARE(prompts.errors, QStringList{said});
    QCOMPARE(form.AccountList()->topLevelItemCount(), 0);
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    QCOMPARE(damaged.readAll(), bytes);
}

void MainWindowTest::commandsDuringCheckAreSafe() {
    // Three messages; the server keeps the second TOP waiting, and meanwhile
    // the user presses "Check Mail" and "Delete Msgs" again, then closes.
    std::vector<std::string> lines = Logon({120, 180, 90});
    AddTop(lines, 1, kAlice);
    lines.push_back("C: TOP 2 15\r\n");
    lines.push_back("P: 1500");
    lines.push_back("S: +OK\r\n" + kBob);
    lines.push_back("C: QUIT\r\n");
    lines.push_back("S: +OK bye\r\n");
    CheckedWindow window({ParseScript(lines)}, false);
    auto& [home, server, prompts, program, form] = window;
    QSignalSpy closed(&form, &MainWindow::Closed);

    bool listsDisabledDuring = false;  // stays false unless the action ran
    bool listsStillDisabledAfterSecondCheck = false;
    WhenServerHas(&form, server, "TOP 2 15\r\n", [&] {
        listsDisabledDuring = !form.AccountList()->isEnabled() && !form.MessageList()->isEnabled();
        form.Table().SetChecked(0, true);
        QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
        QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);
        listsStillDisabledAfterSecondCheck =
            !form.AccountList()->isEnabled() && !form.MessageList()->isEnabled();
        form.close();
        QVERIFY(closed.isEmpty());  // not while the check runs
    });
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);

    QVERIFY(listsDisabledDuring);
    QVERIFY(listsStillDisabledAfterSecondCheck);
    QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kStopped));
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form.isVisible());
    // Nothing was written for the stopped check, and the QUIT went out.
    QCOMPARE(form.Table().RowCount(), 0);
    QVERIFY(form.Table().Slot(2).empty());
    QVERIFY(server.WaitDone(5000));
    const std::string sent = AllReceived(server);
    QVERIFY(sent.find("DELE") == std::string::npos);
    QVERIFY(sent.find("TOP 3") == std::string::npos);
    QVERIFY(sent.find("QUIT\r\n") != std::string::npos);
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

void MainWindowTest::closeDuringDeleteLosesNoDeletion() {
    // The server is slow to accept the first DELE; the user closes meanwhile.
    CheckedWindow window({TwoMessages({"C: DELE 1\r\n", "P: 1000", "S: +OK marked\r\n", "C: DELE 2\r\n",
                      "S: +OK marked\r\n", "C: QUIT\r\n", "S: +OK bye\r\n"})});
    auto& [home, server, prompts, program, form] = window;
    QSignalSpy closed(&form, &MainWindow::Closed);
    QCOMPARE(form.Model().rowCount(), 2);
    PressTickBox(form.MessageList(), 0);
    PressTickBox(form.MessageList(), 1);

    bool closedDuringDelete = true;
    WhenServerHas(&form, server, "DELE 1\r\n", [&] {
        form.close();
        closedDuringDelete = !closed.isEmpty();
    });
    QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);

    QVERIFY(!closedDuringDelete);
    QCOMPARE(closed.count(), 1);
    QVERIFY(server.WaitDone(5000));
    const std::string sent = AllReceived(server);
    QVERIFY(sent.find("DELE 2\r\n") != std::string::npos);
    QVERIFY(sent.find("DELE 2\r\n") < sent.find("QUIT\r\n"));
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

void MainWindowTest::sessionEndedByTheServerIsSeenAtTheNextCommand_data() {
    QTest::addColumn<bool>("deleteFirst");
    QTest::newRow("Delete Msgs, then Check Mail") << true;
    QTest::newRow("Check Mail at once") << false;
}

void MainWindowTest::sessionEndedByTheServerIsSeenAtTheNextCommand() {
    // As Dovecot ends a session left idle: one last line, then the close. The
    // line waits unread, since no command is running.
    QFETCH(bool, deleteFirst);
    CheckedWindow window({TwoMessages({"P: 300", "S: -ERR Disconnected for inactivity.\r\n", "X"}),
                          TwoMessages()});
    auto& [home, server, prompts, program, form] = window;
    QCOMPARE(form.Model().rowCount(), 2);
    QVERIFY(WaitUntil([&] { return !form.Pop3().ConnectionOpen(); }));

    if (deleteFirst) {
        PressTickBox(form.MessageList(), 1);
        QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);
        QCOMPARE(form.Model().rowCount(), 0);
        QCOMPARE(form.StatusLine()->text(), QStringLiteral("Connection closed by the server."));
        QVERIFY(!form.Pop3().Connected());
    }

    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kCompleted));
    QCOMPARE(form.Model().rowCount(), 2);
    QCOMPARE(form.StatusLine()->text(), QStringLiteral("You have 2 new msg(s) of 2"));
    QVERIFY(prompts.errors.isEmpty());
    QVERIFY(AllReceived(server).find("DELE") == std::string::npos);
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

void MainWindowTest::serverAnsweringTooMuchGetsNothingDeleted_data() {
    QTest::addColumn<bool>("late");
    QTest::newRow("TOP 1 answered twice") << false;
    QTest::newRow("an extra reply while the window idles") << true;
}

void MainWindowTest::serverAnsweringTooMuchGetsNothingDeleted() {
    // Taken for the next reply, the extra one would make Delete Msgs delete
    // the message after the one ticked.
    QFETCH(bool, late);
    std::vector<std::string> lines = Logon({120, 180});
    if (late) {
        AddTop(lines, 1, kAlice);
        AddTop(lines, 2, kBob);
        lines.push_back("P: 300");
        lines.push_back("S: +OK\r\n" + kCarol);
    } else {
        AddTop(lines, 1, kAlice + "+OK\r\n" + kAlice);
    }
    CheckedWindow window({ParseScript(lines)});
    auto& [home, server, prompts, program, form] = window;
    if (late) {
        QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kCompleted));
        QCOMPARE(form.Model().rowCount(), 2);
        QTest::qWait(800);  // the extra reply comes meanwhile
        PressTickBox(form.MessageList(), 0);
    } else {
        QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kAbandoned));
    }
    QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);
    QCOMPARE(form.Model().rowCount(), 0);
    QCOMPARE(form.StatusLine()->text(),
             QStringLiteral("The server sent more than was asked for; the session was ended "
                            "and nothing was deleted."));
    QVERIFY(!form.Pop3().Connected());
    const std::string sent = AllReceived(server);
    QVERIFY2(sent.find("DELE") == std::string::npos, sent.c_str());
    QVERIFY2(sent.find("QUIT") == std::string::npos, sent.c_str());
}

void MainWindowTest::noGreetingBeforeStlsFailsTheConnectAtTheServerTimeout() {
    // A server that never greets a session that is to go on under STLS: the
    // connect fails once the "Server timeout" has passed, as in plain text.
    TestHome home;
    ScriptedServer server({ParseScript({"H"})});
    Account account{"work", "127.0.0.1", "bob", "secret"};
    account.port = server.Port();
    account.security = ConnectionSecurity::kStartTls;
    QVERIFY(SaveAccount(home.Store(), account, kTestVolumeKey));
    home.SetSelAccount(0);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, server.Port());
    QVERIFY(program->Filter().SetTimeoutSeconds(1));
    MainWindow& form = program->Window();
    form.show();

    QElapsedTimer took;
    took.start();
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QVERIFY2(took.elapsed() < 10000, QByteArray::number(took.elapsed()).constData());
    QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kConnectFailed));
    QCOMPARE(prompts.errors,
             QStringList{QStringLiteral("Connect failed. Maybe the server is down or not "
                                        "responding.\nwork at 127.0.0.1:%1: The server did not "
                                        "answer within 1 seconds.")
                             .arg(server.Port())});
    QCOMPARE(form.StatusLine()->text(), QStringLiteral("The server did not answer within 1 seconds."));
    QCOMPARE(AllReceived(server), std::string());
}

// A server that says nothing: the check shows "Stop", and Stop or Esc ends it
// at once (the 60 s wait not waited out), with no box and the window still open.
void MainWindowTest::stopAndEscEndACheckThatWaits() {
    for (const bool byEsc : {false, true}) {
        TestHome home;
        ScriptedServer server({ParseScript({"H"})});
        home.AddAccount("work", "127.0.0.1", "bob", "secret");
        home.SetSelAccount(0);
        PromptLog prompts;
        auto program = MakeProgram(home, prompts, server.Port());
        MainWindow& form = program->Window();
        form.show();
        QVERIFY(!form.StopButton()->isVisible());
        bool stopShown = false;
        QTimer::singleShot(300, &form, [&] {
            stopShown = form.StopButton()->isVisible();
            if (byEsc)
                QTest::keyClick(form.PreviewPane(), Qt::Key_Escape);
            else
                QTest::mouseClick(form.StopButton(), Qt::LeftButton);
        });
        QElapsedTimer took;
        took.start();
        QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
        QVERIFY2(took.elapsed() < 10000, QByteArray::number(took.elapsed()).constData());
        QVERIFY(stopShown);
        QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kStopped));
        QVERIFY(!form.Pop3().Connected());
        QVERIFY(!form.StopButton()->isVisible());
        QVERIFY(form.isVisible());
        QVERIFY(form.AccountList()->isEnabled());
        QVERIFY(prompts.errors.isEmpty());
        QVERIFY(prompts.messages.isEmpty());
    }
}

void MainWindowTest::minimiseHidesAndAnotherStartShowsAgain() {
    TestHome home;
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    form.setWindowState(form.windowState() | Qt::WindowMinimized);
    QVERIFY(WaitUntil([&] { return form.isHidden(); }));

    SingleInstance guard(home.Path());
    form.SetSingleInstance(&guard);
    QCOMPARE(guard.BringForward(), &form);
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());

    // With a modal dialog open, the dialog is what comes forward.
    QDialog dialog(&form);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(guard.BringForward(), &dialog);
    dialog.close();
}

void MainWindowTest::activationReloadsFilterList() {
    TestHome home;
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    QFile file(home.WorkDir() + QStringLiteral("/Spamers.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("spam.test\r\n*friend@x.test\r\n");
    file.close();

    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(WaitUntil([&] { return program->Filter().Entries().size() == 2; }));
    QCOMPARE(program->Filter().Entries(),
             (std::vector<std::string>{"*friend@x.test", "spam.test"}));
    QCOMPARE(program->Filter().Friends(), std::vector<std::string>{"*friend@x.test"});

    // Edited by hand while another window was active: coming back reloads it.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("viagra\r\n");
    file.close();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(WaitUntil([&] { return program->Filter().Entries().size() == 1; }));
    QCOMPARE(program->Filter().Spamers(), std::vector<std::string>{"viagra"});

    // The file gone: the list stays as it was.
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(QFile::remove(file.fileName()));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(program->Filter().Entries(), std::vector<std::string>{"viagra"});
    QCOMPARE(form.StatusLine()->text(), QString());

    // A FIFO in its place: refused at once (no waiting for a writer), said in
    // the status line, and the list stays.
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(::mkfifo(QFile::encodeName(file.fileName()).constData(), 0600), 0);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(WaitUntil([&] { return !form.StatusLine()->text().isEmpty(); }));
    QCOMPARE(form.StatusLine()->text(),
             QStringLiteral("Cannot open file ") + file.fileName() +
                 QStringLiteral(": it is not a regular file"));
    QCOMPARE(program->Filter().Entries(), std::vector<std::string>{"viagra"});
}

void MainWindowTest::readableListAndWhyTicked() {
    const std::string prize =
        "From: =?UTF-8?Q?Pr=C3=A4mien?= <win@prize.example>\r\n"
        "Subject: =?UTF-8?B?8J+OgSBZb3Ugd29uIQ==?=\r\n"
        "Date: Mon, 01 Jun 2026 10:00:00 +0000\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        "Gl=C3=BCckwunsch!\r\n.\r\n";
    std::vector<std::string> lines = Logon({300, 120});
    AddTop(lines, 1, prize);
    AddTop(lines, 2, kAlice);
    CheckedWindow window({ParseScript(lines)}, false);
    MainWindow& form = window.form;
    QFile file(window.home.WorkDir() + QStringLiteral("/Spamers.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("prize.example\r\n");
    file.close();
    QVERIFY(window.program->Filter().LoadMasterList());
    window.program->Filter().SetUseFilter(true);
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Model().rowCount(), 2);

    QCOMPARE(Cell(form, 0, MessageListModel::kFrom), QStringLiteral("Pr\u00e4mien "));
    QCOMPARE(Cell(form, 0, MessageListModel::kSubjectColumn),
             QString::fromUtf8("\xf0\x9f\x8e\x81 You won!"));
    QCOMPARE(Cell(form, 0, MessageListModel::kDateColumn), ShortDateText(1780308000));
    const QString why = QStringLiteral("Ticked: contains \"prize.example\"");
    QCOMPARE(form.Model().index(0, MessageListModel::kSubjectColumn).data(Qt::ToolTipRole).toString(),
             why);
    QVERIFY(Ticked(form, 0));
    QVERIFY(!Ticked(form, 1));

    // Picking the ticked row says why over the status line, with its body
    // decoded; the next row brings the counts back.
    PressRow(form.MessageList(), 0);
    QCOMPARE(form.statusBar()->currentMessage(), why);
    QCOMPARE(PaneLines(form), (QStringList{QStringLiteral("Gl\u00fcckwunsch!"), "."}));
    PressRow(form.MessageList(), 1);
    QCOMPARE(form.statusBar()->currentMessage(), QString());
    QVERIFY(form.StatusLine()->isVisible());
    QCOMPARE(form.StatusLine()->text(), QStringLiteral("You have 2 new msg(s) of 2"));

    // Off: the list and the preview as received.
    window.program->Filter().SetDecodeHeaders(false);
    form.Model().SetShowDecoded(false);
    QCOMPARE(Cell(form, 0, MessageListModel::kFrom), QStringLiteral("=?UTF-8?Q?Pr=C3=A4mien?= "));
    QCOMPARE(Cell(form, 0, MessageListModel::kDateColumn),
             QStringLiteral(" Mon, 01 Jun 2026 10:00:00 +0000"));
    PressRow(form.MessageList(), 0);
    QCOMPARE(PaneLines(form), (QStringList{"Gl=C3=BCckwunsch!", "."}));
    QVERIFY2(window.server.Mismatches().empty(), FirstMismatch(window.server).c_str());
}

// Mail the learned filter has learned: offers of pills as spam, lunch plans
// as good mail, enough of both for it to judge.
void TeachLearnedFilter(const QString& workDir) {
    QDir().mkpath(workDir);
    LearnedCounts counts(workDir.toStdString() + "/" + LearnedCounts::kFileName);
    std::vector<LearnItem> items;
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        items.push_back(LearnItemOf(
            StoredTextOf("From: deals" + n + "@pills.test\nSubject: cheap pills casino bonus\nMessage-ID: <s" +
                             n + "@x>\n\nbuy cheap pills now, casino bonus, viagra discount\n",
                         15),
            MailKind::kSpam));
        items.push_back(LearnItemOf(
            StoredTextOf("From: colleague" + n + "@work.test\nSubject: lunch and project report\nMessage-ID: <g" +
                             n + "@x>\n\nshall we meet for lunch to talk about the project report\n",
                         15),
            MailKind::kGood));
    }
    QVERIFY(counts.Learn(items));
}

void MainWindowTest::learnedScoresInTheListAndUntickLearnsGoodMail() {
    const std::string spam =
        "From: offers@pills.test\r\nSubject: cheap pills\r\nMessage-ID: <new-spam@x>\r\n\r\n"
        "casino bonus and viagra discount, cheap pills\r\n.\r\n";
    const std::string good =
        "From: colleague@work.test\r\nSubject: project report\r\nMessage-ID: <new-good@x>\r\n\r\n"
        "lunch tomorrow? the project report is ready\r\n.\r\n";
    std::vector<std::string> lines = Logon({300, 200});
    AddTop(lines, 1, spam);
    AddTop(lines, 2, good);
    lines.insert(lines.end(), {"C: DELE 1\r\n", "S: +OK marked\r\n"});
    CheckedWindow window({ParseScript(lines)}, false);
    MainWindow& form = window.form;
    TeachLearnedFilter(window.home.WorkDir());
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Model().rowCount(), 2);

    // What the engine says of each message, as the window must show it.
    LearnedMail learned(window.home.WorkDir().toStdString());
    QVERIFY(learned.Reload());
    const std::optional<LearnedScore> spamScore = learned.Score(form.Table().Slot(1));
    const std::optional<LearnedScore> goodScore = learned.Score(form.Table().Slot(2));
    QVERIFY(spamScore && goodScore);
    const QString spamWhy = QString::fromStdString(
        WhyText(DecideTick(std::nullopt, false, spamScore, LearnedFilterOptions{})));
    const QString goodWhy = QStringLiteral("Spam score ") + QString::fromStdString(ScoreText(goodScore->score));
    QVERIFY2(spamWhy.startsWith(QStringLiteral("Ticked: looks like spam (0.9")), qPrintable(spamWhy));
    QVERIFY(spamWhy.contains(QStringLiteral("\"casino\"")));

    QVERIFY(Ticked(form, 0));
    QVERIFY(!Ticked(form, 1));
    const auto tip = [&](int row, int column) {
        return form.Model().index(row, column).data(Qt::ToolTipRole).toString();
    };
    QCOMPARE(tip(0, MessageListModel::kSubjectColumn), spamWhy);
    QCOMPARE(tip(1, MessageListModel::kFrom), goodWhy);
    QCOMPARE(Cell(form, 0, MessageListModel::kScoreColumn), QString::fromStdString(ScoreText(spamScore->score)));
    QCOMPARE(Cell(form, 1, MessageListModel::kScoreColumn), QString::fromStdString(ScoreText(goodScore->score)));
    PressRow(form.MessageList(), 0);
    QCOMPARE(form.statusBar()->currentMessage(), spamWhy);
    PressRow(form.MessageList(), 1);
    QCOMPARE(form.statusBar()->currentMessage(), goodWhy);

    // Unticking the row the score ticked learns it as good mail, says so, and
    // the row then tells only its score.
    PressRow(form.MessageList(), 0);
    PressTickBox(form.MessageList(), 0);
    QVERIFY(!Ticked(form, 0));
    QCOMPARE(form.statusBar()->currentMessage(), QString());
    QCOMPARE(form.StatusLine()->text(), QStringLiteral("Learned 0 messages as spam and 1 as good mail."));
    LearnedCounts counts(window.home.WorkDir().toStdString() + "/" + LearnedCounts::kFileName);
    QCOMPARE(counts.Snapshot().value().goodMessages, 31u);
    QCOMPARE(tip(0, MessageListModel::kSubjectColumn),
             QStringLiteral("Spam score ") + QString::fromStdString(ScoreText(spamScore->score)));
    // Ticking it again by hand learns nothing.
    PressTickBox(form.MessageList(), 0);
    QVERIFY(Ticked(form, 0));
    QCOMPARE(counts.Snapshot().value().goodMessages, 31u);

    // Delete Msgs with "Remember spamer on delete" learns the deleted row as
    // spam (moved from good mail) and the row kept as good mail.
    QFile list(window.home.WorkDir() + QStringLiteral("/Spamers.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.close();
    window.program->Filter().SetLearn(true);
    QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);
    QCOMPARE(form.Table().Row(0).picture, kPictureDeleted);
    QCOMPARE(form.StatusLine()->text(),
             QStringLiteral("1 message is marked for deletion; the server removes it when the "
                            "session ends. Learned 1 message as spam and 1 as good mail (1 "
                            "moved)."));
    QCOMPARE(counts.Snapshot().value().spamMessages, 31u);
    QCOMPARE(counts.Snapshot().value().goodMessages, 31u);
    QVERIFY2(window.server.Mismatches().empty(), FirstMismatch(window.server).c_str());

    // The Score column: hidden from the header's menu, remembered by the store.
    QHeaderView* header = form.MessageList()->header();
    QCOMPARE(header->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(header->actions().contains(form.ScoreColumnAction()));
    QVERIFY(!form.MessageList()->isColumnHidden(MessageListModel::kScoreColumn));
    const auto fitsAcross = [](QTreeView* list) {
        return list->header()->length() <= list->viewport()->width() &&
               !list->horizontalScrollBar()->isVisible();
    };
    QVERIFY(fitsAcross(form.MessageList()));
    form.ScoreColumnAction()->trigger();
    QVERIFY(form.MessageList()->isColumnHidden(MessageListModel::kScoreColumn));
    // Subject gets the Score column's width back (less what "Attachment" needs).
    QCOMPARE(form.MessageList()->columnWidth(MessageListModel::kSubjectColumn) +
                 form.MessageList()->columnWidth(MessageListModel::kAttachmentColumn),
             260);
    QVERIFY(fitsAcross(form.MessageList()));
    window.program.reset();
    auto again = MakeProgram(window.home, window.prompts, window.server.Port());
    QVERIFY(again->Window().MessageList()->isColumnHidden(MessageListModel::kScoreColumn));
    QVERIFY(!again->Window().ScoreColumnAction()->isChecked());
    again->Window().ScoreColumnAction()->trigger();
    QVERIFY(!again->Window().MessageList()->isColumnHidden(MessageListModel::kScoreColumn));
    QCOMPARE(window.home.Store().OpenKey(layout::kOptionsKey, false).value().ReadString(layout::kScoreColumn).value(),
             std::string("1"));
}

// Run in a child process: check, tick the first row, delete it, press Exit.
static int ExitChild(int port) {
    TestHome home;
    home.AddAccount("work", "127.0.0.1", "bob", "secret");
    home.SetSelAccount(0);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, port);
    MainWindow& form = program->Window();
    form.show();
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    if (form.Model().rowCount() != 2) return 3;
    PressTickBox(form.MessageList(), 0);
    QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);
    if (form.Table().Row(0).picture != kPictureDeleted) return 4;
    QTest::mouseClick(form.ExitButton(), Qt::LeftButton);
    return 5;  // Exit returned: it did not end the process
}

void MainWindowTest::exitEndsWithoutQuit() {
    ScriptedServer server({TwoMessages({"C: DELE 1\r\n", "S: +OK marked\r\n"})});
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--exit-child"), QString::number(server.Port())});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(server.WaitDone(5000));
    const std::string sent = AllReceived(server);
    QVERIFY(sent.find("DELE 1\r\n") != std::string::npos);
    QVERIFY(sent.find("QUIT") == std::string::npos);
}

void MainWindowTest::trayMenuAndClicksDriveTheWindow() {
    TestHome home;
    home.AddAccount("work", "127.0.0.1", "bob", "secret");
    home.SetSelAccount(0);
    ScriptedServer server({TwoMessages()});
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, server.Port());
    MainWindow& form = program->Window();
    int exits = 0;
    form.SetExitAction([&] { ++exits; });
    TrayIcon& tray = program->Tray();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QStringList captions;
    for (QAction* action : tray.Menu()->actions()) {
        if (!action->isSeparator()) captions << action->text();
    }
    QCOMPARE(captions, (QStringList{"Show Skarrow", "Check Mail", "Exit"}));
    QCOMPARE(tray.Icon()->toolTip(), QStringLiteral("Skarrow"));
    QVERIFY(!tray.Icon()->icon().isNull());

    // Minimised: the window goes to the tray; a left click brings it back,
    // the next one hides it again.
    form.setWindowState(form.windowState() | Qt::WindowMinimized);
    QVERIFY(WaitUntil([&] { return form.isHidden(); }));
    emit tray.Icon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
    emit tray.Icon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(form.isHidden());
    // The right button only opens the menu.
    emit tray.Icon()->activated(QSystemTrayIcon::Context);
    QVERIFY(form.isHidden());
    tray.ShowAction()->trigger();
    QVERIFY(form.isVisible());

    // "Check Mail" from the tray: the window comes forward with the result,
    // and the tip tells the last check's status.
    form.hide();
    tray.CheckMailAction()->trigger();
    QVERIFY(form.isVisible());
    QCOMPARE(form.Model().rowCount(), 2);
    QCOMPARE(tray.Icon()->toolTip(), QStringLiteral("You have 2 new msg(s) of 2\nwork: 2 new"));

    QCOMPARE(exits, 0);
    tray.ExitAction()->trigger();
    QCOMPARE(exits, 1);
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

void MainWindowTest::timedChecksWaitForDialogsAndChecksAndNeverDelete() {
    // Two sessions: the first is "Check Mail", kept waiting in its second TOP
    // while the timer comes; the second is the timed check that follows. No
    // DELE anywhere, though filtering ticks a row each time.
    TestHome home;
    home.AddAccount("work", "127.0.0.1", "bob", "secret");
    home.SetSelAccount(0);
    std::vector<std::string> first = Logon({120, 180});
    AddTop(first, 1, kAlice);
    first.push_back("C: TOP 2 15\r\n");
    first.push_back("P: 800");
    first.push_back("S: +OK\r\n" + kBob);
    first.push_back("C: QUIT\r\n");
    first.push_back("S: +OK bye\r\n");
    std::vector<std::string> second = Logon({120, 180, 60});
    AddTop(second, 1, kAlice);
    AddTop(second, 2, kBob);
    AddTop(second, 3, kCarol);
    second.push_back("C: QUIT\r\n");
    second.push_back("S: +OK bye\r\n");
    ScriptedServer server({ParseScript(first), ParseScript(second)});
    QFile list(home.WorkDir() + QStringLiteral("/Spamers.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("alice@example.com\r\ncarol@example.com\r\n");
    list.close();
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, server.Port());
    MainWindow& form = program->Window();
    QSignalSpy found(&form, &MainWindow::TimedCheckFound);
    QVERIFY(program->Filter().LoadMasterList());
    QVERIFY(program->Filter().SetUseFilter(true));
    form.show();

    // Off by default: no timer runs.
    QVERIFY(!form.CheckTimer()->isActive());
    QVERIFY(program->Filter().SetCheckInterval(2));
    form.UpdateCheckTimer();
    QVERIFY(form.CheckTimer()->isActive());
    QCOMPARE(form.CheckTimer()->interval(), 2 * 60 * 1000);
    form.SetTimerMinute(std::chrono::milliseconds(20));
    QCOMPARE(form.CheckTimer()->interval(), 40);

    // While "Check Mail" runs, the timer's ticks pass without a second check.
    int ticksDuringCheck = 0;
    bool timedRanDuringCheck = false;
    WhenServerHas(&form, server, "TOP 2 15\r\n", [&] {
        QTest::qWait(200);  // several ticks while the check waits
        ticksDuringCheck = 1;
        timedRanDuringCheck = form.RunTimedCheck();
    });
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    form.CheckTimer()->stop();
    QCOMPARE(ticksDuringCheck, 1);
    QVERIFY(!timedRanDuringCheck);
    QCOMPARE(form.Model().rowCount(), 2);
    const auto logons = [&] {
        const std::string all = AllReceived(server);
        int count = 0;
        for (auto at = all.find("USER bob"); at != std::string::npos; at = all.find("USER bob", at + 1))
            ++count;
        return count;
    };
    QCOMPARE(logons(), 1);

    // Under a modal dialog the timer does nothing either.
    QDialog dialog(&form);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    form.CheckTimer()->start();
    QTest::qWait(200);
    QVERIFY(!form.RunTimedCheck());
    QCOMPARE(found.count(), 0);
    QCOMPARE(logons(), 1);

    // The dialog gone, the next tick checks without any click: QUIT on the
    // open session, the second session lists the mailbox and ticks Alice and
    // Carol, and the window hears of the one message not listed before.
    dialog.close();
    QVERIFY(WaitUntil([&] { return found.count() >= 1; }));
    form.CheckTimer()->stop();
    QCOMPARE(logons(), 2);
    QCOMPARE(found.first().at(0).toByteArray(), QByteArray("work"));
    QCOMPARE(found.first().at(1).toInt(), 1);
    QCOMPARE(found.first().at(2).toInt(), 1);
    QVERIFY(Ticked(form, 0));
    QVERIFY(!Ticked(form, 1));
    QVERIFY(Ticked(form, 2));
    QVERIFY(prompts.errors.isEmpty());
    QVERIFY(prompts.confirmations.isEmpty());
    form.close();
    QVERIFY(server.WaitDone(5000));
    QVERIFY(AllReceived(server).find("DELE") == std::string::npos);
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

void MainWindowTest::newMessagesAreMarkedAndCounted() {
    // Three checks of one mailbox: two messages; a third one arrives; the
    // first is deleted elsewhere. Only what was not listed before is new.
    std::vector<std::string> second = Logon({120, 180, 60});
    AddTop(second, 1, kAlice);
    AddTop(second, 2, kBob);
    AddTop(second, 3, kCarol);
    second.push_back("C: QUIT\r\n");
    second.push_back("S: +OK bye\r\n");
    std::vector<std::string> third = Logon({180, 60});
    AddTop(third, 1, kBob);
    AddTop(third, 2, kCarol);
    CheckedWindow window({TwoMessages({"C: QUIT\r\n", "S: +OK bye\r\n"}), ParseScript(second),
                          ParseScript(third)});
    auto& [home, server, prompts, program, form] = window;
    QTreeWidget* accounts = form.AccountList();
    QCOMPARE(accounts->headerItem()->text(MainWindow::kNewColumn), QStringLiteral("New"));

    const auto marks = [&] {
        QList<bool> bold;
        for (int r = 0; r < form.Model().rowCount(); ++r) {
            const QModelIndex cell = form.Model().index(r, MessageListModel::kSubjectColumn);
            const bool isBold = cell.data(Qt::FontRole).value<QFont>().bold();
            // A screen reader hears what the eye sees.
            const bool said = form.Model().index(r, 0).data(Qt::AccessibleDescriptionRole) ==
                              QStringLiteral("New message");
            if (isBold != said) return QList<bool>{};
            bold << isBold;
        }
        return bold;
    };
    const auto newCell = [&](int role) {
        return accounts->topLevelItem(0)->data(MainWindow::kNewColumn, role).toString();
    };
    struct Step {
        QList<bool> marks;
        QString panel, cell, spoken, tip;
    };
    const Step steps[] = {
        {{true, true}, "2 new", "2", "2 new", "You have 2 new msg(s) of 2\nwork: 2 new"},
        {{false, false, true}, "1 new", "1", "1 new", "You have 3 new msg(s) of 3\nwork: 1 new"},
        {{false, false}, "", "", "0 new", "You have 2 new msg(s) of 2"},
    };
    for (int i = 0; i < 3; ++i) {
        if (i > 0) QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
        QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kCompleted));
        QCOMPARE(marks(), steps[i].marks);
        QCOMPARE(form.SparePanel()->text(), steps[i].panel);
        QCOMPARE(newCell(Qt::DisplayRole), steps[i].cell);
        QCOMPARE(newCell(Qt::AccessibleTextRole), steps[i].spoken);
        QCOMPARE(form.NewCount("work"), steps[i].marks.count(true));
        QCOMPARE(program->Tray().Icon()->toolTip(), steps[i].tip);
    }
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

void MainWindowTest::timedCheckOfAnotherAccountLeavesTheListAlone() {
    // "work" is chosen and listed; "home", on the timer with an interval of
    // its own, lives on another server and is checked beside it, twice.
    TestHome home;
    home.AddAccount("work", "127.0.0.1", "bob", "secret");
    std::vector<std::string> homeSession = Logon({180, 60});
    AddTop(homeSession, 1, kBob);
    AddTop(homeSession, 2, kCarol);
    homeSession.push_back("C: QUIT\r\n");
    homeSession.push_back("S: +OK bye\r\n");
    ScriptedServer homeServer({ParseScript(homeSession), ParseScript(homeSession)});
    Account onTimer{"home", "127.0.0.1", "bob", "secret"};
    onTimer.port = homeServer.Port();
    onTimer.checkOnTimer = true;
    onTimer.timerMinutes = 3;
    QVERIFY(SaveAccount(home.Store(), onTimer, kTestVolumeKey));
    home.SetSelAccount(1);  // "home" sorts first
    QFile list(home.WorkDir() + QStringLiteral("/Spamers.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("carol@example.com\r\n");
    list.close();
    ScriptedServer workServer({TwoMessages()});
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, workServer.Port());
    MainWindow& form = program->Window();
    QVERIFY(program->Filter().LoadMasterList());
    QVERIFY(program->Filter().SetUseFilter(true));
    QSignalSpy found(&form, &MainWindow::TimedCheckFound);
    form.show();
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Model().rowCount(), 2);
    const QString firstFrom = Cell(form, 0, MessageListModel::kFrom);

    // The common interval is off; "home" goes by its own, the chosen account
    // by none. Accounts read no timer before it is asked for.
    QVERIFY(!form.CheckTimer()->isActive());
    QVERIFY(!form.AccountTimer("work"));
    QTimer* timer = form.AccountTimer("home");
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 3 * 60 * 1000);
    form.SetTimerMinute(std::chrono::milliseconds(100));
    QCOMPARE(timer->interval(), 300);
    QVERIFY(WaitUntil([&] { return found.count() >= 1; }));
    timer->stop();

    // Heard of by name, with Carol ticked; the list is work's as it was,
    // work's session still open, and home's row counts its new messages.
    QCOMPARE(found.count(), 1);
    QCOMPARE(found.first().at(0).toByteArray(), QByteArray("home"));
    QCOMPARE(found.first().at(1).toInt(), 2);
    QCOMPARE(found.first().at(2).toInt(), 1);
    QCOMPARE(form.Model().rowCount(), 2);
    QCOMPARE(Cell(form, 0, MessageListModel::kFrom), firstFrom);
    QVERIFY(form.Pop3().Connected());
    QCOMPARE(form.StatusLine()->text(), QStringLiteral("You have 2 new msg(s) of 2"));
    QCOMPARE(form.AccountList()->topLevelItem(0)->text(0), QStringLiteral("home"));
    QCOMPARE(form.AccountList()->topLevelItem(0)->text(MainWindow::kNewColumn), QStringLiteral("2"));
    QVERIFY(program->Tray().Icon()->toolTip().contains(QStringLiteral("\nhome: 2 new")));
    QVERIFY(AllReceived(homeServer).find("QUIT") != std::string::npos);

    // The same mailbox again: nothing is announced twice, and the messages
    // stay new until they are listed.
    QVERIFY(form.RunBackgroundCheck("home"));
    QVERIFY(homeServer.WaitDone(5000));
    QCOMPARE(found.count(), 1);
    QCOMPARE(form.NewCount("home"), 2);
    QCOMPARE(form.Model().rowCount(), 2);

    // The notification names the account; activating it shows the window
    // with that account chosen.
    QCOMPARE(NotificationSummary("home"), QStringLiteral("New mail in home"));
    QCOMPARE(NotificationBody(2, 1), QStringLiteral("2 new messages, 1 ticked as spam"));
    QCOMPARE(NotificationBody(1, 0), QStringLiteral("1 new message, 0 ticked as spam"));
    form.hide();
    emit program->Notifier().Activated(QStringLiteral("home"));
    QVERIFY(form.isVisible());
    QCOMPARE(TickedAccounts(form.AccountList()), std::vector<int>{0});
    QCOMPARE(ChosenAccountName(home.Store()).value(), std::optional<std::string>("home"));
    // Chosen now, it goes by its own interval on the chosen account's timer.
    QVERIFY(!form.AccountTimer("home"));
    QVERIFY(form.CheckTimer()->isActive());
    form.CheckTimer()->stop();
    QCOMPARE(form.CheckTimer()->interval(), 300);
    QVERIFY(prompts.errors.isEmpty());
    QVERIFY2(homeServer.Mismatches().empty(), FirstMismatch(homeServer).c_str());
    QVERIFY2(workServer.Mismatches().empty(), FirstMismatch(workServer).c_str());
}

void MainWindowTest::timedCheckKeepsTheTicksTheUserChanged() {
    // The user ticks a row after "Check Mail": the timed check that follows
    // checks the account beside the list, which keeps its rows and tick.
    // (The scripted server plays one connection at a time: the listed
    // session ends from the server's side first, unseen by the window.)
    std::vector<std::string> beside = Logon({120, 180, 60});
    AddTop(beside, 1, kAlice);
    AddTop(beside, 2, kBob);
    AddTop(beside, 3, kCarol);
    beside.push_back("C: QUIT\r\n");
    beside.push_back("S: +OK bye\r\n");
    CheckedWindow window({TwoMessages({"X"}), ParseScript(beside)});
    auto& [home, server, prompts, program, form] = window;
    QSignalSpy found(&form, &MainWindow::TimedCheckFound);
    PressTickBox(form.MessageList(), 1);
    QVERIFY(Ticked(form, 1));

    QVERIFY(form.RunTimedCheck());
    QVERIFY(server.WaitDone(5000));
    QCOMPARE(form.Model().rowCount(), 2);
    QVERIFY(Ticked(form, 1));
    QCOMPARE(found.count(), 1);
    QCOMPARE(found.first().at(0).toByteArray(), QByteArray("work"));
    QCOMPARE(found.first().at(1).toInt(), 1);
    QCOMPARE(form.NewCount("work"), 1);
    QVERIFY2(server.Mismatches().empty(), FirstMismatch(server).c_str());
}

// What follows the user's command on the listed account's server.
enum class Follows { kCheck, kDelete, kUndo, kDialog, kClose };
Q_DECLARE_METATYPE(Follows)

void MainWindowTest::commandsWaitForTheTimedCheckOfAnotherAccount_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<Follows>("follows");
    QTest::addColumn<QString>("dialog");
    // Given twice (button, then key), it still runs once.
    QTest::newRow("Check Mail, then F5") << "Check Mail, then F5" << Follows::kCheck << QString();
    QTest::newRow("tray Check Mail") << "tray Check Mail" << Follows::kCheck << QString();
    QTest::newRow("Delete Msgs") << "Delete Msgs" << Follows::kDelete << QString();
    QTest::newRow("Delete key") << "Delete key" << Follows::kDelete << QString();
    QTest::newRow("Undo") << "Undo" << Follows::kUndo << QString();
    QTest::newRow("Setup Filter") << "Setup Filter" << Follows::kDialog
                                  << QStringLiteral("Skarrow - Setup Filter");
    QTest::newRow("New Account (Ctrl+N)")
        << "Ctrl+N" << Follows::kDialog << QStringLiteral("Add Account");
    // Closing wins over a command that waits: the window closes, the command
    // goes with it.
    QTest::newRow("Check Mail, then close") << "Check Mail, then close" << Follows::kClose
                                            << QString();
}

void MainWindowTest::commandsWaitForTheTimedCheckOfAnotherAccount() {
    // "work" is listed; "home" is checked in the background, and its server
    // holds the reply to TOP 2 of 3 while the user gives a command. The
    // command waits: home's check reads that reply, sends QUIT instead of
    // TOP 3, and only then does the command reach work's server (or open its
    // dialog), once.
    QFETCH(QString, command);
    QFETCH(Follows, follows);
    QFETCH(QString, dialog);
    TestHome home;
    home.AddAccount("work", "127.0.0.1", "bob", "secret");
    std::vector<std::string> homeSession = Logon({180, 60, 90});
    AddTop(homeSession, 1, kBob);
    homeSession.insert(homeSession.end(),
                       {"C: TOP 2 15\r\n", "P: 1000", "S: +OK\r\n" + kCarol, "C: QUIT\r\n",
                        "S: +OK bye\r\n"});
    ScriptedServer homeServer({ParseScript(homeSession)});
    Account onTimer{"home", "127.0.0.1", "bob", "secret"};
    onTimer.port = homeServer.Port();
    QVERIFY(SaveAccount(home.Store(), onTimer, kTestVolumeKey));
    home.SetSelAccount(1);  // "home" sorts first
    std::vector<Script> workSessions;
    if (follows == Follows::kClose) {
        workSessions = {TwoMessages({"C: QUIT\r\n", "S: +OK bye\r\n"})};
    } else if (follows == Follows::kCheck) {
        std::vector<std::string> again = Logon({120, 180, 60});
        AddTop(again, 1, kAlice);
        AddTop(again, 2, kBob);
        AddTop(again, 3, kCarol);
        workSessions = {TwoMessages({"C: QUIT\r\n", "S: +OK bye\r\n"}), ParseScript(again)};
    } else if (follows == Follows::kDelete) {
        workSessions = {TwoMessages({"C: DELE 1\r\n", "S: +OK marked\r\n"})};
    } else if (follows == Follows::kUndo) {
        workSessions = {TwoMessages(
            {"C: DELE 1\r\n", "S: +OK marked\r\n", "C: RSET\r\n", "S: +OK\r\n"})};
    } else {
        workSessions = {TwoMessages()};
    }
    ScriptedServer workServer(workSessions);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, workServer.Port());
    MainWindow& form = program->Window();
    QSignalSpy found(&form, &MainWindow::TimedCheckFound);
    QSignalSpy closed(&form, &MainWindow::Closed);
    form.show();
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Model().rowCount(), 2);
    if (follows == Follows::kDelete || follows == Follows::kUndo)
        PressTickBox(form.MessageList(), 0);
    if (follows == Follows::kUndo) {
        QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);
        QVERIFY(form.UndoButton()->isVisible());
    }
    const std::string workBefore = AllReceived(workServer);
    const qsizetype dialogsBefore = prompts.dialogs.size();

    const std::map<QString, std::function<void()>> give = {
        {"Check Mail, then F5",
         [&] {
             QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
             QTest::keyClick(&form, Qt::Key_F5);
         }},
        {"tray Check Mail", [&] { program->Tray().CheckMailAction()->trigger(); }},
        {"Delete Msgs", [&] { QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton); }},
        {"Delete key", [&] { QTest::keyClick(&form, Qt::Key_Delete); }},
        {"Undo", [&] { QTest::mouseClick(form.UndoButton(), Qt::LeftButton); }},
        {"Setup Filter", [&] { QTest::mouseClick(form.SetupFilterButton(), Qt::LeftButton); }},
        {"Ctrl+N", [&] { QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier); }},
        {"Check Mail, then close",
         [&] {
             QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
             form.close();
         }},
    };
    QString statusWhileWaiting;
    WhenServerHas(&form, homeServer, "TOP 2 15\r\n", [&] {
        give.at(command)();
        statusWhileWaiting = form.StatusLine()->text();
    });
    // The moment the command first reaches work's server or opens its dialog:
    // was home's session over by then?
    std::optional<bool> homeEndedFirst;
    auto* watch = new QTimer(&form);
    watch->setInterval(2);
    QObject::connect(watch, &QTimer::timeout, &form, [&] {
        const bool reached = follows == Follows::kDialog
                                 ? prompts.dialogs.size() > dialogsBefore
                                 : AllReceived(workServer) != workBefore;
        if (!reached || homeEndedFirst) return;
        homeEndedFirst = AllReceived(homeServer).find("QUIT\r\n") != std::string::npos;
    });
    watch->start();
    QVERIFY(form.RunBackgroundCheck("home"));
    QVERIFY(homeServer.WaitDone(5000));
    QVERIFY(WaitUntil([&] { return homeEndedFirst.has_value(); }));
    watch->stop();

    QCOMPARE(homeEndedFirst, std::optional(true));
    QCOMPARE(statusWhileWaiting, QStringLiteral("Stopping the timed check of home first..."));
    // Home's check stopped: not counted, not announced.
    QCOMPARE(form.NewCount("home"), 0);
    QCOMPARE(found.count(), 0);
    QVERIFY2(homeServer.Mismatches().empty(), FirstMismatch(homeServer).c_str());
    switch (follows) {
        case Follows::kCheck:
            QVERIFY(WaitUntil([&] { return form.Model().rowCount() == 3; }));
            QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kCompleted));
            QCOMPARE(form.StatusLine()->text(), QStringLiteral("You have 3 new msg(s) of 3"));
            break;
        case Follows::kDelete: {
            QVERIFY(WaitUntil([&] { return form.UndoButton()->isVisible(); }));
            const std::string sent = AllReceived(workServer);
            QVERIFY(sent.find("DELE 1\r\n") != std::string::npos);
            QCOMPARE(sent.find("DELE"), sent.rfind("DELE"));
            break;
        }
        case Follows::kUndo: {
            QVERIFY(WaitUntil([&] { return !form.UndoButton()->isVisible(); }));
            const std::string sent = AllReceived(workServer);
            QVERIFY(sent.find("RSET\r\n") != std::string::npos);
            QCOMPARE(sent.find("RSET"), sent.rfind("RSET"));
            break;
        }
        case Follows::kDialog:
            QCOMPARE(prompts.dialogs.size(), dialogsBefore + 1);
            QCOMPARE(prompts.dialogs.last(), dialog);
            // The status line says again what it said before the wait.
            QCOMPARE(form.StatusLine()->text(), QStringLiteral("You have 2 new msg(s) of 2"));
            break;
        case Follows::kClose:
            QTest::qWait(300);
            QCOMPARE(closed.count(), 1);
            QCOMPARE(workServer.Received().size(), std::size_t{1});
            QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kCompleted));
            break;
    }
    QVERIFY2(workServer.Mismatches().empty(), FirstMismatch(workServer).c_str());
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--exit-child") == 0)
        return ExitChild(std::atoi(argv[2]));
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

// A server asking for 300 s between logons: a timed check right after a
// check is skipped quietly with the next logon time in the status line and
// the list kept; "Check Mail" says how long to wait. The server sees one logon.
void MainWindowTest::logonDelayHoldsBackTimedAndManualChecks() {
    std::vector<std::string> lines = Logon({120});
    lines[2] = "S: +OK\r\nUSER\r\nLOGIN-DELAY 300\r\n.\r\n";
    // Its capabilities leave UIDL out: it is not asked for.
    lines.resize(lines.size() - 2);
    AddTop(lines, 1, kAlice);
    CheckedWindow w({ParseScript(lines)});
    QCOMPARE(w.form.Model().rowCount(), 1);

    QVERIFY(w.form.RunTimedCheck());
    QVERIFY2(w.form.StatusLine()->text().startsWith(
                 QStringLiteral("The server allows the next logon at ")),
             qPrintable(w.form.StatusLine()->text()));
    QCOMPARE(w.form.Model().rowCount(), 1);
    QVERIFY(w.prompts.messages.isEmpty());

    QTest::mouseClick(w.form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(w.prompts.messages.size(), 1);
    QVERIFY2(w.prompts.messages.front().startsWith(
                 QStringLiteral("The server allows one logon every 300 seconds. Wait ")),
             qPrintable(w.prompts.messages.front()));
    QCOMPARE(w.form.Model().rowCount(), 1);
    const std::string all = AllReceived(w.server);
    QCOMPARE(all.find("USER bob"), all.rfind("USER bob"));
    QCOMPARE(QString::fromStdString(FirstMismatch(w.server)), QString());
}

#include "MainWindowTest.moc"
