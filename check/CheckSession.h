#pragma once
// The check session: logs on to the chosen account, counts the messages,
// fetches the header and first body lines of each with TOP and fills the
// message table, leaving the POP3 session open for the message actions.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/AccountSource.h"
#include "check/CheckView.h"
#include "check/MessageTable.h"
#include "check/FilterSettings.h"
#include "check/HeaderScan.h"
#include "check/RememberedRows.h"
#include "check/LogonDelays.h"
#include "check/SeenStore.h"
#include "pop3/Pop3Client.h"

namespace skarrow {

class SpamFilter;

/// How a call of Check ended.
enum class CheckOutcome {
    kCompleted,      // every message listed; the session stays open (also an empty mailbox)
    kNoAccount,      // no account chosen; nothing shown
    kConnectFailed,  // the connection could not be opened or the greeting was refused
    kUnauthorized,   // USER or PASS refused
    kInsecure,       // the connection could not be made secure; nothing was sent after that
    kAbandoned,      // a failure during the check; progress 0, QUIT sent, the status line says why
    kStopped,        // stopped by RequestStop or because another command emptied the table
    kBusy,           // a check or a delete was already running; nothing was done
    kDelayed,        // the server's logon delay has not passed; nothing was sent, the list kept
};

/// Who asked for a check: the user, or the timer. A timed check that the
/// server's logon delay holds back is skipped quietly.
enum class CheckTrigger { kManual, kTimed };

class CheckSession {
public:
    /// Binds the client's ProcessMessages to the view's pump (through the
    /// session, so that it can tell when a command run in the pump empties the
    /// table). The owner binds client.OnQuit to OnSessionClosed.
    CheckSession(Pop3Client& client, MessageTable& table, CheckView& view, AccountSource& accounts,
                 FilterSettings& filter);
    ~CheckSession();
    CheckSession(const CheckSession&) = delete;
    CheckSession& operator=(const CheckSession&) = delete;

    /// Runs one check. Never throws: every failure ends in the outcome it
    /// returns, shown through the view. Refused (kBusy) while a check or a
    /// delete is running.
    CheckOutcome Check(CheckTrigger trigger = CheckTrigger::kManual);

    /// Where the logon delays that servers ask for are remembered (null: not
    /// at all), and the clock they are measured by (seconds since 1970; the
    /// system clock when empty). Before logging on, a check whose account's
    /// server asked for more time than has passed since its last logon sends
    /// nothing: a manual one says how long to wait, a timed one says in the
    /// status line when the next logon may be.
    void SetLogonDelays(LogonDelays* delays, std::function<std::int64_t()> now = {});

    /// End-of-session clean-up, bound to the client's OnQuit: progress 0,
    /// empty preview, rows and stored texts, empty status line. Never throws.
    void OnSessionClosed();

    /// True while Check runs.
    bool Running() const { return running_; }
    /// Asks a running check to stop at its next step (it then ends as if
    /// abandoned: progress 0, status line empty, QUIT); a connection still
    /// being opened ends at once. Does nothing otherwise.
    void RequestStop();
    /// The user's Stop: as RequestStop, and a reply the client waits for is
    /// not waited out (QUIT is written without waiting for its answer).
    void StopNow();

    /// True while a check or a delete runs; the message actions mark their
    /// delete through it so that neither runs inside the other.
    bool Busy() const { return running_ || deleting_; }
    void SetDeleting(bool deleting) { deleting_ = deleting; }

    /// Lets the window process its messages, then notes whether the table was
    /// emptied or a stop requested meanwhile.
    void ProcessMessages(bool now = false);

    /// The connection options every check starts from: the port of an
    /// account that names none (110), extra CA certificates. The account and
    /// the options of the filter settings fill in the rest.
    ConnectOptions& ConnectDefaults() { return connectDefaults_; }

    /// Bound on the stored texts of one check together; past it the check is
    /// abandoned with texts::kTextsTooLarge.
    static constexpr std::size_t kMaxCheckTextBytes = 256u * 1024u * 1024u;
    void SetMaxCheckTextBytes(std::size_t bytes) { maxCheckTextBytes_ = bytes; }

    /// Where the checks remember the messages they fetched (null: nowhere;
    /// every check then fetches everything and every row is new). With a
    /// store, a server that gives unique ids (UIDL) is asked for them, and only
    /// messages not remembered with the current lines count are fetched. The
    /// store must outlive the session or be unset first.
    void SetSeenStore(SeenStore* store);
    SeenStore* Seen() const { return seen_; }

private:
    void Reset();
    CheckOutcome Run(const std::optional<Account>& account);
    LogonDelayKey DelayKey(const Account& account) const;
    std::int64_t Now() const;
    /// kDelayed, said through the view, when the account may not log on yet.
    std::optional<CheckOutcome> Delayed(const Account& account, CheckTrigger trigger);
    void RememberLogon(const Account& account);
    /// A logon refused with LOGIN-DELAY's response code: kDelayed, said as the
    /// wait it asks for (the announced delay; 0 when none was announced).
    static bool IsLoginDelayRefusal(const std::string& text);
    CheckOutcome RefusedTooSoon(const Account& account, int delaySeconds);
    /// Connects to the account's server as it asks; nothing when the session
    /// is open, else the outcome the check ends with (its message shown).
    std::optional<CheckOutcome> Connect(const Account& account, ConnectOptions& options);
    CheckOutcome RefuseInsecure(const SecureConnectionError& refusal);
    void AddRow(int n, const std::string& stored, std::optional<std::string_view> listingLine);
    /// What the scan of a row asks of the session, with the options as they are.
    ScanHooks RowHooks(const CheckOptions& options);
    /// Appends the row made ahead of the check for a remembered message, as
    /// AddRow would make it; false when that row will not do (nothing added).
    bool TakeRememberedRow(RememberedRows::Entry& entry, int n,
                           std::optional<std::string_view> listingLine);
    /// The unique ids of messages 1..listed, when the server gives them and a
    /// store is there to use them; else empty.
    std::vector<std::string> UniqueIds(int listed);
    void SayStoreNotice();
    void CheckInterrupted() const;
    void AfterClientCall(std::uint64_t generationBefore);
    void NoteClientError(const Pop3Result& result);
    /// Notes a failed command's report and ends the check when the command
    /// failed or the session is gone.
    void Expect(const Pop3Result& result);
    std::string FailureText(std::exception_ptr failure) const;
    /// The account and its server, and why, as the second line of a box.
    std::string Where(const std::string& reason) const;
    /// Why a connection could not be opened or was refused at its greeting.
    std::string ConnectReason(const Pop3Result& connected) const;

    Pop3Client& client_;
    MessageTable& table_;
    CheckView& view_;
    AccountSource& accounts_;
    FilterSettings& filter_;
    std::unique_ptr<SpamFilter> spamFilter_;
    SeenStore* seen_ = nullptr;
    // The rows of the remembered messages, made while the check logs on.
    std::unique_ptr<RememberedRows> ahead_;
    ConnectOptions connectDefaults_;
    bool running_ = false;
    bool deleting_ = false;
    bool stopRequested_ = false;
    bool interrupted_ = false;
    std::size_t maxCheckTextBytes_ = kMaxCheckTextBytes;
    // The command the check waits on, and what the client reported when it
    // ended the session during this check (empty: nothing).
    std::string command_;
    std::string clientError_;
    // The account being checked and where its server is, for the boxes.
    std::string accountName_;
    std::string host_;
    int port_ = 0;
    LogonDelays* delays_ = nullptr;
    CheckTrigger trigger_ = CheckTrigger::kManual;
    std::function<std::int64_t()> now_;
};

}  // namespace skarrow
