#pragma once
// How a command of the POP3 client ended, as one value: what kind of failure,
// if any, and the sentence that says it. A refusal carries the server's own
// text; every other failure the client's sentence (Pop3Texts.h, TlsTexts.h).

#include <string>

namespace skarrow {

/// The codes of the error reports, by the command whose failure ended the session.
namespace pop3codes {
inline constexpr int kGreeting = 2000;
inline constexpr int kLogin = 2001;  // the logon: USER or PASS, APOP, AUTH
inline constexpr int kQuit = 2002;
inline constexpr int kDele = 2003;
inline constexpr int kListTop = 2005;
inline constexpr int kStat = 2006;
inline constexpr int kCapa = 2007;
inline constexpr int kUnasked = 2008;  // bytes no command asked for
}  // namespace pop3codes

enum class Pop3Error {
    kNone,
    kRefused,        // the server answered "-ERR"; the session has ended (a refused LAST excepted)
    kConnectFailed,  // the connection could not be opened: no name, refused, unreachable
    kInsecure,       // the connection could not be made secure (Pop3Client::SecurityRefusal)
    kClosed,         // the server closed the connection
    kTimedOut,       // the server sent nothing within the timeout
    kReplyTooLong,   // a reply or line passed its bound
    kUnasked,        // the server sent what no command asked for
    kLineBreak,      // the user name or password holds a line break; nothing was sent
    kBadNumber,      // a port, or a count in a reply, that is no usable number; the session stays
    kSocketFailed,   // the socket failed while writing; the session was left as it was
    kNotConnected,   // no session is open; nothing was sent
    kBusy,           // another command waits for its reply; nothing was sent
    kNotOffered,     // the account's logon method is not one the server offers; nothing was sent
    kServerNotProven,  // the server could not prove it knows the password (SCRAM); the session has ended
};

struct Pop3Result {
    Pop3Error error = Pop3Error::kNone;
    /// The code of the error report that ended the session (pop3codes); 0 when
    /// the command did not end the session.
    int code = 0;
    /// The sentence; empty when the command succeeded.
    std::string text;

    bool Ok() const { return error == Pop3Error::kNone; }
    explicit operator bool() const { return Ok(); }
    /// True when the command's reply could not be read: the server closed, fell
    /// silent, sent past a bound or sent what nobody asked for.
    bool ConnectionLost() const {
        return error == Pop3Error::kClosed || error == Pop3Error::kTimedOut ||
               error == Pop3Error::kReplyTooLong || error == Pop3Error::kUnasked;
    }
};

}  // namespace skarrow
