#pragma once
// Client side of one POP3 session (RFC 1939) at a time, driven synchronously
// on the window thread: each operation writes its command in one write and
// waits for the reply while the window keeps processing its messages. When
// the server lists PIPELINING in its capabilities (RFC 2449), the TOP commands
// of a check go out ahead of their replies in a bounded window.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ConnectOptions.h"
#include "Connection.h"
#include "ReplyReader.h"
#include "SecureConnectionError.h"

namespace skarrow {

/// The general error that carries only its message ("Not connected.", ...).
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A reply or setting that should hold a number but does not.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Pop3Client;
using TNotifyEvent = std::function<void(Pop3Client& sender)>;
using TOnError = std::function<void(Pop3Client& sender, int error, const std::string& msg)>;
using TOnDeleteEvent = std::function<void(Pop3Client& sender, std::uint16_t id)>;
using TOnCodeStartEvent =
    std::function<void(Pop3Client& sender, const std::string& fileName, int bytesCount)>;
using TOnCodeProgressEvent = std::function<void(Pop3Client& sender, std::uint16_t percent)>;
using TOnBeforeRetrieve = std::function<void(Pop3Client& sender, std::uint16_t id)>;

class Pop3Client {
public:
    explicit Pop3Client(std::unique_ptr<Connection> connection);
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    std::string ErrorInFormatOfMsg = "Error en el formato del mensaje.";
    std::uint16_t DecodeProgressStep = 10;
    std::uint16_t RetrieveProgressStep = 10;

    // Events; an unbound one is skipped.
    TNotifyEvent OnConnect;
    TNotifyEvent OnQuit;
    TOnError OnError;
    TOnDeleteEvent OnDelete;
    TOnCodeStartEvent OnDecodeStart;
    TOnCodeProgressEvent OnDecodeProgress;
    TNotifyEvent OnDecodeEnd;
    TOnBeforeRetrieve OnBeforeRetrieve;
    TNotifyEvent OnAfterRetrieve;
    TOnCodeProgressEvent OnRetrieveProgress;

    /// Lets the window process its pending messages; called between readiness tests.
    std::function<void()> ProcessMessages;

    // Every wait for the server has a deadline (ConnectOptions::timeout): a server that
    // sends nothing for that long ends the waiting command like a server that
    // closes, with ReplyText "The server did not answer within N seconds.".
    //
    // Every operation below refuses to start, with Exception(kBusy of Pop3Texts.h),
    // while another one waits for its reply (a handler run from
    // ProcessMessages calling in); Quit is then held and sent once the
    // waiting operation has ended. A server that closes the connection ends
    // the operation like a refusal of its command: error report with its code,
    // ReplyText "Connection closed by the server.". Bytes that arrive while no
    // reply is due end the session before the next command is written, with
    // ReplyText pop3texts::kUnasked (see VerifyQuiet).

    /// Opens the connection to options.host and options.port (closing one
    /// still open first, without QUIT), secured as options.security says, and
    /// reads the greeting; the session that follows logs on, pipelines and
    /// waits as the options say. The caller tests Failed(), and
    /// SecurityRefusal() to tell a connection that could not be made secure.
    /// Throws ConvertError when the port is not from 1 to 65535; no
    /// connection is attempted then.
    void Connect(const ConnectOptions& options);
    /// The options of the last Connect.
    const ConnectOptions& Options() const { return options_; }
    /// Why the last Connect could not make its connection secure; null when it
    /// could, or when it failed for another reason.
    const SecureConnectionError* SecurityRefusal() const {
        return securityRefusal_ ? &*securityRefusal_ : nullptr;
    }
    /// True when USER and PASS were both accepted; false after the error report
    /// 2001 when either was refused, or, without sending anything, when the
    /// user name or password holds CR or LF. Throws Exception "Invalid Op. Not connected."
    /// on a closed session.
    bool Login();
    /// Number of new messages (STAT count less LAST, 0 when LAST is not below
    /// the count); sets MsgCount. 0 when STAT is refused (error report 2006)
    /// or LAST is refused (session stays open). Throws ConvertError for a
    /// count that is not a whole number from 0 up, Exception "Not connected."
    /// on a closed session.
    std::uint32_t Stat();
    /// The listing, beginning with the LF after the status line; empty after
    /// the error report 2005 (refused, server gone, or longer than
    /// MaxReplyBytes()). Throws "Not connected.".
    void List(std::string& Text);
    /// Header and first Lines body lines of message MsgNo, as List. Throws "Not connected.".
    void Top(std::uint16_t MsgNo, int Lines, std::string& Text);
    /// Asks the server's capabilities (CAPA, RFC 2449), in the transaction
    /// state. True when the reply lists PIPELINING and the options allow it:
    /// Top then works ahead (see PlanTops). A refused CAPA leaves the session
    /// open and sequential; a server that closes or falls silent ends it with
    /// the error report 2007. Throws "Not connected.".
    bool Capa();
    /// Tells Top that the caller will fetch messages 1..last in order, each
    /// once: with pipelining on, their commands go out ahead of the replies,
    /// at most PipelineCommands() commands and, while PipelineBytes() received
    /// bytes wait unread, no more. Any other command first reads and drops the
    /// replies still due. Does nothing without pipelining.
    void PlanTops(std::uint16_t last);
    /// True when the server has sent nothing that no command asked for, looked
    /// at without waiting; else the session ends at once without QUIT (error
    /// report 2008, ReplyText pop3texts::kUnasked). Every command makes the
    /// same test before it is written; a caller makes it after the last reply
    /// of a run, so that a reply too many is found before anything is deleted.
    /// Throws "Not connected.".
    bool VerifyQuiet();
    /// Marks message MsgNo deleted: MsgCount one less and OnDelete, or the
    /// error report 2003. Throws "Not connected.".
    void Dele(std::uint16_t MsgNo);
    /// Ends the session with QUIT (error report 2002 when refused, which closes
    /// all the same); does nothing when not connected. A socket failure while
    /// writing passes to the caller as SocketError and leaves the session as it was.
    void Quit();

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

    /// True after a Capa that turned pipelining on, until the session ends.
    bool Pipelining() const { return pipelining_; }

    bool Connected() const { return connected_; }
    bool Failed() const { return failed_; }
    /// True when the last reply awaited did not come within Timeout().
    bool TimedOut() const { return timedOut_; }
    std::uint32_t MsgCount() const { return msgCount_; }
    const std::string& ReplyStatus() const { return replyStatus_; }
    const std::string& ReplyText() const { return replyText_; }
    /// True when the last command failed because its reply could not be read: the
    /// server closed, fell silent, sent past a bound or sent what nobody asked for.
    bool ConnectionLost() const { return lost_; }
    /// True while the connection is open and the server has not been seen to close it.
    bool ConnectionOpen() const { return connection_->IsOpen(); }

private:
    // Implementation is the pop3 library's own; these are the run-time states.
    std::unique_ptr<Connection> connection_;
    ConnectOptions options_;
    bool connected_ = false;
    bool failed_ = false;
    std::uint32_t msgCount_ = 0;
    std::string replyStatus_;
    std::string replyText_;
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
    bool pipelining_ = false;
    std::size_t windowCommands_ = kDefaultPipelineCommands;
    std::size_t windowBytes_ = kDefaultPipelineBytes;
    // The TOP commands sent ahead whose replies are still due, oldest first,
    // and the next message of the planned run to send.
    std::deque<std::uint16_t> inFlight_;
    std::uint32_t nextAhead_ = 0;
    std::uint32_t plannedLast_ = 0;
    int aheadLines_ = 0;

    class BusyScope;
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
    bool TakeLine(std::string_view& line, std::size_t budget);
    void ReadReply();
    void ReadSingleLine();
    bool ReplyEnded();
    void SetReply(std::string_view line);
    void LoseConnection(const std::string& why);
    bool CollectText(std::string& text);
    bool DrainInFlight();
    bool SendAhead(int lines);
    void ForgetSession();
    std::string MultiLineCommand(const std::string& command);
    void QuitNow();
};

}  // namespace skarrow
