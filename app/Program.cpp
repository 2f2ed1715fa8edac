#include "Program.h"

#include "AppTexts.h"
#include "DesktopNotifier.h"
#include "TaskbarHint.h"
#include "TrayIcon.h"
#include "check/SqliteSeenStore.h"
#include "ui/ByteText.h"
#include "filter/ui/FilterEntryDialog.h"
#include "filter/ui/SetupFilterDialog.h"
#include "oauth/TokenService.h"
#include "ui/Prompts.h"

#include <QTimer>
#include "settings/PasswordVault.h"
#include "settings/SettingsStore.h"
#include "settings/ui/AccountCommandsUi.h"

namespace skarrow {

QString NotificationSummary(const QByteArray& account) {
    return QString::fromLatin1(texts::kNotificationSummary).arg(FromBytes(account.toStdString()));
}

QString NotificationBody(int fresh, int ticked) {
    return fresh == 1 ? QString::fromLatin1(texts::kNotificationBodyOne).arg(ticked)
                      : QString::fromLatin1(texts::kNotificationBody).arg(fresh).arg(ticked);
}

Program::Program(SettingsStore& store, std::unique_ptr<Connection> connection,
                 MainWindow::VolumeKeySource volumeKey, ProgramPrompts prompts,
                 std::unique_ptr<PasswordVault> vault)
    : filter_(store), vault_(std::move(vault)) {
    // Asks whether to sign in again; kept before the window takes the prompts.
    auto confirm = prompts.main.confirm ? prompts.main.confirm : Prompts::Standard().confirm;
    mainWindow_ = std::make_unique<MainWindow>(store, filter_, std::move(connection), std::move(volumeKey),
                                      nullptr, std::move(prompts.main));
    // The dialogs have no parent window: they open centred on the screen.
    entryDialog_ = std::make_unique<FilterEntryDialog>(filter_);
    // The account editor is made afresh by each account command.
    setupFilter_ = std::make_unique<SetupFilterDialog>(filter_, *entryDialog_, nullptr, std::move(prompts.filter));

    MainWindow* mainWindow = mainWindow_.get();
    accounts_ = std::make_unique<AccountCommandsUi>(
        store, [mainWindow] { return mainWindow->VolumeKey(); }, [mainWindow] { return mainWindow->SelectedAccount(); },
        [mainWindow] { mainWindow->RebuildAccountsList(); }, mainWindow, std::move(prompts.accounts));
    AccountCommandsUi* accounts = accounts_.get();
    mainWindow_->BindAccountCommands([accounts] { accounts->NewAccount(); },
                                [accounts] { accounts->EditAccount(); },
                                [accounts] { accounts->DeleteAccount(); });
    SetupFilterDialog* setupFilter = setupFilter_.get();
    mainWindow_->BindSetupFilter([setupFilter] { setupFilter->ShowModal(); });

    // The desktop: no task-bar entry for the Setup Filter window either, the
    // keyring, the tray icon, and timed checks with their notification.
    KeepOffTaskbar(setupFilter_.get());
    // Every dialog stays with the window that opened it and gives it the
    // focus back.
    KeepDialogsWithTheirWindow(mainWindow_.get());
    mainWindow_->SetPasswordVault(vault_.get());
    // Checks remember what they fetched in the user's cache folder.
    if (const std::string seenPath = SqliteSeenStore::DefaultPath(); !seenPath.empty()) {
        seen_ = std::make_unique<SqliteSeenStore>(seenPath);
        mainWindow_->SetSeenStore(seen_.get());
    }
    accounts_->SetPasswordVault(vault_.get());
    tokens_ = std::make_unique<TokenService>(
        store, [mainWindow] { return mainWindow->VolumeKey(); }, vault_.get());
    mainWindow_->Accounts().SetTokens(tokens_.get());
    accounts_->SetTokenService(tokens_.get());
    // A sign-in the provider no longer accepts: once the check has given up,
    // the user is asked to sign in again, in the account's editor.
    mainWindow_->Accounts().SetSignInNeeded([mainWindow, accounts, confirm](
                                                const Account& account, const std::string& why) {
        const QString question = QString::fromStdString(why) + QStringLiteral("\n\n") +
                                 QString::fromLatin1(texts::kSignInAgainQuestion);
        const AccountRow row{account.name, account.user, account.host};
        QTimer::singleShot(0, mainWindow, [mainWindow, accounts, confirm, question, row] {
            if (confirm(mainWindow, question)) accounts->EditAccount(row);
        });
    });
    tray_ = std::make_unique<TrayIcon>();
    mainWindow_->SetTrayIcon(tray_.get());
    tray_->ShowIfTrayAvailable();
    notifier_ = std::make_unique<DesktopNotifier>();
    TrayIcon* tray = tray_.get();
    notifier_->SetFallback([tray](const QString& summary, const QString& body) {
        return tray->ShowMessage(summary, body);
    });
    DesktopNotifier* notifier = notifier_.get();
    // A notification is about one account: its name's bytes travel as the
    // context (Latin-1 keeps every byte), and activating it shows that account.
    QObject::connect(notifier, &DesktopNotifier::Activated, mainWindow,
                     [mainWindow](const QString& account) {
                         mainWindow->ShowAccount(account.toLatin1().toStdString());
                     });
    QObject::connect(tray, &TrayIcon::MessageClicked, notifier, &DesktopNotifier::FallbackClicked);
    QObject::connect(mainWindow, &MainWindow::TimedCheckFound, notifier,
                     [notifier](const QByteArray& account, int fresh, int ticked) {
                         notifier->Notify(NotificationSummary(account), NotificationBody(fresh, ticked),
                                          QString::fromLatin1(account));
                     });
    // The Setup Filter window has read CheckInterval by now.
    mainWindow_->UpdateCheckTimer();
}

Program::~Program() {
    notifier_.reset();
    if (mainWindow_) mainWindow_->SetTrayIcon(nullptr);
    tray_.reset();
    accounts_.reset();
    setupFilter_.reset();
    entryDialog_.reset();
    mainWindow_.reset();
    seen_.reset();
    tokens_.reset();
}

}  // namespace skarrow
