#pragma once
// The POP3 client's own texts, in one place.

#include <string>

namespace skarrow::pop3texts {

inline constexpr char kNotConnected[] = "Not connected.";
inline constexpr char kInvalidOpNotConnected[] = "Invalid Op. Not connected.";
inline constexpr char kBusy[] = "The POP3 session is busy with another command.";
inline constexpr char kConnectionClosed[] = "Connection closed by the server.";
inline constexpr char kReplyTooLong[] = "Reply too long.";
inline constexpr char kStopped[] = "Stopped.";
/// Bytes came that no command asked for: the replies can no longer be matched
/// to their commands, so the session is dropped without QUIT.
inline constexpr char kUnasked[] =
    "The server sent more than was asked for; the session was ended and nothing was deleted.";
inline constexpr char kLineBreakInLogin[] = "User name or password holds a line break.";
inline constexpr char kNotANumber[] = "'%s' is not a valid integer value.";
inline constexpr char kNotAPort[] = "'%s' is not a valid port number.";

/// "The server did not answer within N seconds.": a wait passed its deadline.
inline std::string NoAnswerText(long long seconds) {
    return "The server did not answer within " + std::to_string(seconds) + " seconds.";
}

}  // namespace skarrow::pop3texts
