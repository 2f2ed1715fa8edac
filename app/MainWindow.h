#pragma once
// The main window: the toolbar, the accounts list, the message list, the
// preview pane, the progress bar and the status line. It is a view of one
// mailbox conversation (check/MailboxConversation.h), which it keeps for the
// life of the window: each handler, the tray's and the timer's included, reads
// the controls and calls the conversation, which shows everything through the
// window (CheckView). The chosen account is the ticked row's name, which the
// settings store reads whole (StoredAccounts). Every command of the toolbar
// has its key, which the window sees before its controls do; buttons that
// could not act are greyed. Accounts on the timer other than the shown one are
// checked in conversations of their own (BackgroundCheck), one after another,
// and only counted in the accounts list. A command of the user that would run
// inside such a check (one on the listed session, or a dialog) asks it to stop
// and runs once it has returned, never within it.

#include <QElapsedTimer>
#include <QMainWindow>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CheckProgressBar.h"
#include "check/CheckView.h"
#include "check/MailboxConversation.h"
#include "NewMessages.h"
#include "StartupSteps.h"
#include "settings/StartupSettings.h"
#include "settings/StoredAccounts.h"
#include "ui/Prompts.h"

class QKeyEvent;
class QAction;
class QLabel;
class QTreeWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

namespace skarrow {

class AccountListView;
class BackgroundCheck;
class TimedChecks;
class MessageListModel;
class MessageListView;
class SetupFilterModel;
class SettingsStore;
class SingleInstance;
class TrayIcon;
class PasswordVault;

/// Asks whether to trust the certificate of a refused secure connection; true
/// when the user trusts it. By default the CertificateTrustBox.
using CertificatePrompt = std::function<bool(QWidget* parent, const SecureConnectionError& refusal)>;

class MainWindow : public QMainWindow, public CheckView {
    Q_OBJECT

public:
    /// The volume key, built anew at every run of RunStartupSteps.
    using VolumeKeySource = StartupSteps::VolumeKeySource;

    /// store and filter must outlive the window; connection is the POP3 client's
    /// byte stream. Builds every control, then runs RunStartupSteps.
    MainWindow(SettingsStore& store, SetupFilterModel& filter, std::unique_ptr<Connection> connection,
           VolumeKeySource volumeKey, QWidget* parent = nullptr,
           Prompts prompts = Prompts::Standard());
    ~MainWindow() override;

    /// The creation steps: the windowless StartupSteps (volume key, Options,
    /// WorkDir, the accounts), then the no-task-bar hint, the accounts list
    /// filled and the SelAccount row ticked. A failing step ends the rest
    /// silently.
    void RunStartupSteps();
    /// When the settings store cannot be used (RunStartupSteps found it so):
    /// shows its path and what is wrong in an error box. main() calls it once
    /// the window is shown.
    void ReportStoreProblem();
    /// What is wrong with the settings store, or empty.
    const std::string& StoreProblem() const { return startup_.StoreProblem(); }
    /// Empties the accounts list and runs RunStartupSteps again (after an account
    /// command). The single-instance guard does not run again.
    void RebuildAccountsList();

    /// The name of the last ticked row of the accounts list; nothing when no
    /// row is ticked.
    std::optional<std::string> ChosenAccountName() const;
    /// Where the conversation gets the chosen account: the store reads the
    /// ticked row's account, with its deciphered password, port, security and
    /// trusted certificate.
    StoredAccounts& Accounts() { return accounts_; }

    /// The selected row of the accounts list (for Edit and Delete Account).
    std::optional<AccountRow> SelectedAccount() const;
    /// The selected row of the message list, or -1.
    int SelectedMessageRow() const;

    const std::string& VolumeKey() const { return startup_.VolumeKey(); }
    const std::string& WorkDir() const { return startup_.WorkDir(); }

    /// What "New Account", "Edit Account", "Delete Account" and "Setup Filter" run.
    void BindAccountCommands(std::function<void()> newAccount, std::function<void()> editAccount,
                             std::function<void()> deleteAccount);
    void BindSetupFilter(std::function<void()> setupFilter);
    /// The guard of this process, brought forward when another copy starts.
    void SetSingleInstance(SingleInstance* instance);
    /// What "Exit" runs; by default it ends the process at once with exit code 0.
    void SetExitAction(std::function<void()> exitAction) { exitAction_ = std::move(exitAction); }
    /// What F1 runs; by default it opens the manual page (or the README).
    void SetHelpAction(std::function<void()> helpAction) { helpAction_ = std::move(helpAction); }
    void SetPrompts(Prompts prompts) { prompts_ = std::move(prompts); }
    void SetCertificatePrompt(CertificatePrompt prompt) { certificatePrompt_ = std::move(prompt); }
    /// Where passwords kept in the desktop keyring are read from (null: none).
    /// A password the keyring cannot give is asked for in a PasswordBox,
    /// except during a timed check (nobody may be looking).
    void SetPasswordVault(PasswordVault* vault);
    /// Makes the byte stream of each account checked in the background (a
    /// TcpConnection in the program); without it only the chosen account is
    /// checked by the timer.
    using ConnectionMaker = std::function<std::unique_ptr<Connection>()>;
    void SetConnectionMaker(ConnectionMaker maker);
    /// Where every check of this window remembers what it fetched (null:
    /// nowhere); it must outlive the window or be unset first.
    void SetSeenStore(SeenStore* store);

    // --- The tray and timed checks ------------------------------------------

    /// The tray icon whose menu and clicks drive this window (may be null).
    void SetTrayIcon(TrayIcon* tray);
    /// Starts, changes or stops the timers of timed checks: the chosen
    /// account's after the "Check every N minutes" option (CheckInterval; 0
    /// stops it) or its own interval, and one for every other account on the
    /// timer ("Check on the timer"), with its own interval or the common one.
    void UpdateCheckTimer();
    /// The length of one minute of the timer; tests make it short.
    void SetTimerMinute(std::chrono::milliseconds minute);
    QTimer* CheckTimer() const;
    /// The timer of an account checked in the background; null when it has none.
    QTimer* AccountTimer(const std::string& name) const;
    /// What the timer runs: the same check of the ticked account as "Check
    /// Mail", started only when no check, delete or dialog is running and no
    /// command of the user waits. It never deletes, and shows no message box:
    /// its problems go to the status line and the tray tip. When the user has ticked or unticked a row of
    /// the chosen account's list since it was checked, the list stays and the
    /// account is checked in the background instead. Returns false when it
    /// did not start.
    bool RunTimedCheck();
    /// What an account's timer runs: a check of the account called name in a
    /// conversation of its own, with QUIT at its end, that leaves the message
    /// list alone and counts the account's new messages in the accounts list.
    /// Started only when no check, delete or dialog is running and no command
    /// of the user waits; false when it did not start. A command the user
    /// gives meanwhile stops it and runs once it has returned.
    bool RunBackgroundCheck(const std::string& name);
    /// Shows the window with the account called name chosen (a notification
    /// about it was activated).
    void ShowAccount(const std::string& name);
    /// The new messages of the account called name at its last check.
    int NewCount(const std::string& name) const { return news_.NewCount(name); }
    /// The accounts list's column of new messages.
    static constexpr int kNewColumn = 3;
    /// Shows the window from the tray or a notification (BringProgramForward).
    void ShowFromTray();

    // CheckView
    void SetStatusText(const std::string& text) override;
    void SetProgressMax(int maximum) override;
    void SetProgress(int position) override;
    void ShowProgressBusy(bool busy);
    void ShowError(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    TrustAnswer AskTrustCertificate(const SecureConnectionError& refusal) override;
    void ShowNotice(const std::string& text) override;
    void ClearPreview() override;
    void AddPreviewLines(const std::vector<std::string>& lines) override;
    /// Paints and handles input, but at most once every few milliseconds: the
    /// engine calls it after every line, far more often than a screen changes.
    void ProcessMessages() override;
    void ProcessMessagesNow() override;

    // The parts, for tests and the program's wiring.
    MailboxConversation& Conversation() { return *conversation_; }
    MessageTable& Table() { return conversation_->Table(); }
    Pop3Client& Pop3() { return conversation_->Client(); }
    CheckSession& Session() { return conversation_->Session(); }
    MessageListModel& Model() { return *model_; }
    QToolButton* CheckMailButton() const { return checkMailButton_; }
    QToolButton* DeleteMessagesButton() const { return deleteMessagesButton_; }
    QToolButton* NewAccountButton() const { return newAccountButton_; }
    QToolButton* EditAccountButton() const { return editAccountButton_; }
    QToolButton* DeleteAccountButton() const { return deleteAccountButton_; }
    QToolButton* SetupFilterButton() const { return setupFilterButton_; }
    QToolButton* ExitButton() const { return exitButton_; }
    QPushButton* ShowHeadersButton() const { return showHeadersButton_; }
    /// The status bar's "Undo" (shown while deletions can be taken back) and
    /// "Stop" (shown while a check runs).
    QPushButton* UndoButton() const { return undoButton_; }
    QPushButton* StopButton() const { return stopButton_; }
    AccountListView* AccountList() const { return accountList_; }
    MessageListView* MessageList() const { return messageList_; }
    QPlainTextEdit* PreviewPane() const { return previewPane_; }
    CheckProgressBar* Progress() const { return progress_; }
    /// The status line's text panel and the narrow empty panel beside it.
    QLabel* StatusLine() const { return statusLine_; }
    QLabel* SparePanel() const { return sparePanel_; }
    /// "Score" in the message list header's context menu: shows or hides the
    /// Score column, and the store remembers it.
    QAction* ScoreColumnAction() const { return scoreColumnAction_; }
    /// The outcome of the last check run by "Check Mail".
    std::optional<CheckOutcome> LastCheckOutcome() const { return lastOutcome_; }
    /// True when the screen was too small for the designed size and the
    /// window was fitted inside it (and may be resized).
    bool FittedToScreen() const { return fitted_; }

signals:
    /// The window has closed (after QUIT): the program ends.
    void Closed();
    /// A timed check of account (its name's bytes) found fresh messages not
    /// announced before, ticked of them as spam.
    void TimedCheckFound(const QByteArray& account, int fresh, int ticked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void CheckMailClicked();
    void DeleteMessagesClicked();
    void UndoClicked();
    void StopClicked();
    void ShowHeadersClicked();
    void NewAccountClicked();
    void EditAccountClicked();
    void DeleteAccountClicked();
    void ExitClicked();
    void SetupFilterClicked();
    void AccountPressed(const QPoint& pos);
    void PickAccountRow(QTreeWidgetItem* item);
    void MessageTickPressed(int row);
    void MessagePressed();
    void ScoreColumnToggled(bool shown);
    void TrayToggled();
    void TrayCheckMail();

private:
    /// The check behind "Check Mail" and the timer: lists disabled meanwhile.
    void RunCheck();
    void BuildControls();
    QToolButton* AddToolButton(QToolBar* bar, const char* caption, const char* tip, int picture,
                               const char* keys = nullptr);
    /// The silver face under a light desktop palette, with its own text
    /// colours; the desktop's palette whole under a dark one.
    bool KeepsOwnBackground() const;
    void ApplyColours();
    /// The designed size where the screen's available area holds it; else a
    /// resizable window inside that area.
    void FitToScreen();
    /// Greys the buttons that could not act now.
    void UpdateCommands();
    /// The toolbar button whose command a key runs, or null.
    QToolButton* CommandForKey(const QKeyEvent& event) const;
    void ApplyTaskbarHint();
    void FillAccountsList(const StartupSettings& settings);
    /// Handles a key meant for a control of this window; true when it is used up.
    bool HandleWindowKey(QObject* receiver, const QKeyEvent& event);
    void OnActivated();
    void OnClosing();
    void OnMinimiseRequested();
    /// A close that came while a check or delete ran happens once it ends.
    void CloseIfPending();
    /// Shows "Undo" while the conversation has deletions to take back.
    void UpdateUndoButton();
    /// Ticked rows that lie outside the message list's view.
    int TickedOutOfView() const;
    /// Says in the status bar why the picked row is ticked, or its score.
    void ShowWhyTicked(int row);
    QTreeWidgetItem* AccountItem(const std::string& name) const;
    /// Shows the account's new messages in its row of the accounts list.
    void ShowNewCount(const std::string& name);
    /// The tray tip: the last status or problem, then the accounts with new mail.
    void UpdateTrayTip();
    bool TimedChecksBlocked() const;

    /// The commands of the user that wait for a check in the background: each
    /// works on the listed session or holds the window in a dialog.
    enum class WaitingCommand {
        kCheckMail,
        kDeleteMessages,
        kUndo,
        kNewAccount,
        kEditAccount,
        kDeleteAccount,
        kSetupFilter,
    };
    /// True when command has to wait for a check in the background: it is
    /// queued (once), the check is asked to stop at its next step and the
    /// status line says so.
    bool WaitsForBackground(WaitingCommand command);
    /// Runs the queued commands in order, after the check in the background
    /// has returned (posted, so never from within its wait).
    void RunWaitingCommands();
    /// Takes the status line and the progress bar back from telling of the wait.
    void EndWaitingStatus();
    /// Shows the Score column as the store last remembered it.
    void ReadScoreColumn();
    void ShowScoreColumn(bool shown);

    SettingsStore& store_;
    SetupFilterModel& filter_;
    StartupSteps startup_;
    Prompts prompts_;
    CertificatePrompt certificatePrompt_;

    StoredAccounts accounts_;
    std::unique_ptr<MailboxConversation> conversation_;
    MessageListModel* model_ = nullptr;
    SingleInstance* singleInstance_ = nullptr;

    std::optional<CheckOutcome> lastOutcome_;
    TrayIcon* tray_ = nullptr;
    TimedChecks* timers_ = nullptr;
    bool timedCheck_ = false;
    /// The last problem a timed check met, shown in the tray tip.
    QString timedProblem_;
    /// The first line of the tray tip.
    QString trayHead_;

    PasswordVault* vault_ = nullptr;
    SeenStore* seen_ = nullptr;
    ConnectionMaker connectionMaker_;
    NewMessages news_;
    /// What the last check of the message list found new.
    NewMessages::Found listedFound_;
    /// The account whose rows the message list shows, and whether the user
    /// ticked or unticked one of them since.
    std::optional<std::string> listedAccount_;
    bool listTouched_ = false;
    std::map<std::string, std::unique_ptr<BackgroundCheck>> background_;
    BackgroundCheck* runningBackground_ = nullptr;
    std::string runningBackgroundName_;
    std::vector<WaitingCommand> waiting_;
    /// True while RunWaitingCommands runs one of them.
    bool runningWaiting_ = false;
    /// What the status line said before it told of the wait.
    std::optional<QString> statusBeforeWaiting_;
    bool closePending_ = false;
    int previewLines_ = 0;
    QElapsedTimer pumpClock_;

    std::function<void()> newAccount_;
    std::function<void()> editAccount_;
    std::function<void()> deleteAccount_;
    std::function<void()> setupFilter_;
    std::function<void()> exitAction_;
    std::function<void()> helpAction_;
    bool fitted_ = false;
    /// The Subject column's width with the Score column hidden.
    int subjectWidth_ = 190;
    bool screenWatched_ = false;
    QToolBar* toolbar_ = nullptr;
    QTimer* commandsTimer_ = nullptr;

    QToolButton* checkMailButton_ = nullptr;
    QToolButton* deleteMessagesButton_ = nullptr;
    QToolButton* newAccountButton_ = nullptr;
    QToolButton* editAccountButton_ = nullptr;
    QToolButton* deleteAccountButton_ = nullptr;
    QToolButton* setupFilterButton_ = nullptr;
    QToolButton* exitButton_ = nullptr;
    QPushButton* showHeadersButton_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    AccountListView* accountList_ = nullptr;
    MessageListView* messageList_ = nullptr;
    QPlainTextEdit* previewPane_ = nullptr;
    CheckProgressBar* progress_ = nullptr;
    // The bar runs as "busy" while a check waits for its first message; the
    // maximum the check set waits here meanwhile.
    bool progressBusy_ = false;
    int progressMax_ = 100;
    QLabel* statusLine_ = nullptr;
    QLabel* sparePanel_ = nullptr;
    QAction* scoreColumnAction_ = nullptr;
};

}  // namespace skarrow
