// app_showcase: the main window as a user sees it after a check of a private
// Dovecot mailbox, for a screenshot (app/tests/take-screenshot.sh). It sets up
// a throw-away home with two accounts and a filter list, checks, deletes the
// messages the filter ticked, ticks one more and previews one, prints "ready"
// and keeps the window open for the given number of seconds. Not a test.
//
//   app_showcase [SECONDS [encoded|light|dark]]
//
// With "encoded" the senders and subjects arrive as MIME encoded words in many
// scripts; the window shows them decoded, and the picked row is one the
// filter ticked, so the status bar says why. With "light" or "dark" the
// desktop's theme is Fusion with its own light palette or a dark one.

#include <QApplication>
#include <QFile>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DovecotServer.h"
#include "MailboxGenerator.h"
#include "ListViews.h"
#include "WindowTestKit.h"
#include "filter/SetupFilterModel.h"

using namespace skarrow;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    testsupport::DovecotServer server;
    const bool encoded = argc > 2 && std::string(argv[2]) == "encoded";
    const std::string theme = argc > 2 ? argv[2] : "";
    if (theme == "light" || theme == "dark")
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (theme == "dark") {
        QApplication::setPalette(test::DarkPalette());
    }
    const std::vector<testsupport::TestMessage> messages = server.Generate(40, 3);
    if (encoded) server.Deliver(testsupport::WithEncodedHeaders(messages));
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    test::TestHome home;
    home.AddAccount("Dovecot (local)", server.Host(), server.User(), server.Password());
    home.AddAccount("Office", "pop.example.test", "j.doe", "unused");
    home.SetSelAccount(0);
    QFile spamers(home.WorkDir() + QStringLiteral("/Spamers.txt"));
    if (!spamers.open(QIODevice::WriteOnly)) return 1;
    spamers.write(QByteArray::fromStdString(messages[4].address + "\r\n" + messages[9].address +
                                            "\r\n*" + messages[5].address + "\r\n"));
    spamers.close();

    test::PromptLog prompts;
    auto program = test::MakeProgram(home, prompts, server.Port());
    program->Filter().SetUseFilter(true);
    MainWindow& form = program->Window();
    form.show();
    form.activateWindow();
    QApplication::processEvents();

    form.CheckMailButton()->click();
    if (encoded) {
        test::PressRow(form.MessageList(), 4);
    } else {
        form.DeleteMessagesButton()->click();
        test::PressTickBox(form.MessageList(), 6);
        test::PressRow(form.MessageList(), 2);
    }
    form.AccountList()->clearSelection();
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(seconds * 1000, &form, &QWidget::close);
    QObject::connect(&form, &MainWindow::Closed, &app, &QApplication::quit);
    return QApplication::exec();
}
