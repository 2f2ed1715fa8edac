// The POP3 conversation (RFC 1939) as this program speaks it: every command is
// its line ended by CR LF, never split over writes (TOP commands sent ahead
// share one). Received bytes wait in a ReplyReader
// and replies are taken from it as lines: a single-line reply is one line up
// to its LF; a multi-line reply (LIST, TOP, CAPA) is collected after its
// status line up to the line "." that follows a CR LF, and handed back from
// the LF that ends the status line, byte-stuffed dots and all. Bytes after a
// reply stay for the next one. (An earlier form took a single-line reply as
// whatever one read returned, which misread a status line split over two
// reads and could not work with commands in flight.)

#include "Pop3Client.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "Pop3Texts.h"

namespace skarrow {

namespace {

// A wait for the server lets the window process its messages at least this
// often, so that the window keeps painting while the server thinks (a logon,
// a mailbox opened for STAT) however many such waits follow one another.
constexpr int kReadyTestMs = 15;
constexpr int kWriteWaitMs = 100;
// Bytes taken from the connection at a time: many TOP replies in one read
// when commands went out ahead. Replies are taken as lines, so the size of a
// read decides nothing but the number of reads.
constexpr std::size_t kMaxRead = 65536;
constexpr char kCrLf[] = "\r\n";

using namespace pop3codes;

// The kind of a lost connection whose sentence a connection gave (a greeting
// that never came).
Pop3Error LostKind(const GreetingMissingError& missing) {
    if (missing.TimedOut()) return Pop3Error::kTimedOut;
    if (std::string_view(missing.what()) == pop3texts::kReplyTooLong)
        return Pop3Error::kReplyTooLong;
    return Pop3Error::kClosed;
}

using Clock = std::chrono::steady_clock;

bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string Trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsTrimmed(s[b])) ++b;
    while (e > b && IsTrimmed(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

bool EndsWithCrLf(std::string_view line) {
    return line.size() >= 2 && line[line.size() - 2] == '\r';
}

std::string Format(const char* pattern, const std::string& value) {
    std::string out = pattern;
    out.replace(out.find("%s"), 2, value);
    return out;
}

// A whole-text decimal conversion: leading blanks and one sign allowed,
// nothing after the digits. Empty when the text is no integer or out of range.
bool ParseInteger(const std::string& text, long long& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<int>::max()) return false;
    }
    value = negative ? -v : v;
    return true;
}

// A count of messages: a whole-text integer from 0 up.
std::optional<std::uint32_t> ToCount(const std::string& text) {
    long long v = 0;
    if (!ParseInteger(text, v) || v < 0) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

Pop3Result NotANumber(const std::string& text) {
    return {Pop3Error::kBadNumber, 0, Format(pop3texts::kNotANumber, text)};
}

// Four dot-separated parts, each an integer from 1 to 254: such a host is used
// as an address without a name lookup.
bool IsNumericAddress(const std::string& host) {
    std::size_t start = 0;
    int parts = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string part =
            host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        long long v = 0;
        if (!ParseInteger(part, v) || v < 1 || v > 254) return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

std::string TopCommand(std::uint16_t msgNo, int lines) {
    return "TOP " + std::to_string(msgNo) + " " + std::to_string(lines) + kCrLf;
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// Sets a flag for as long as it lives, however the scope is left.
class OpeningScope {
public:
    explicit OpeningScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~OpeningScope() { flag_ = false; }
    OpeningScope(const OpeningScope&) = delete;
    OpeningScope& operator=(const OpeningScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

// Marks the client busy for the length of one operation and runs a Quit that a
// handler asked for meanwhile once the operation has ended.
class Pop3Client::BusyScope {
public:
    explicit BusyScope(Pop3Client& client) : client_(client) { client_.EnterOperation(); }
    ~BusyScope() { client_.LeaveOperation(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    Pop3Client& client_;
};

// Runs the body of a command and hands back how it ended. A socket that fails
// while a command is written ends only that command: the session is left as
// it was, and the socket's reason is the result.
template <typename Body>
Pop3Result Pop3Client::Guarded(Body&& body) {
    try {
        body();
    } catch (const SocketError& e) {
        result_ = {Pop3Error::kSocketFailed, 0, e.what()};
    }
    return result_;
}

Pop3Client::Pop3Client(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {
    connection_->OnConnected = [this] {
        connected_ = true;
        if (OnConnect) OnConnect(*this);
    };
    connection_->OnDisconnected = [this] { HandleDisconnected(); };
}

Pop3Client::~Pop3Client() {
    // Closed without QUIT and without OnQuit: the owner is going away.
    connection_->OnConnected = nullptr;
    connection_->OnDisconnected = nullptr;
    try {
        connection_->Close();
    } catch (...) {
    }
}

std::optional<Pop3Result> Pop3Client::Refusal(const char* notConnected) const {
    if (!connected_) return Pop3Result{Pop3Error::kNotConnected, 0, notConnected};
    if (busy_) return Pop3Result{Pop3Error::kBusy, 0, pop3texts::kBusy};
    return std::nullopt;
}

void Pop3Client::EnterOperation() {
    busy_ = true;
    stopRequested_ = false;
    result_ = {};
}

void Pop3Client::LeaveOperation() {
    busy_ = false;
    RunPendingQuit();
}

void Pop3Client::RunPendingQuit() {
    if (!quitPending_) return;
    quitPending_ = false;
    if (!connected_) return;
    // Nobody waits for this Quit any more, so a socket failure cannot be
    // handed to anyone: the connection is dropped instead. It runs as an
    // operation of its own, so handlers it fires cannot call in either.
    busy_ = true;
    if (QuitNow().error == Pop3Error::kSocketFailed && connected_) CloseConnection();
    busy_ = false;
    quitPending_ = false;
}

void Pop3Client::HandleDisconnected() {
    connected_ = false;
    if (closeNotified_) return;
    closeNotified_ = true;
    if (OnQuit) OnQuit(*this);
}

void Pop3Client::ForgetSession() {
    // Whatever the old connection still owed belongs to nobody now.
    reader_.Clear();
    inFlight_.clear();
    ForgetPlan();
    pipelining_ = false;
    capabilities_ = Capabilities();
}

void Pop3Client::CancelPlan() {
    // What was written stays due; what was not is never written.
    if (inFlight_.empty()) {
        ForgetPlan();
    } else {
        planned_.resize(nextAhead_);
    }
}

void Pop3Client::ForgetPlan() {
    std::vector<std::uint16_t>().swap(planned_);
    nextAhead_ = 0;
}

void Pop3Client::CloseConnection() {
    connection_->Close();
    ForgetSession();
    // A connection that had already gone sends no notification; the close
    // still ends the session, so OnQuit fires here instead.
    if (!closeNotified_) HandleDisconnected();
    connected_ = false;
}

void Pop3Client::ReportError(int code) {
    failed_ = true;
    result_ = {failure_ == Pop3Error::kNone ? Pop3Error::kRefused : failure_, code, replyText_};
    CloseConnection();
    connected_ = false;
}

void Pop3Client::LoseConnection(Pop3Error kind, const std::string& why) {
    lost_ = true;
    timedOut_ = kind == Pop3Error::kTimedOut;
    failed_ = true;
    failure_ = kind;
    replyStatus_.clear();
    replyText_ = why;
}

void Pop3Client::SetPipelineWindow(std::size_t commands, std::size_t bytes) {
    windowCommands_ = std::max<std::size_t>(commands, 1);
    windowBytes_ = std::max<std::size_t>(bytes, 1);
}

bool Pop3Client::WriteCommand(const std::string& command) {
    if (connection_->PeerClosed()) {
        LoseConnection(Pop3Error::kClosed, pop3texts::kConnectionClosed);
        return false;
    }
    try {
        connection_->Write(command, kWriteWaitMs);
    } catch (const SocketError&) {
        // The socket failed, not the server: the command ends with the
        // socket's reason (see Guarded) and the session is left as it is.
        if (!connection_->PeerClosed()) throw;
        LoseConnection(Pop3Error::kClosed, pop3texts::kConnectionClosed);
        return false;
    }
    return true;
}

bool Pop3Client::SendCommand(const std::string& command) {
    lost_ = false;
    failure_ = Pop3Error::kNone;
    // Replies to commands sent ahead come first; they are read and dropped.
    if (!inFlight_.empty() && !DrainInFlight()) return false;
    return !FoundUnasked() && WriteCommand(command);
}

bool Pop3Client::FoundUnasked() {
    // Called only when no reply is due. A server that closed is said as such
    // when the command is written; bytes it left behind are no news.
    if (reader_.Pending() == 0 && !connection_->PeerClosed() && connection_->WaitReadable(0) &&
        !connection_->PeerClosed()) {
        reader_.Append(connection_->Read(kMaxRead, 0));
    }
    if (reader_.Pending() == 0) return false;
    // Whatever came is the answer to nothing; taken for the next command's
    // reply it would shift every reply after it onto the wrong message.
    LoseConnection(Pop3Error::kUnasked, pop3texts::kUnasked);
    return true;
}

Pop3Result Pop3Client::VerifyQuiet() {
    if (auto refused = Refusal(pop3texts::kNotConnected)) return *refused;
    BusyScope busy(*this);
    lost_ = false;
    if (inFlight_.empty() && FoundUnasked()) ReportError(kUnasked);
    return result_;
}

bool Pop3Client::ReceiveMore() {
    // The deadline runs from the last byte received: a slow server that keeps
    // sending is never cut off, a silent one is. Bytes the connection already
    // holds are taken without a look at the clock. The wait and the read are
    // one call, which a plain socket makes one system call.
    Clock::time_point deadline;
    bool waiting = false;
    while (true) {
        int waitMs = 0;
        if (connection_->Buffered() == 0) {
            const Clock::time_point now = Clock::now();
            if (!waiting) {
                waiting = true;
                deadline = now + timeout_;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            waitMs = static_cast<int>(std::clamp<long long>(left.count(), 0, kReadyTestMs));
        }
        // Read straight into the reader's buffer: one copy on the way.
        char* room = reader_.Room(kMaxRead);
        const std::size_t got = connection_->ReadInto(room, kMaxRead, waitMs);
        reader_.Commit(got);
        if (got > 0) {
            PumpWhileReceiving();
            return !StopIfAsked();
        }
        if (connection_->PeerClosed()) {
            LoseConnection(Pop3Error::kClosed, pop3texts::kConnectionClosed);
            return false;
        }
        if (ProcessMessages) {
            ProcessMessages();
            pumpedAt_ = Clock::now();
        }
        if (StopIfAsked()) return false;
        if (waiting && Clock::now() >= deadline) {
            const long long ms = timeout_.count();
            LoseConnection(Pop3Error::kTimedOut, pop3texts::NoAnswerText((ms + 999) / 1000));
            return false;
        }
    }
}

void Pop3Client::PumpWhileReceiving() {
    // A long reply (a listing of 20,480 lines, replies to commands sent ahead)
    // arrives without a pause, and a logon is many short waits in a row: the
    // window still gets its turn at the pace it gets while the client waits.
    if (!ProcessMessages) return;
    const Clock::time_point now = Clock::now();
    if (pumpedAt_ == Clock::time_point()) {
        pumpedAt_ = now;
    } else if (now - pumpedAt_ >= std::chrono::milliseconds(kReadyTestMs)) {
        pumpedAt_ = now;
        ProcessMessages();
    }
}

bool Pop3Client::StopIfAsked() {
    if (!stopRequested_) return false;
    stopRequested_ = false;
    // Told, the server ends its side at once instead of finding the
    // connection gone; its reply is not waited for.
    try {
        connection_->Write("QUIT\r\n", 0);
    } catch (const SocketError&) {
    }
    LoseConnection(Pop3Error::kStopped, pop3texts::kStopped);
    return true;
}

bool Pop3Client::TakeLine(std::string_view& line, std::size_t budget) {
    while (true) {
        if (const auto next = reader_.NextLine()) {
            if (next->size() > budget) break;
            line = *next;
            return true;
        }
        if (reader_.Pending() > budget) break;
        if (!ReceiveMore()) return false;
    }
    // A line without end, or a reply past its bound: nothing more is read.
    LoseConnection(Pop3Error::kReplyTooLong, pop3texts::kReplyTooLong);
    return false;
}

void Pop3Client::SetReply(std::string_view line) {
    timedOut_ = false;
    replyStatus_ = Trim(line.substr(0, 4));
    replyText_ = line.size() > 4 ? Trim(line.substr(4)) : std::string();
    replyLine_.assign(line.substr(0, line.find_first_of("\r\n")));
    failed_ = replyStatus_ == "-ERR";
    failure_ = Pop3Error::kNone;
    statusCrLf_ = EndsWithCrLf(line);
}

void Pop3Client::ReadReply() {
    std::string_view line;
    if (TakeLine(line, maxReplyBytes_)) SetReply(line);
}

void Pop3Client::ReadSingleLine() {
    ReadReply();
    if (!failed_) ReplyEnded();
}

bool Pop3Client::ReplyEnded() {
    // The reply is whole. With no other reply due, bytes already received
    // after it answer nothing.
    if (!inFlight_.empty() || reader_.Pending() == 0) return true;
    LoseConnection(Pop3Error::kUnasked, pop3texts::kUnasked);
    return false;
}

bool Pop3Client::CollectText(std::string& text) {
    // The LF that ended the status line opens the text. The terminator is a
    // line "." whose CR LF follows a CR LF, the status line's included, so an
    // empty listing "+OK" CR LF "." CR LF is complete at once. The reader
    // hands over every whole line it holds at once, not line by line.
    text.assign(1, '\n');
    bool afterCrLf = statusCrLf_;
    while (true) {
        const std::size_t budget = maxReplyBytes_ - std::min(maxReplyBytes_, text.size());
        switch (reader_.TakeText(text, afterCrLf, budget)) {
            case ReplyReader::Text::kEnded:
                return true;
            case ReplyReader::Text::kTooLong:
                // A line without end, or a reply past its bound: nothing more is read.
                LoseConnection(Pop3Error::kReplyTooLong, pop3texts::kReplyTooLong);
                text.clear();
                return false;
            case ReplyReader::Text::kMore:
                if (!ReceiveMore()) {
                    text.clear();
                    return false;
                }
                break;
        }
    }
}

bool Pop3Client::DrainInFlight() {
    while (!inFlight_.empty()) {
        inFlight_.pop_front();
        std::string_view line;
        if (!TakeLine(line, maxReplyBytes_)) return false;
        SetReply(line);
        if (failed_) continue;  // a refused TOP has no text
        std::string dropped;
        if (!CollectText(dropped)) return false;
    }
    ForgetPlan();
    return true;
}

bool Pop3Client::SendAhead(int lines) {
    // The window is filled again once half of it has been answered, with every
    // command that fits in one write: a write per message would cost a system
    // call and a wait for each. Bytes the connection holds count with those
    // the reader holds: a server that sends while commands go out fills one or
    // the other.
    const bool refill = inFlight_.size() <= windowCommands_ / 2;
    if (nextAhead_ >= planned_.size() || !refill ||
        reader_.Pending() + connection_->Buffered() >= windowBytes_)
        return true;
    if (inFlight_.empty() && FoundUnasked()) return false;
    const std::string tail = " " + std::to_string(lines) + kCrLf;
    std::string batch;
    std::size_t next = nextAhead_;
    for (std::size_t due = inFlight_.size(); next < planned_.size() && due < windowCommands_;
         ++next, ++due)
        batch += "TOP " + std::to_string(planned_[next]) + tail;
    if (!WriteCommand(batch)) return false;
    for (; nextAhead_ < next; ++nextAhead_) inFlight_.push_back(planned_[nextAhead_]);
    return true;
}

Pop3Result Pop3Client::Connect(const ConnectOptions& options) {
    if (busy_) return {Pop3Error::kBusy, 0, pop3texts::kBusy};
    if (options.port < 1 || options.port > 65535) {
        return {Pop3Error::kBadNumber, 0,
                Format(pop3texts::kNotAPort, std::to_string(options.port))};
    }
    BusyScope busy(*this);
    return Guarded([&] { Open(options); });
}

void Pop3Client::Open(const ConnectOptions& options) {
    msgCount_ = 0;
    statCount_ = 0;
    newCount_ = 0;
    greeting_.clear();
    logonUsed_ = LogonMethod::kAuto;
    options_ = options;
    timeout_ = std::max(options.timeout, std::chrono::milliseconds(1));
    const bool isAddress = IsNumericAddress(options_.host);
    failed_ = false;
    lost_ = false;
    failure_ = Pop3Error::kNone;
    if (connected_ || connection_->IsOpen()) {
        // Left open by a Quit that failed: drop it without waiting on it.
        CloseConnection();
    }
    ForgetSession();
    timedOut_ = false;
    closeNotified_ = false;
    pumpedAt_ = Clock::time_point();
    connection_->SetConnectTimeout(static_cast<int>(
        std::min<long long>(timeout_.count(), std::numeric_limits<int>::max())));
    securityRefusal_.reset();
    connection_->SetReadBufferSize(kReadBufferBytes);
    // The window's turns while the connection is opened: a Stop asked for in
    // one ends the open as it ends the wait for a reply.
    if (ProcessMessages && turnsWhileOpening_) {
        connection_->OnOpenTurn = [this] {
            ProcessMessages();
            pumpedAt_ = Clock::now();
            return !stopRequested_;
        };
    } else {
        connection_->OnOpenTurn = nullptr;
    }
    try {
        connection_->SetSecurity(options_.security);
        const OpeningScope opening(opening_);
        connection_->Open(options_.host, isAddress, options_.port);
    } catch (const OpenStoppedError&) {
        // Nothing was said to the server yet that a QUIT could end.
        stopRequested_ = false;
        if (!closeNotified_) HandleDisconnected();
        LoseConnection(Pop3Error::kStopped, pop3texts::kStopped);
        ReportError(kGreeting);
        return;
    } catch (const SecureConnectionError& refusal) {
        securityRefusal_ = refusal;
        failed_ = true;
        result_ = {Pop3Error::kInsecure, 0, refusal.what()};
        if (!closeNotified_) HandleDisconnected();
        connected_ = false;
        return;
    } catch (const GreetingMissingError& missing) {
        // The connection read the greeting itself, before securing the
        // session: the same end as a greeting this client waits for in vain.
        if (!closeNotified_) HandleDisconnected();
        LoseConnection(LostKind(missing), missing.what());
        ReportError(kGreeting);
        return;
    } catch (const SocketError& failure) {
        failed_ = true;
        result_ = {Pop3Error::kConnectFailed, 0, failure.what()};
        if (!closeNotified_) HandleDisconnected();
        connected_ = false;
        return;
    }
    connected_ = true;
    ReadReply();
    if (failed_) {
        ReportError(kGreeting);
        return;
    }
    greeting_ = replyText_;
    ReadCapabilities();
}

void Pop3Client::ReadCapabilities() {
    // Asked before logon, so that the logon and the check can be chosen from
    // them; on a connection secured by STLS this is the second CAPA, under TLS,
    // and only its answer counts.
    if (SendCommand("CAPA\r\n")) ReadReply();
    if (lost_) {
        ReportError(kCapa);
        return;
    }
    if (failed_) {
        // A server that does not know CAPA refuses it; the session goes on as
        // it would without it.
        failed_ = false;
        return;
    }
    std::string text;
    if (!CollectText(text) || !ReplyEnded()) {
        ReportError(kCapa);
        return;
    }
    capabilities_ = Capabilities::FromReplyText(text);
    pipelining_ = options_.allowPipelining && capabilities_.Has("PIPELINING");
}

Pop3Result Pop3Client::Login() {
    if (auto refused = Refusal(pop3texts::kInvalidOpNotConnected)) return *refused;
    BusyScope busy(*this);
    return Guarded([&] {
        if (HasLineBreak(options_.user) || HasLineBreak(options_.password)) {
            // A line break would let the rest of the text go out as a command of its own.
            replyStatus_.clear();
            replyText_ = pop3texts::kLineBreakInLogin;
            failure_ = Pop3Error::kLineBreak;
            ReportError(kLogin);
            return;
        }
        const std::vector<LogonMethod> offered = OfferedLogonMethods(capabilities_, greeting_);
        LogonMethod method = options_.logon;
        if (method == LogonMethod::kAuto) {
            method = ChooseLogonMethod(offered);
        } else if (!capabilities_.Empty() || method == LogonMethod::kApop) {
            // A server that refused CAPA said nothing of its methods: the
            // account's is tried. APOP needs the greeting's timestamp.
            if (std::find(offered.begin(), offered.end(), method) == offered.end()) {
                std::string names;
                for (LogonMethod m : offered)
                    names += (names.empty() ? "" : ", ") + std::string(LogonMethodName(m));
                result_ = {Pop3Error::kNotOffered, 0,
                           pop3texts::NotOfferedText(LogonMethodName(method), names)};
                return;
            }
        }
        logonUsed_ = method;
        switch (method) {
            case LogonMethod::kApop:
                LogonApop();
                break;
            case LogonMethod::kXoauth2:
            case LogonMethod::kOauthBearer:
                LogonBearer(method);
                break;
            case LogonMethod::kAuto:
            case LogonMethod::kUser:
                LogonUserPass();
                break;
            default:
                LogonSasl(method);
                break;
        }
    });
}

void Pop3Client::PlanTops(std::uint16_t last) {
    if (!inFlight_.empty()) return;
    std::vector<std::uint16_t> numbers(last);
    for (std::uint16_t n = 1; n <= last; ++n) numbers[n - 1] = n;
    PlanTops(std::move(numbers));
}

void Pop3Client::PlanTops(std::vector<std::uint16_t> numbers) {
    if (!inFlight_.empty()) return;
    planned_ = std::move(numbers);
    nextAhead_ = 0;
}

Pop3Result Pop3Client::Stat() {
    if (auto refused = Refusal(pop3texts::kNotConnected)) return *refused;
    BusyScope busy(*this);
    return Guarded([&] {
        newCount_ = 0;
        if (SendCommand("STAT\r\n")) ReadReply();
        if (failed_) {
            ReportError(kStat);
            return;
        }
        const std::size_t blank = replyText_.find(' ');
        const std::optional<std::uint32_t> count =
            blank == std::string::npos ? std::nullopt : ToCount(replyText_.substr(0, blank));
        if (!count) {
            result_ = NotANumber(blank == std::string::npos ? replyText_
                                                            : replyText_.substr(0, blank));
            return;
        }
        msgCount_ = *count;
        statCount_ = *count;

        if (SendCommand("LAST\r\n")) ReadSingleLine();
        if (lost_) {
            // The server went away: that ends the session like a refused STAT.
            ReportError(kStat);
            return;
        }
        if (failed_) return;
        const std::string lastText = replyText_.substr(0, replyText_.find(' '));
        const std::optional<std::uint32_t> last = ToCount(lastText);
        if (!last) {
            result_ = NotANumber(lastText);
            return;
        }
        // A server that has seen more messages accessed than it holds has no new ones.
        newCount_ = *last >= msgCount_ ? 0 : msgCount_ - *last;
    });
}

std::string Pop3Client::MultiLineCommand(const std::string& command) {
    if (SendCommand(command)) ReadReply();
    std::string text;
    TakeReplyText(text);
    return text;
}

bool Pop3Client::TakeReplyText(std::string& text) {
    if (failed_) {
        ReportError(kListTop);
        return false;
    }
    if (!CollectText(text) || !ReplyEnded()) {
        text.clear();
        ReportError(kListTop);
        return false;
    }
    return true;
}

Pop3Result Pop3Client::List(std::string& Text) {
    if (auto refused = Refusal(pop3texts::kNotConnected)) return *refused;
    BusyScope busy(*this);
    Text.clear();
    return Guarded([&] { Text = MultiLineCommand("LIST\r\n"); });
}

Pop3Result Pop3Client::Uidl(std::string& Text) {
    if (auto refused = Refusal(pop3texts::kNotConnected)) return *refused;
    BusyScope busy(*this);
    Text.clear();
    return Guarded([&] {
        if (SendCommand("UIDL\r\n")) ReadReply();
        if (lost_) {
            ReportError(kListTop);
            return;
        }
        // A server without unique ids refuses the command and goes on: no
        // failure, only no ids, and every check of it is a full one.
        if (failed_) {
            failed_ = false;
            return;
        }
        if (!CollectText(Text) || !ReplyEnded()) {
            Text.clear();
            ReportError(kListTop);
        }
    });
}

Pop3Result Pop3Client::Top(std::uint16_t MsgNo, int Lines, std::string& Text) {
    if (auto refused = Refusal(pop3texts::kNotConnected)) return *refused;
    BusyScope busy(*this);
    Text.clear();
    return Guarded([&] { TopBody(MsgNo, Lines, Text); });
}

void Pop3Client::TopBody(std::uint16_t MsgNo, int Lines, std::string& Text) {
    if (!pipelining_) {
        SequentialTop(MsgNo, Lines, Text);
        return;
    }
    const bool planned =
        inFlight_.empty()
            ? nextAhead_ < planned_.size() && planned_[nextAhead_] == MsgNo
            : inFlight_.front() == MsgNo;
    if (!planned) {
        Text = MultiLineCommand(TopCommand(MsgNo, Lines));
        return;
    }
    // The reply to MsgNo is the oldest one due; the window is filled up first
    // so that the server works on the next ones while this one is read.
    lost_ = false;
    failure_ = Pop3Error::kNone;
    if (!SendAhead(Lines)) {
        ReportError(kListTop);
        return;
    }
    inFlight_.pop_front();
    if (inFlight_.empty() && nextAhead_ >= planned_.size()) ForgetPlan();
    ReadReply();
    TakeReplyText(Text);
}

void Pop3Client::SequentialTop(std::uint16_t MsgNo, int Lines, std::string& Text) {
    // One command at a time, as a server without PIPELINING must be spoken
    // to; but the next planned one is written the moment this reply has been
    // taken whole, so that the server works on it while the caller deals
    // with this one instead of waiting for the caller to ask.
    lost_ = false;
    failure_ = Pop3Error::kNone;
    const bool sentAhead = !inFlight_.empty() && inFlight_.front() == MsgNo && aheadLines_ == Lines;
    bool planned = false;
    if (sentAhead) {
        inFlight_.pop_front();
        ReadReply();
    } else {
        // Off the plan (or another lines count): what was sent ahead is read
        // and dropped first, and the plan is given up.
        planned = inFlight_.empty() && nextAhead_ < planned_.size() && planned_[nextAhead_] == MsgNo;
        if (planned) {
            ++nextAhead_;
        } else {
            ForgetPlan();
        }
        if (SendCommand(TopCommand(MsgNo, Lines))) ReadReply();
    }
    if (TakeReplyText(Text) && (sentAhead || planned)) SendNextPlanned(Lines);
}

void Pop3Client::SendNextPlanned(int lines) {
    // A Quit asked for during the wait ends the session next: nothing more
    // is fetched.
    if (nextAhead_ >= planned_.size() || quitPending_) {
        ForgetPlan();
        return;
    }
    // Only on a quiet connection: bytes nobody asked for, or a server that
    // has closed, are left for the next command to find as it always would.
    if (reader_.Pending() != 0 || connection_->PeerClosed() || connection_->WaitReadable(0))
        return;
    const std::uint16_t next = planned_[nextAhead_];
    try {
        connection_->Write(TopCommand(next, lines), kWriteWaitMs);
    } catch (const SocketError&) {
        // Not sent: the next Top writes it again and meets the failure itself.
        return;
    }
    ++nextAhead_;
    aheadLines_ = lines;
    inFlight_.push_back(next);
}

Pop3Result Pop3Client::Dele(std::uint16_t MsgNo) {
    if (auto refused = Refusal(pop3texts::kNotConnected)) return *refused;
    BusyScope busy(*this);
    if (ProcessMessages) ProcessMessages();
    // A handler run just now may have ended the session.
    if (!connected_) return {Pop3Error::kNotConnected, 0, pop3texts::kNotConnected};
    return Guarded([&] {
        if (SendCommand("DELE " + std::to_string(MsgNo) + kCrLf)) ReadSingleLine();
        if (failed_) {
            ReportError(kDele);
            return;
        }
        --msgCount_;
        if (OnDelete) OnDelete(*this, MsgNo);
    });
}

Pop3Result Pop3Client::Rset() {
    if (auto refused = Refusal(pop3texts::kNotConnected)) return *refused;
    BusyScope busy(*this);
    return Guarded([&] {
        if (SendCommand("RSET\r\n")) ReadSingleLine();
        if (failed_) {
            ReportError(kRset);
            return;
        }
        msgCount_ = statCount_;
    });
}

Pop3Result Pop3Client::Quit() {
    if (!connected_) return {};
    if (busy_) {
        quitPending_ = true;
        return {};
    }
    BusyScope busy(*this);
    return QuitNow();
}

Pop3Result Pop3Client::QuitNow() {
    return Guarded([&] {
        if (SendCommand("QUIT\r\n")) ReadReply();
        if (failed_) {
            ReportError(kQuit);
            return;
        }
        CloseConnection();
    });
}

}  // namespace skarrow
