#pragma once
// Client side of one POP3 session (RFC 1939) at a time, driven synchronously
// on the window thread: each operation writes its command in one write and
// waits for the reply while the window keeps processing its messages. When
// the server lists PIPELINING in its capabilities (RFC 2449), the TOP commands
// of a check go out ahead of their replies in a bounded window, many in one
// write; without it, each goes out the moment the reply before it is whole.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Capabilities.h"
#include "ConnectOptions.h"
#include "Connection.h"
#include "Pop3Result.h"
#include "ReplyReader.h"
#include "SecureConnectionError.h"

namespace skarrow {

class Pop3Client;
using TNotifyEvent = std::function<void(Pop3Client& sender)>;
using TOnDeleteEvent = std::function<void(Pop3Client& sender, std::uint16_t id)>;

class Pop3Client {
public:
    explicit Pop3Client(std::unique_ptr<Connection> connection);
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    // Events; an unbound one is skipped.
    TNotifyEvent OnConnect;
    /// Whenever the connection is closed through the client: after an
    /// accepted QUIT, when a command ends the session, and when opening fails.
    TNotifyEvent OnQuit;
    TOnDeleteEvent OnDelete;

    /// Lets the window process its pending messages; called between readiness
    /// tests, and about as often while a long reply keeps arriving. Also while
    /// Connect opens the connection (name lookup, connect, securing it; see
    /// Connection::OnOpenTurn), unless SetTurnsWhileOpening(false): it must
    /// then let Qt process its events.
    std::function<void()> ProcessMessages;
    /// Whether ProcessMessages also runs while the connection is opened (by
    /// default it does). Off, the open blocks in each of its waits, as a tool
    /// with nothing to paint wants.
    void SetTurnsWhileOpening(bool on) { turnsWhileOpening_ = on; }

    // Every command returns how it ended as a Pop3Result. A command that
    // ends the session (a refusal, a server that closes or falls silent, a
    // reply past its bound, bytes nobody asked for) closes the connection and
    // fires OnQuit before it returns; its result carries the error report's
    // code. Every wait for the server has a deadline (ConnectOptions::timeout).
    //
    // Every command is refused (kBusy, nothing sent) while another one waits
    // for its reply (a handler run from ProcessMessages calling in); Quit is
    // then held and sent once the waiting command has ended. Bytes that arrive
    // while no reply is due end the session before the next command is
    // written (kUnasked, see VerifyQuiet).

    /// Opens the connection to options.host and options.port (closing one
    /// still open first, without QUIT), secured as options.security says,
    /// reads the greeting and asks the server's capabilities (CAPA; a refusal
    /// leaves them empty). Fails with kConnectFailed when the connection cannot
    /// be opened, kInsecure when it cannot be made secure (see
    /// SecurityRefusal), kRefused (2000) for a refused greeting, and
    /// kBadNumber, without trying, for a port outside 1..65535.
    Pop3Result Connect(const ConnectOptions& options);
    /// The options of the last Connect.
    const ConnectOptions& Options() const { return options_; }
    /// Why the last Connect could not make its connection secure; null when it
    /// could, or when it failed for another reason.
    const SecureConnectionError* SecurityRefusal() const {
        return securityRefusal_ ? &*securityRefusal_ : nullptr;
    }
    /// What the server listed in its CAPA reply after the greeting (after
    /// STLS, on a secured connection: the capabilities of the secure session);
    /// empty when it refused CAPA. Cleared when the session ends.
    const Capabilities& ServerCapabilities() const { return capabilities_; }
    /// Logs on with the options' method (automatic: ChooseLogonMethod over
    /// what the server offers). Code 2001 when the server refuses (PASS is not
    /// sent after a refused USER; a refused token's error challenge is
    /// answered first), kLineBreak (2001, nothing sent) when the user name or
    /// password holds CR or LF, kNotOffered (session left open, nothing sent)
    /// for a fixed method the server does not offer, kServerNotProven (2001)
    /// for a SCRAM server whose signature is wrong, kNotConnected with
    /// "Invalid Op. Not connected."
    Pop3Result Login();
    /// The method the last Login used or tried; kAuto before any.
    LogonMethod LogonUsed() const { return logonUsed_; }
    /// STAT and LAST: MsgCount() the messages, NewCount() those above LAST (0
    /// when LAST is not below the count, or refused: the session then stays
    /// open and the result is Ok). 2006 when STAT is refused; kBadNumber, the
    /// session left open, for a count that is not a whole number from 0 up.
    Pop3Result Stat();
    /// The listing, beginning with the LF after the status line; empty after
    /// the error report 2005 (refused, server gone, or longer than
    /// MaxReplyBytes()).
    Pop3Result List(std::string& Text);
    /// The unique-id listing (UIDL), as List. A server that refuses UIDL
    /// keeps no ids: the result is then Ok with an empty Text, and the
    /// session stays open.
    Pop3Result Uidl(std::string& Text);
    /// Header and first Lines body lines of message MsgNo, as List.
    Pop3Result Top(std::uint16_t MsgNo, int Lines, std::string& Text);
    /// True after a Connect whose server lists PIPELINING, when the options
    /// allow it: Top then works ahead (see PlanTops).
    bool Pipelining() const { return pipelining_; }
    /// Tells Top that the caller will fetch messages 1..last in order, each
    /// once: with pipelining on, their commands go out ahead of the replies,
    /// at most PipelineCommands() commands and, while PipelineBytes() received
    /// bytes wait unread, no more; the window is filled in one write whenever
    /// half of it has been answered. Without pipelining one command is out at
    /// a time all the same, but the next planned TOP is written as soon as
    /// the reply before it has been taken whole, before Top returns (with the
    /// lines count of that Top; a Top with another count asks again). Any
    /// other command first reads and drops the replies still due.
    void PlanTops(std::uint16_t last);
    /// As PlanTops(last) for the messages `numbers`, fetched in that order.
    void PlanTops(std::vector<std::uint16_t> numbers);
    /// No more TOP of the plan goes out (the caller is stopping); those
    /// already written are still read in turn. May be called from a handler
    /// run during a wait.
    void CancelPlan();
    /// Ok when the server has sent nothing that no command asked for, looked
    /// at without waiting; else the session ends at once without QUIT
    /// (kUnasked, 2008). Every command makes the same test before it is
    /// written; a caller makes it after the last reply of a run, so that a
    /// reply too many is found before anything is deleted.
    Pop3Result VerifyQuiet();
    /// Marks message MsgNo deleted: MsgCount one less and OnDelete, or the
    /// error report 2003.
    Pop3Result Dele(std::uint16_t MsgNo);
    /// Unmarks every message marked deleted in this session (RSET): MsgCount
    /// back to what Stat counted, or the error report 2004, which ends the
    /// session without QUIT (so the server still removes nothing).
    Pop3Result Rset();
    /// Ends the session with QUIT (2002 when refused, which closes all the
    /// same); Ok and nothing sent when not connected. kSocketFailed when the
    /// socket fails while writing: the session is then left as it was.
    Pop3Result Quit();

    /// Gives up the wait for the reply now awaited (called from a handler run
    /// by ProcessMessages): QUIT is written without waiting for its reply, the
    /// command ends with kStopped and the connection is closed. While Connect
    /// opens the connection, the open ends at once instead (nothing sent; the
    /// result as for a Stop during the greeting). Nothing happens when no
    /// command runs.
    void Stop() { stopRequested_ = busy_; }
    /// As Stop while Connect opens the connection (nothing has been asked of
    /// the server yet); nothing otherwise: a reply already awaited is read.
    void StopOpening() {
        if (opening_) stopRequested_ = true;
    }

    /// Largest multi-line reply accepted, in bytes; a longer one is refused with
    /// code 2005 so that a server sending without end cannot eat all memory.
    void SetMaxReplyBytes(std::size_t bytes) { maxReplyBytes_ = bytes; }
    std::size_t MaxReplyBytes() const { return maxReplyBytes_; }

    static constexpr std::size_t kDefaultMaxReplyBytes = 64u * 1024u * 1024u;

    /// How long the server may send nothing while a reply is awaited (the
    /// options' timeout, at least one millisecond).
    std::chrono::milliseconds Timeout() const { return timeout_; }
    static constexpr std::chrono::milliseconds kDefaultTimeout{60000};

    /// The bounds of the window of TOP commands in flight.
    void SetPipelineWindow(std::size_t commands, std::size_t bytes);
    std::size_t PipelineCommands() const { return windowCommands_; }
    std::size_t PipelineBytes() const { return windowBytes_; }
    static constexpr std::size_t kDefaultPipelineCommands = 1024;
    static constexpr std::size_t kDefaultPipelineBytes = 1024u * 1024u;
    /// Most bytes the connection may receive ahead of the client's reads. The
    /// window of commands in flight counts them with the bytes the client
    /// holds unread, so what the server sends while commands go out is bounded.
    static constexpr std::size_t kReadBufferBytes = 1024u * 1024u;


    bool Connected() const { return connected_; }
    /// True after a command that failed, and after a refused LAST, until the
    /// next reply is read.
    bool Failed() const { return failed_; }
    /// The messages in the mailbox, as the last Stat counted them, less those
    /// deleted since.
    std::uint32_t MsgCount() const { return msgCount_; }
    /// The messages the last Stat found new.
    std::uint32_t NewCount() const { return newCount_; }
    /// The text of the last reply after its status ("+OK ", "-ERR "), trimmed.
    const std::string& ReplyText() const { return replyText_; }
    /// The text of the server's greeting after its status, trimmed (APOP's
    /// timestamp is in it).
    const std::string& Greeting() const { return greeting_; }
    /// True while the connection is open and the server has not been seen to close it.
    bool ConnectionOpen() const { return connection_->IsOpen(); }

private:
    // Implementation is the pop3 library's own; these are the run-time states.
    std::unique_ptr<Connection> connection_;
    ConnectOptions options_;
    bool connected_ = false;
    bool failed_ = false;
    std::uint32_t msgCount_ = 0;
    std::uint32_t newCount_ = 0;
    std::uint32_t statCount_ = 0;  // what the last Stat counted
    bool stopRequested_ = false;
    bool turnsWhileOpening_ = true;
    // True while Connect waits for the connection to open.
    bool opening_ = false;
    std::string replyStatus_;
    Capabilities capabilities_;
    std::string greeting_;
    // How the running command ends so far; what it returns.
    Pop3Result result_;
    // The kind of failure the last read or write found (kNone when the reply came).
    Pop3Error failure_ = Pop3Error::kNone;
    std::string replyText_;
    // The last status line as received, line end removed: a SASL challenge.
    std::string replyLine_;
    LogonMethod logonUsed_ = LogonMethod::kAuto;
    std::optional<SecureConnectionError> securityRefusal_;

    std::size_t maxReplyBytes_ = kDefaultMaxReplyBytes;
    // True while an operation runs; a handler that calls in during a wait is
    // refused, and its Quit is held until the running operation has ended.
    bool busy_ = false;
    bool quitPending_ = false;
    // Set by the disconnect notification, so that each close fires OnQuit once.
    bool closeNotified_ = false;
    // Set by a read or write that found the server gone or silent, or a
    // reply that passed its bound: the reply could not be read.
    bool lost_ = false;

    ReplyReader reader_;
    bool statusCrLf_ = false;
    bool timedOut_ = false;  // the last status line ended with CR LF
    std::chrono::milliseconds timeout_ = kDefaultTimeout;
    // When the client last let the window process its messages; zero on a
    // new connection until its first bytes come.
    std::chrono::steady_clock::time_point pumpedAt_;
    bool pipelining_ = false;
    std::size_t windowCommands_ = kDefaultPipelineCommands;
    std::size_t windowBytes_ = kDefaultPipelineBytes;
    // The TOP commands sent ahead whose replies are still due, oldest first,
    // the planned run, and the place in it of the next message to send.
    std::deque<std::uint16_t> inFlight_;
    std::vector<std::uint16_t> planned_;
    std::size_t nextAhead_ = 0;
    int aheadLines_ = 0;

    class BusyScope;
    std::optional<Pop3Result> Refusal(const char* notConnected) const;
    template <typename Body>
    Pop3Result Guarded(Body&& body);
    void Open(const ConnectOptions& options);
    void ReadCapabilities();
    // The logon methods (Logon.cpp), one each; each ends as Login says.
    void LogonUserPass();
    void LogonApop();
    void LogonSasl(LogonMethod method);
    void LogonBearer(LogonMethod method);
    bool LogonStep(const std::string& line);
    bool Continued() const;
    void TopBody(std::uint16_t MsgNo, int Lines, std::string& Text);
    void SequentialTop(std::uint16_t MsgNo, int Lines, std::string& Text);
    void SendNextPlanned(int lines);
    void EnterOperation();
    void LeaveOperation();
    void RunPendingQuit();
    void HandleDisconnected();
    void CloseConnection();
    void ReportError(int code);
    bool SendCommand(const std::string& command);
    bool FoundUnasked();
    bool WriteCommand(const std::string& command);
    bool ReceiveMore();
    void PumpWhileReceiving();
    bool StopIfAsked();
    bool TakeLine(std::string_view& line, std::size_t budget);
    void ReadReply();
    void ReadSingleLine();
    bool ReplyEnded();
    void SetReply(std::string_view line);
    void LoseConnection(Pop3Error kind, const std::string& why);
    bool CollectText(std::string& text);
    bool DrainInFlight();
    bool SendAhead(int lines);
    void ForgetSession();
    void ForgetPlan();
    std::string MultiLineCommand(const std::string& command);
    // The text of the multi-line reply whose status line was just read, or
    // the error report 2005 (Text empty).
    bool TakeReplyText(std::string& text);
    Pop3Result QuitNow();
};

}  // namespace skarrow
