#pragma once
// The program's long-lived parts, made in start-up order and wired together:
// the Setup Filter model, the main window (whose creation steps run as it is
// made), the Add Spamer dialog, the Setup Filter window (hidden; it reads the
// filter options from the store), the account commands behind the toolbar,
// the tray icon and the notifier of timed checks.
// main() and the window tests make the program the same way.

#include <memory>

#include "MainWindow.h"
#include "filter/SetupFilterModel.h"
#include "ui/Prompts.h"
#include "settings/PasswordVault.h"

namespace skarrow {

class AccountCommandsUi;
class SqliteSeenStore;
class TokenService;
class DesktopNotifier;
class TrayIcon;
class SettingsStore;
class FilterEntryDialog;
class SetupFilterDialog;

/// The notification after a timed check of account found fresh messages,
/// ticked of them as spam: its summary names the account.
QString NotificationSummary(const QByteArray& account);
QString NotificationBody(int fresh, int ticked);

/// The message boxes of every window, so that tests can answer them.
struct ProgramPrompts {
    Prompts main = Prompts::Standard();
    Prompts accounts = Prompts::Standard();
    Prompts filter = Prompts::Standard();
};

class Program {
public:
    /// store must outlive the program. connection: the POP3 client's byte
    /// stream (a TcpConnection in the program). volumeKey: BuildVolumeKey in
    /// the program.
    /// vault: the desktop keyring (a SecretServiceVault in the program; null:
    /// none).
    Program(SettingsStore& store, std::unique_ptr<Connection> connection,
            MainWindow::VolumeKeySource volumeKey, ProgramPrompts prompts = {},
            std::unique_ptr<PasswordVault> vault = nullptr);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    MainWindow& Window() { return *mainWindow_; }
    FilterEntryDialog& EntryDialog() { return *entryDialog_; }
    SetupFilterDialog& SetupFilter() { return *setupFilter_; }
    SetupFilterModel& Filter() { return filter_; }
    AccountCommandsUi& Accounts() { return *accounts_; }
    TrayIcon& Tray() { return *tray_; }
    DesktopNotifier& Notifier() { return *notifier_; }

private:
    SetupFilterModel filter_;
    std::unique_ptr<PasswordVault> vault_;
    std::unique_ptr<SqliteSeenStore> seen_;
    /// The OAuth2 sign-ins, for the check and the account editor.
    std::unique_ptr<TokenService> tokens_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<FilterEntryDialog> entryDialog_;
    std::unique_ptr<SetupFilterDialog> setupFilter_;
    std::unique_ptr<AccountCommandsUi> accounts_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<DesktopNotifier> notifier_;
};

}  // namespace skarrow
