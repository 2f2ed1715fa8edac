// The desktop program: the application title, the single-instance guard, the
// windows, the message loop.

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTextStream>
#include <QTimer>
#include <iostream>

#include "AppTexts.h"
#include "CommandLine.h"
#include "Program.h"
#include "SingleInstance.h"
#include "platform/CoreDumps.h"
#include "TerminationSignals.h"
#include "platform/VolumeKey.h"
#include "pop3/TcpConnection.h"
#include "register/client/RegisterClient.h"
#include "settings/SettingsStore.h"
#include "settings/keyring/SecretServiceVault.h"

namespace {

// Tests of the guard learn what a later copy handed over from this file; the
// variable is theirs alone and the program names no file by itself.
void NoteArgumentsForTests(const QString& text) {
    const QString path = qEnvironmentVariable("SKARROW_TEST_ARGUMENTS_FILE");
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    QTextStream(&file) << text << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version need no display and reach no running copy.
    if (const auto status = skarrow::AnswerInfoOption(argc, argv, std::cout)) return *status;

    // The deciphered password must never end up in a core file.
    skarrow::DisableCoreDumps();
    QApplication app(argc, argv);
    skarrow::TerminationSignals terminationSignals;
    // The application title. Only the name: a display name would be appended by
    // Qt to the captions of the dialogs ("Add Account — Skarrow"), whose texts are fixed.
    QApplication::setApplicationName(QString::fromLatin1(skarrow::texts::kApplicationTitle));
    // The main window is a tool window (no task-bar entry), which Qt does not
    // count as the last window; its Closed signal ends the program instead.
    QApplication::setQuitOnLastWindowClosed(false);
    // The installed desktop entry and the icon of the same name in the theme.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quorvane.Skarrow"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.quorvane.Skarrow")));

    // A later copy hands its arguments to the running one and ends here,
    // before any window of its own exists.
    skarrow::SingleInstance singleInstance(skarrow::InstanceFolder());
    if (singleInstance.Claim(QApplication::arguments().mid(1)) ==
        skarrow::SingleInstance::Outcome::kOtherCopyRuns) {
        return 0;
    }
    QObject::connect(&singleInstance, &skarrow::SingleInstance::ArgumentsReceived,
                     &NoteArgumentsForTests);

    // Referencing the cipher library makes the loader insist on it.
    (void)&skarrow::reg::DecryptString;

    skarrow::SettingsStore store;
    skarrow::Program program(store, std::make_unique<skarrow::TcpConnection>(),
                             &skarrow::BuildVolumeKey, {},
                             std::make_unique<skarrow::SecretServiceVault>());
    skarrow::MainWindow& mainWindow = program.Window();
    mainWindow.SetConnectionMaker([] { return std::make_unique<skarrow::TcpConnection>(); });
    mainWindow.SetSingleInstance(&singleInstance);
    QObject::connect(&mainWindow, &skarrow::MainWindow::Closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // A termination signal closes the window as its close box does.
    terminationSignals.OnSignal([&mainWindow] { mainWindow.close(); });
    mainWindow.show();
    QTimer::singleShot(0, &mainWindow, &skarrow::MainWindow::ReportStoreProblem);
    return QApplication::exec();
}
