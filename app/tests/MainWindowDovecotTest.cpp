// The main window against a real Dovecot on 127.0.0.1: a check lists the
// mailbox, a deletion takes effect when the window closes (QUIT), and the Exit
// button leaves the mailbox as it was (no QUIT; run in a child process).

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstring>

#include "DovecotServer.h"
#include "MailboxGenerator.h"
#include "ListViews.h"
#include "MessageListModel.h"
#include "WindowTestKit.h"
#include "filter/ui/FilterEntryDialog.h"
#include "filter/ui/SetupFilterDialog.h"
#include "settings/ui/AccountEditor.h"

using namespace skarrow;
using namespace skarrow::test;
using testsupport::DovecotServer;

namespace {

// Number of messages that init generates into the mailbox; the status texts "of 5" and the row
// checks below assume this count.
constexpr int kMessages = 5;

// Checks, then ticks and deletes message 2; returns the message count listed.
int CheckAndDeleteSecond(MainWindow& form) {
    // Each test reads the model right after the click, so a check is expected to have finished by
    // the time the click returns.
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    const int rows = form.Model().rowCount();
    // With fewer than two rows there is no row 1 to tick; the count is still returned so the
    // caller's comparison with kMessages fails instead of pressing a missing row.
    if (rows < 2) return rows;
    // Row index 1 is the second message; the press turns over its tick without selecting it.
    PressTickBox(form.MessageList(), 1);
    QTest::mouseClick(form.DeleteMessagesButton(), Qt::LeftButton);
    return rows;
}

// Runs only in the child process that exitLeavesMailboxAsItWas starts; 3 and 4 tell which step
// failed, and 5 means the Exit click returned, so the parent's demand for exit code 0 passes only
// when Exit ends the process itself.
int ExitChild(int port, const char* user, const char* password) {
    TestHome home;
    // The child has no DovecotServer object, so the port, user and password come from its command
    // line.
    home.AddAccount("local", "127.0.0.1", user, password);
    home.SetSelAccount(0);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, port);
    MainWindow& form = program->Window();
    form.show();
    if (CheckAndDeleteSecond(form) != kMessages) return 3;
    if (form.Table().Row(1).picture != kPictureDeleted) return 4;
    QTest::mouseClick(form.ExitButton(), Qt::LeftButton);
    return 5;
}

}  // namespace

// QtTest calls init before and cleanup after each slot, so every test gets its own server holding
// a freshly generated mailbox.
class MainWindowDovecotTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void checkListsMailboxAndCloseCommitsDeletion();
    void exitLeavesMailboxAsItWas();
    void newUserJourneyKeepsEverythingAcrossARestart();
    void newMarksOutliveARestart();

private:
    std::unique_ptr<DovecotServer> server_;
    // Kept in mailbox order: messages_[r] is what row r must show, and its messageId is what the
    // server checks look for.
    std::vector<testsupport::TestMessage> messages_;
};

void MainWindowDovecotTest::init() {
    // QSKIP here skips the current test function when no dovecot binary is found.
    if (DovecotServer::FindBinary().empty()) QSKIP("dovecot is not installed");
    server_ = std::make_unique<DovecotServer>();
    messages_ = server_->Generate(kMessages, 7);
    std::string error;
    // Start fills error on failure, and that text becomes the failure message.
    QVERIFY2(server_->Start(&error), error.c_str());
}

void MainWindowDovecotTest::cleanup() {
    // Destroys the server so the next init builds a new one.
    server_.reset();
}

void MainWindowDovecotTest::checkListsMailboxAndCloseCommitsDeletion() {
    TestHome home;
    home.AddAccount("local", "127.0.0.1", server_->User(), server_->Password());
    home.SetSelAccount(0);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, server_->Port());
    MainWindow& form = program->Window();
    form.show();

    QCOMPARE(CheckAndDeleteSecond(form), kMessages);
    // Dovecot refuses LAST, so no message counts as new.
    QCOMPARE(form.StatusLine()->text(), QStringLiteral("You have 0 new msg(s) of 5"));
    // Subjects are compared row by row, which also checks that the list keeps mailbox order.
    for (int r = 0; r < kMessages; ++r) {
        const QString subject =
            form.Model().index(r, MessageListModel::kSubjectColumn).data().toString();
        QCOMPARE(subject, QString::fromStdString(messages_[r].subject));
    }
    QCOMPARE(form.Table().Row(1).picture, kPictureDeleted);
    // Not yet gone: the server removes it when the session ends.
    QCOMPARE(server_->MessageCount(), kMessages);

    // Pressing row 0 fills the preview; its last line is the "." that ends a POP3 reply.
    PressRow(form.MessageList(), 0);
    const QStringList pane = PaneLines(form);
    QVERIFY(!pane.isEmpty());
    QCOMPARE(pane.last(), QStringLiteral("."));

    form.close();
    // The deletion lands only after the window closes and the session ends, so the count is polled
    // for up to 5000 ms rather than read once.
    QVERIFY(QTest::qWaitFor([&] { return server_->MessageCount() == kMessages - 1; }, 5000));
    QVERIFY(!server_->HasMessage(messages_[1].messageId));
    QVERIFY(server_->HasMessage(messages_[0].messageId));
    QVERIFY(prompts.errors.isEmpty());
}

void MainWindowDovecotTest::exitLeavesMailboxAsItWas() {
    QProcess child;
    // Starts this same test binary with --exit-child, which main routes to ExitChild, so the Exit
    // button can end that process while this one keeps running.
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--exit-child"), QString::number(server_->Port()),
         QString::fromStdString(server_->User()), QString::fromStdString(server_->Password())});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // Gives the server a moment to see the dropped connection; without a QUIT the marked deletion
    // is not committed and the count stays at kMessages.
    QTest::qWait(300);
    QCOMPARE(server_->MessageCount(), kMessages);
    QVERIFY(server_->HasMessage(messages_[1].messageId));
}

namespace {

// The Add Spamer dialog's part of a step: type entry and press OK.
std::function<int(QDialog&)> TypeEntry(const std::string& entry) {
    // The entry is captured by value because the lambda runs later, when the entry dialog opens.
    return [entry](QDialog& dialog) {
        auto& entryDialog = dynamic_cast<FilterEntryDialog&>(dialog);
        entryDialog.EntryEdit()->setText(QString::fromStdString(entry));
        QTest::mouseClick(entryDialog.OkButton(), Qt::LeftButton);
        return dialog.result();
    };
}

std::vector<bool> Ticks(MainWindow& form) {
    std::vector<bool> ticks;
    // One flag per table row, in row order.
    for (int r = 0; r < form.Table().RowCount(); ++r) ticks.push_back(form.Table().Row(r).checked);
    return ticks;
}

QStringList FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Read as Latin-1 and split on CRLF; the empty piece after the final CRLF is dropped, so
    // "a\r\nb\r\n" gives {"a", "b"}, and an unreadable file gives an empty list.
    QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

// What a new user does on a first day: add the account, check, set up a block
// entry and a friend entry, check again with filtering on, delete the ticked
// messages learning their senders, close, and start again.
void MainWindowDovecotTest::newUserJourneyKeepsEverythingAcrossARestart() {
    // The home starts with no account, so the account has to come through the Add Account dialog.
    TestHome home;
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, server_->Port());
    MainWindow* form = &program->Window();
    form->show();

    // Each step is pushed before the click that opens its dialog, and the steps are taken in the
    // order pushed.
    prompts.dialogSteps.push_back([this](QDialog& dialog) {
        auto& editor = dynamic_cast<AccountEditor&>(dialog);
        editor.NameEdit()->setText(QStringLiteral("Local"));
        editor.HostEdit()->setText(QStringLiteral("127.0.0.1"));
        editor.UserEdit()->setText(QString::fromStdString(server_->User()));
        editor.PasswordEdit()->setText(QString::fromStdString(server_->Password()));
        QTest::mouseClick(editor.OkButton(), Qt::LeftButton);
        return dialog.result();
    });
    QTest::mouseClick(form->NewAccountButton(), Qt::LeftButton);
    QTreeWidget* accounts = form->AccountList();
    QCOMPARE(accounts->topLevelItemCount(), 1);
    QCOMPARE(accounts->topLevelItem(0)->text(0), QStringLiteral("Local"));
    // A left press on the row's centre ticks that account, as the later check needs one ticked.
    QTest::mouseClick(accounts->viewport(), Qt::LeftButton, {},
                      accounts->visualItemRect(accounts->topLevelItem(0)).center());
    QCOMPARE(TickedAccounts(accounts), std::vector<int>{0});

    QTest::mouseClick(form->CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form->Table().RowCount(), kMessages);
    // Filtering is still off, so the first check ticks nothing.
    QCOMPARE(Ticks(*form), std::vector<bool>(kMessages, false));

    // Every generated message is addressed to skarrow@localhost: block that,
    // and trust the sender of message 1.
    const std::string friendEntry = "*" + messages_[0].address;
    prompts.dialogSteps.push_back([](QDialog& dialog) {
        auto& setupFilter = dynamic_cast<SetupFilterDialog&>(dialog);
        setupFilter.UseFilterBox()->click();
        setupFilter.LearnBox()->click();
        // Each press on Add opens an entry dialog, answered in turn by the two TypeEntry steps
        // pushed below: the blocked address first, then the friend entry.
        QTest::mouseClick(setupFilter.AddButton(), Qt::LeftButton);
        QTest::mouseClick(setupFilter.AddButton(), Qt::LeftButton);
        QTest::mouseClick(setupFilter.OkButton(), Qt::LeftButton);
        return dialog.result();
    });
    prompts.dialogSteps.push_back(TypeEntry("skarrow@localhost"));
    prompts.dialogSteps.push_back(TypeEntry(friendEntry));
    QTest::mouseClick(form->SetupFilterButton(), Qt::LeftButton);
    QVERIFY(program->Filter().UseFilter());
    QVERIFY(program->Filter().Learn());
    const QString spamers = home.WorkDir() + QStringLiteral("/Spamers.txt");
    QCOMPARE(FileLines(spamers).size(), 2);

    QTest::mouseClick(form->CheckMailButton(), Qt::LeftButton);
    // Every message matches the blocked recipient, but row 0's sender is trusted by the friend
    // entry, so only that row stays unticked.
    std::vector<bool> expected(kMessages, true);
    expected[0] = false;
    QCOMPARE(Ticks(*form), expected);

    // "Do not preview messages" is on: the delete asks nothing.
    QTest::mouseClick(form->DeleteMessagesButton(), Qt::LeftButton);
    QVERIFY(prompts.confirmations.isEmpty());
    QStringList learned = FileLines(spamers);
    for (int k = 1; k < kMessages; ++k) {
        QCOMPARE(form->Table().Row(k).picture, kPictureDeleted);
        QVERIFY2(learned.contains(QString::fromStdString(messages_[k].address)),
                 messages_[k].address.c_str());
    }
    // With kMessages at 5 this is 2 + 4 = 6 lines: the two typed entries plus the senders of the
    // four deleted rows.
    QCOMPARE(learned.size(), 2 + kMessages - 1);

    form->close();
    // Only message 1, the unticked one, is left once the session ends.
    QVERIFY(QTest::qWaitFor([&] { return server_->MessageCount() == 1; }, 5000));
    QVERIFY(server_->HasMessage(messages_[0].messageId));

    // A new start over the same settings and work folder.
    program.reset();
    program = MakeProgram(home, prompts, server_->Port());
    form = &program->Window();
    form->show();
    QCOMPARE(TickedAccounts(form->AccountList()), std::vector<int>{0});
    QVERIFY(program->SetupFilter().UseFilterBox()->isChecked());
    QVERIFY(program->SetupFilter().LearnBox()->isChecked());
    QCOMPARE(FileLines(spamers), learned);
    QTest::mouseClick(form->CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form->StatusLine()->text(), QStringLiteral("You have 0 new msg(s) of 1"));
    QCOMPARE(Ticks(*form), std::vector<bool>{false});
    QVERIFY(prompts.errors.isEmpty());
    QVERIFY(prompts.messages.isEmpty());
}

void MainWindowDovecotTest::newMarksOutliveARestart() {
    // Dovecot gives unique ids: what one run of the program listed is not new
    // to the next, and only the two messages delivered in between are bold.
    TestHome home;
    home.AddAccount("local", "127.0.0.1", server_->User(), server_->Password());
    home.SetSelAccount(0);
    PromptLog prompts;
    // A bold font in column 0 is how a row is marked as new.
    const auto boldRows = [](MainWindow& form) {
        std::vector<int> bold;
        for (int r = 0; r < form.Model().rowCount(); ++r) {
            if (form.Model().index(r, 0).data(Qt::FontRole).value<QFont>().bold()) bold.push_back(r);
        }
        return bold;
    };
    {
        // The block ends this program before the delivery, so the second program is a separate
        // run.
        auto program = MakeProgram(home, prompts, server_->Port());
        MainWindow& form = program->Window();
        form.show();
        QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
        QCOMPARE(boldRows(form), (std::vector<int>{0, 1, 2, 3, 4}));
        QCOMPARE(form.SparePanel()->text(), QStringLiteral("5 new"));
        form.close();
    }
    std::vector<testsupport::TestMessage> later = testsupport::GenerateMessages(2, 8);
    // Numbered 6 and 7 so they follow the five messages already in the mailbox.
    later[0].number = kMessages + 1;
    later[1].number = kMessages + 2;
    server_->Deliver(later);

    auto program = MakeProgram(home, prompts, server_->Port());
    MainWindow& form = program->Window();
    form.show();
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Model().rowCount(), kMessages + 2);
    // Rows 5 and 6 are the two messages delivered between the runs.
    QCOMPARE(boldRows(form), (std::vector<int>{5, 6}));
    QCOMPARE(form.SparePanel()->text(), QStringLiteral("2 new"));
    QCOMPARE(form.AccountList()->topLevelItem(0)->text(MainWindow::kNewColumn), QStringLiteral("2"));
    QVERIFY(prompts.errors.isEmpty());
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Five arguments: the program name, the flag, then port, user and password as
    // exitLeavesMailboxAsItWas passes them.
    if (argc == 5 && std::strcmp(argv[1], "--exit-child") == 0) {
        return ExitChild(std::atoi(argv[2]), argv[3], argv[4]);
    }
    MainWindowDovecotTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowDovecotTest.moc"
