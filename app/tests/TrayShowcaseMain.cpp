// app_tray_showcase: the program in a desktop's tray after a timed check of a
// private Dovecot mailbox, for the pictures of app/tests/take-tray-screenshots.sh.
// It hides the main window to the tray, lets the timer check (the
// notification goes to whatever notification daemon runs), prints
// "notified", then opens the tray menu by the icon and prints "menu", and
// ends after the given number of seconds. Not a test.

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "DesktopNotifier.h"
#include "DovecotServer.h"
#include "TrayIcon.h"
#include "WindowTestKit.h"
#include "filter/SetupFilterModel.h"

using namespace skarrow;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    testsupport::DovecotServer server;
    const std::vector<testsupport::TestMessage> messages = server.Generate(12, 3);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    test::TestHome home;
    home.AddAccount("Dovecot (local)", server.Host(), server.User(), server.Password());
    home.SetSelAccount(0);
    QFile spamers(home.WorkDir() + QStringLiteral("/Spamers.txt"));
    if (!spamers.open(QIODevice::WriteOnly)) return 1;
    spamers.write(
        QByteArray::fromStdString(messages[4].address + "\r\n" + messages[9].address + "\r\n"));
    spamers.close();

    test::PromptLog prompts;
    auto program = test::MakeProgram(home, prompts, server.Port());
    program->Filter().LoadMasterList();
    program->Filter().SetUseFilter(true);
    program->Filter().SetCheckInterval(1);
    MainWindow& form = program->Window();
    TrayIcon& tray = program->Tray();
    if (!tray.Shown()) tray.ShowIfTrayAvailable();
    form.SetTimerMinute(std::chrono::milliseconds(1500));

    QObject::connect(&program->Notifier(), &DesktopNotifier::Delivered, &form, [&] {
        form.CheckTimer()->stop();
        std::printf("notified\n");
        std::fflush(stdout);
        QTimer::singleShot(4000, &form, [&] {
            // The menu as a right click on the icon opens it.
            const QRect icon = tray.Icon()->geometry();
            const QSize size = tray.Menu()->sizeHint();
            tray.Menu()->popup(
                QPoint(icon.center().x() - size.width() + 8, icon.top() - size.height()));
            QTimer::singleShot(1000, &form, [] {
                std::printf("menu\n");
                std::fflush(stdout);
            });
        });
    });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return QApplication::exec();
}
