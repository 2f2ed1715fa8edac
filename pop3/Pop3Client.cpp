// The POP3 conversation (RFC 1939) as this program speaks it: every command is
// one write of its line ended by CR LF; a single-line reply is what one read
// of at most 1024 bytes returns; a multi-line reply (LIST, TOP) is collected
// until CR LF "." CR LF follows the status line, and handed back from the LF
// that ends the status line, byte-stuffed dots and all.

#include "Pop3Client.h"

#include <algorithm>
#include <limits>

#include "Pop3Texts.h"

namespace skarrow {

namespace {

constexpr int kReadyTestMs = 200;
constexpr int kReadWaitMs = 100;
constexpr int kWriteWaitMs = 100;
constexpr std::size_t kMaxRead = 1024;
constexpr char kCrLf[] = "\r\n";
constexpr char kTerminator[] = "\r\n.\r\n";

enum ErrorCode {
    kErrGreeting = 2000,
    kErrLogin = 2001,
    kErrQuit = 2002,
    kErrDele = 2003,
    kErrListTop = 2005,
    kErrStat = 2006,
};

bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsTrimmed(s[b])) ++b;
    while (e > b && IsTrimmed(s[e - 1])) --e;
    return s.substr(b, e - b);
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

std::uint16_t ToUInt16(const std::string& text) {
    long long v = 0;
    if (!ParseInteger(text, v) || v < 0 || v > 65535) {
        throw ConvertError(Format(pop3texts::kNotANumber, text));
    }
    return static_cast<std::uint16_t>(v);
}

int ToPort(const std::string& text) {
    long long v = 0;
    if (!ParseInteger(text, v)) throw ConvertError(Format(pop3texts::kNotANumber, text));
    if (v < 1 || v > 65535) throw ConvertError(Format(pop3texts::kNotAPort, text));
    return static_cast<int>(v);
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

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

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

void Pop3Client::EnterOperation() {
    if (busy_) throw Exception(pop3texts::kBusy);
    busy_ = true;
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
    try {
        QuitNow();
    } catch (...) {
        try {
            if (connected_) CloseConnection();
        } catch (...) {
        }
    }
    busy_ = false;
    quitPending_ = false;
}

void Pop3Client::HandleDisconnected() {
    connected_ = false;
    if (closeNotified_) return;
    closeNotified_ = true;
    if (OnQuit) OnQuit(*this);
}

void Pop3Client::CloseConnection() {
    connection_->Close();
    // A connection that had already gone sends no notification; the close
    // still ends the session, so OnQuit fires here instead.
    if (!closeNotified_) HandleDisconnected();
    connected_ = false;
}

void Pop3Client::ReportError(int code) {
    failed_ = true;
    CloseConnection();
    connected_ = false;
    const std::string text = replyText_;
    if (OnError) OnError(*this, code, text);
}

void Pop3Client::LoseConnection() {
    lost_ = true;
    failed_ = true;
    replyStatus_.clear();
    replyText_ = pop3texts::kConnectionClosed;
}

bool Pop3Client::SendCommand(const std::string& command) {
    lost_ = false;
    if (connection_->PeerClosed()) {
        LoseConnection();
        return false;
    }
    try {
        connection_->Write(command, kWriteWaitMs);
    } catch (const SocketError&) {
        if (!connection_->PeerClosed()) throw;
        LoseConnection();
        return false;
    }
    return true;
}

void Pop3Client::SetReply(const std::string& chunk) {
    replyStatus_ = Trim(chunk.substr(0, 4));
    const std::size_t crlf = chunk.find(kCrLf);
    replyText_ =
        (crlf == std::string::npos || crlf < 5) ? std::string() : Trim(chunk.substr(4, crlf - 4));
    failed_ = replyStatus_ == "-ERR";
}

std::string Pop3Client::ReadReply() {
    while (!connection_->WaitReadable(kReadyTestMs)) {
        if (ProcessMessages) ProcessMessages();
    }
    std::string chunk = connection_->Read(kMaxRead, kReadWaitMs);
    if (chunk.empty() && connection_->PeerClosed()) {
        LoseConnection();
        return chunk;
    }
    SetReply(chunk);
    return chunk;
}

void Pop3Client::Connect() {
    BusyScope busy(*this);
    msgCount_ = 0;
    const int port = ToPort(Port);
    const bool isAddress = IsNumericAddress(Host);
    failed_ = false;
    lost_ = false;
    if (connected_ || connection_->IsOpen()) {
        // Left open by a Quit that failed: drop it without waiting on it.
        CloseConnection();
    }
    closeNotified_ = false;
    securityRefusal_.reset();
    try {
        connection_->SetSecurity(Security);
        connection_->Open(Host, isAddress, port);
    } catch (const SecureConnectionError& refusal) {
        securityRefusal_ = refusal;
        failed_ = true;
        if (!closeNotified_) HandleDisconnected();
        connected_ = false;
        return;
    } catch (...) {
        failed_ = true;
        if (!closeNotified_) HandleDisconnected();
        connected_ = false;
        return;
    }
    connected_ = true;
    ReadReply();
    if (failed_) ReportError(kErrGreeting);
}

bool Pop3Client::Login() {
    if (!connected_) throw Exception(pop3texts::kInvalidOpNotConnected);
    BusyScope busy(*this);
    if (HasLineBreak(UserId) || HasLineBreak(Passwd)) {
        // A line break would let the rest of the text go out as a command of its own.
        replyStatus_.clear();
        replyText_ = pop3texts::kLineBreakInLogin;
        ReportError(kErrLogin);
        return false;
    }
    if (SendCommand("USER " + UserId + kCrLf)) ReadReply();
    if (failed_) {
        ReportError(kErrLogin);
        return false;
    }
    if (SendCommand("PASS " + Passwd + kCrLf)) ReadReply();
    if (failed_) {
        ReportError(kErrLogin);
        return false;
    }
    return true;
}

std::uint16_t Pop3Client::Stat() {
    if (!connected_) throw Exception(pop3texts::kNotConnected);
    BusyScope busy(*this);
    if (SendCommand("STAT\r\n")) ReadReply();
    if (failed_) {
        ReportError(kErrStat);
        return 0;
    }
    const std::size_t blank = replyText_.find(' ');
    if (blank == std::string::npos) throw ConvertError(Format(pop3texts::kNotANumber, replyText_));
    msgCount_ = ToUInt16(replyText_.substr(0, blank));

    if (SendCommand("LAST\r\n")) ReadReply();
    if (lost_) {
        // The server went away: that ends the session like a refused STAT.
        ReportError(kErrStat);
        return 0;
    }
    if (failed_) return 0;
    const std::uint16_t last = ToUInt16(replyText_.substr(0, replyText_.find(' ')));
    return static_cast<std::uint16_t>(msgCount_ - last);
}

std::string Pop3Client::MultiLineCommand(const std::string& command) {
    std::string first;
    if (SendCommand(command)) first = ReadReply();
    if (failed_) {
        ReportError(kErrListTop);
        return {};
    }
    // The status line goes up to and including its CR; the LF stays as the
    // first character of the text. The terminator is looked for from the CR LF
    // that ends the status line, so that an empty listing "+OK" CR LF "." CR LF
    // is complete at once.
    std::string received = first;
    std::size_t statusEnd = received.find(kCrLf);
    const std::size_t cut = statusEnd == std::string::npos ? 0 : statusEnd + 1;
    std::size_t searchFrom = 0;
    while (true) {
        if (statusEnd == std::string::npos) statusEnd = received.find(kCrLf);
        if (statusEnd != std::string::npos) {
            const std::size_t from = std::max(statusEnd, searchFrom);
            if (received.find(kTerminator, from) != std::string::npos) break;
            // A terminator split across reads starts at most four bytes back.
            searchFrom = received.size() >= 4 ? received.size() - 4 : 0;
        }
        if (received.size() > maxReplyBytes_) {
            replyStatus_.clear();
            replyText_ = pop3texts::kReplyTooLong;
            ReportError(kErrListTop);
            return {};
        }
        const std::string chunk = ReadReply();
        if (lost_) {
            ReportError(kErrListTop);
            return {};
        }
        received += chunk;
    }
    return received.substr(cut);
}

void Pop3Client::List(std::string& Text) {
    if (!connected_) throw Exception(pop3texts::kNotConnected);
    BusyScope busy(*this);
    Text.clear();
    Text = MultiLineCommand("LIST\r\n");
}

void Pop3Client::Top(std::uint16_t MsgNo, int Lines, std::string& Text) {
    if (!connected_) throw Exception(pop3texts::kNotConnected);
    BusyScope busy(*this);
    Text.clear();
    Text = MultiLineCommand("TOP " + std::to_string(MsgNo) + " " + std::to_string(Lines) + kCrLf);
}

void Pop3Client::Dele(std::uint16_t MsgNo) {
    if (!connected_) throw Exception(pop3texts::kNotConnected);
    BusyScope busy(*this);
    if (ProcessMessages) ProcessMessages();
    if (!connected_) throw Exception(pop3texts::kNotConnected);
    if (SendCommand("DELE " + std::to_string(MsgNo) + kCrLf)) ReadReply();
    if (failed_) {
        ReportError(kErrDele);
        return;
    }
    --msgCount_;
    if (OnDelete) OnDelete(*this, MsgNo);
}

void Pop3Client::Quit() {
    if (!connected_) return;
    if (busy_) {
        quitPending_ = true;
        return;
    }
    BusyScope busy(*this);
    QuitNow();
}

void Pop3Client::QuitNow() {
    if (SendCommand("QUIT\r\n")) ReadReply();
    if (failed_) {
        ReportError(kErrQuit);
        return;
    }
    CloseConnection();
}

}  // namespace skarrow
