// The main window against a real Dovecot on 127.0.0.1: a check lists the
// mailbox, a deletion takes effect when the window closes (QUIT), and the Exit
// button leaves the mailbox as it was (no QUIT; run in a child process).

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QToolButton>
#include <cstring>

#include "DovecotServer.h"
#include "ListViews.h"
#include "MessageListModel.h"
#include "WindowTestKit.h"

using namespace skarrow;
using namespace skarrow::test;
using testsupport::DovecotServer;

namespace {

constexpr int kMessages = 5;

// Checks, then ticks and deletes message 2; returns the message count listed.
int CheckAndDeleteSecond(TForm3& form) {
    QTest::mouseClick(form.SpeedButton(1), Qt::LeftButton);
    const int rows = form.Model().rowCount();
    if (rows < 2) return rows;
    PressTickBox(form.ListView2(), 1);
    QTest::mouseClick(form.SpeedButton(2), Qt::LeftButton);
    return rows;
}

int ExitChild(int port, const char* user, const char* password) {
    TestHome home;
    home.AddAccount("local", "127.0.0.1", user, password);
    home.SetSelAccount(0);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, port);
    TForm3& form = program->Form3();
    form.show();
    if (CheckAndDeleteSecond(form) != kMessages) return 3;
    if (form.Table().Row(1).picture != kPictureDeleted) return 4;
    QTest::mouseClick(form.SpeedButton(7), Qt::LeftButton);
    return 5;
}

}  // namespace

class TForm3DovecotTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void checkListsMailboxAndCloseCommitsDeletion();
    void exitLeavesMailboxAsItWas();

private:
    std::unique_ptr<DovecotServer> server_;
    std::vector<testsupport::TestMessage> messages_;
};

void TForm3DovecotTest::init() {
    if (DovecotServer::FindBinary().empty()) QSKIP("dovecot is not installed");
    server_ = std::make_unique<DovecotServer>();
    messages_ = server_->Generate(kMessages, 7);
    std::string error;
    QVERIFY2(server_->Start(&error), error.c_str());
}

void TForm3DovecotTest::cleanup() {
    server_.reset();
}

void TForm3DovecotTest::checkListsMailboxAndCloseCommitsDeletion() {
    TestHome home;
    home.AddAccount("local", "127.0.0.1", server_->User(), server_->Password());
    home.SetSelAccount(0);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, server_->Port());
    TForm3& form = program->Form3();
    form.show();

    QCOMPARE(CheckAndDeleteSecond(form), kMessages);
    // Dovecot refuses LAST, so no message counts as new.
    QCOMPARE(form.StatusPanel(0)->text(), QStringLiteral("You have 0 new msg(s) of 5"));
    for (int r = 0; r < kMessages; ++r) {
        const QString subject =
            form.Model().index(r, MessageListModel::kSubjectColumn).data().toString();
        QCOMPARE(subject, QString::fromStdString(messages_[r].subject));
    }
    QCOMPARE(form.Table().Row(1).picture, kPictureDeleted);
    // Not yet gone: the server removes it when the session ends.
    QCOMPARE(server_->MessageCount(), kMessages);

    PressRow(form.ListView2(), 0);
    const QStringList pane = PaneLines(form);
    QVERIFY(!pane.isEmpty());
    QCOMPARE(pane.last(), QStringLiteral("."));

    form.close();
    QVERIFY(QTest::qWaitFor([&] { return server_->MessageCount() == kMessages - 1; }, 5000));
    QVERIFY(!server_->HasMessage(messages_[1].messageId));
    QVERIFY(server_->HasMessage(messages_[0].messageId));
    QVERIFY(prompts.errors.isEmpty());
}

void TForm3DovecotTest::exitLeavesMailboxAsItWas() {
    QProcess child;
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--exit-child"), QString::number(server_->Port()),
         QString::fromStdString(server_->User()), QString::fromStdString(server_->Password())});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QTest::qWait(300);
    QCOMPARE(server_->MessageCount(), kMessages);
    QVERIFY(server_->HasMessage(messages_[1].messageId));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--exit-child") == 0) {
        return ExitChild(std::atoi(argv[2]), argv[3], argv[4]);
    }
    TForm3DovecotTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TForm3DovecotTest.moc"
