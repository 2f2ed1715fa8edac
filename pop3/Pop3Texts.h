#pragma once
// The POP3 client's own texts, in one place.

#include <string>
#include <string_view>

namespace skarrow::pop3texts {

inline constexpr char kNotConnected[] = "Not connected.";
inline constexpr char kInvalidOpNotConnected[] = "Invalid Op. Not connected.";
inline constexpr char kBusy[] = "The POP3 session is busy with another command.";
inline constexpr char kConnectionClosed[] = "Connection closed by the server.";
inline constexpr char kReplyTooLong[] = "Reply too long.";
/// Bytes came that no command asked for: the replies can no longer be matched
/// to their commands, so the session is dropped without QUIT.
inline constexpr char kUnasked[] =
    "The server sent more than was asked for; the session was ended and nothing was deleted.";
inline constexpr char kLineBreakInLogin[] = "User name or password holds a line break.";
/// A SCRAM server whose final signature was wrong, or that accepted the logon
/// before proving itself: it may not be the server the account means.
inline constexpr char kServerNotProven[] =
    "The server could not prove that it knows the password; the logon was broken off.";
/// A challenge of the server that the logon method could not answer.
inline constexpr char kBadChallenge[] = "The server's logon challenge could not be answered.";
inline constexpr char kNotANumber[] = "'%s' is not a valid integer value.";
inline constexpr char kNotAPort[] = "'%s' is not a valid port number.";

/// "The server did not answer within N seconds.": a wait passed its deadline.
inline std::string NoAnswerText(long long seconds) {
    return "The server did not answer within " + std::to_string(seconds) + " seconds.";
}

/// A mechanism that the GNU SASL library of this system lacks.
inline std::string SaslMissingText(std::string_view method) {
    return "GNU SASL on this system cannot log on with " + std::string(method) + ".";
}

/// "The server does not offer the logon method CRAM-MD5; it offers USER, PLAIN."
inline std::string NotOfferedText(std::string_view method, const std::string& offered) {
    return "The server does not offer the logon method " + std::string(method) + "; it offers " +
           (offered.empty() ? std::string("none that this program knows") : offered) + ".";
}

}  // namespace skarrow::pop3texts
