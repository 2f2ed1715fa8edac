#pragma once
// The texts the check session and the message actions show, in one place.

#include <string>
#include <string_view>

namespace skarrow::texts {

inline constexpr std::string_view kWaitAMoment = "Wait a moment, please...";
inline constexpr std::string_view kConnectFailed =
    "Connect failed. Maybe the server is down or not responding.";
inline constexpr std::string_view kUnauthorized = "Unauthorized access...";
/// The line after a secure-connection refusal that names the server's certificate.
inline constexpr std::string_view kFingerprintLine = "The certificate's SHA-256 fingerprint: ";
inline constexpr std::string_view kNoNewMsgs = "No new msg(s)";
inline constexpr std::string_view kDeleteSelected = "Delete selected messages?";
/// Raised when a listing line holds no size; %s is the text.
inline constexpr std::string_view kNotAnInteger = "'%s' is not a valid integer value.";
// Shown when a failure carries no message of its own.
inline constexpr std::string_view kUnknownError = "Unknown error.";
inline constexpr std::string_view kAttachmentYes = "Yes";
inline constexpr std::string_view kAttachmentNo = "No";

// Why a check was abandoned, said in the status line (and by skarrow-check on
// standard error) once the session has ended.
/// A refused command: the command and the server's own text follow.
inline constexpr std::string_view kServerRefused = "The server refused ";
/// Anything else that ends a check: the reason follows.
inline constexpr std::string_view kCheckAbandoned = "The check was abandoned: ";
/// The stored texts of one check passed their bound.
inline constexpr std::string_view kTextsTooLarge =
    "The fetched messages pass 256 MiB together; the check was abandoned.";

/// The second line of a failure's box: "Work at mail.example.com:110: reason"
/// (without "Work at" for an account that has no name, as one given on
/// skarrow-check's command line).
inline std::string WhereLine(const std::string& account, const std::string& host, int port,
                             const std::string& reason) {
    std::string line = (account.empty() ? "" : account + " at ") + host + ":" + std::to_string(port);
    return reason.empty() ? line : line + ": " + reason;
}
/// Nothing took the connection: refused, unreachable, no answer in time.
inline std::string NothingAnsweredText(const std::string& host, int port) {
    return "Nothing answered at " + host + ":" + std::to_string(port) + ".";
}
/// The name of the server was not found.
inline std::string UnknownHostText(const std::string& host) {
    return "No server is known by the name " + host + ".";
}
/// A TLS connection to a port that speaks plain POP3.
inline std::string NoTlsText(int port) {
    return "The server does not speak TLS on port " + std::to_string(port) +
           ". Try STARTTLS, or port 995.";
}

/// "The server refused TOP 2: reason" (or "... TOP 2." without a reason).
inline std::string RefusedText(const std::string& command, const std::string& reason) {
    return std::string(kServerRefused) + command + (reason.empty() ? "." : ": " + reason);
}

/// "4 messages are marked for deletion; the server removes them when the
/// session ends." The status line after a delete, while Undo can take it back.
inline std::string MarkedText(int marked) {
    return marked == 1 ? "1 message is marked for deletion; the server removes it when the "
                         "session ends."
                       : std::to_string(marked) +
                             " messages are marked for deletion; the server removes them when "
                             "the session ends.";
}

/// "Undone: the server keeps all 4 messages." after Undo.
inline std::string UndoneText(int marked) {
    return marked == 1 ? std::string("Undone: the server keeps the message.")
                       : "Undone: the server keeps all " + std::to_string(marked) + " messages.";
}

/// "4 messages are ticked in all, 3 of them out of view." before a delete of
/// rows the user cannot see.
inline std::string TickedInAllText(int ticked, int hidden) {
    return std::to_string(ticked) + (ticked == 1 ? " message is" : " messages are") +
           " ticked in all, " + std::to_string(hidden) + " of them out of view.";
}

/// "You have N new msg(s) of M"; when fewer than M are listed (the table is
/// full), followed by " (only the first L are listed)".
inline std::string CountText(unsigned newCount, unsigned total, unsigned listed) {
    std::string text =
        "You have " + std::to_string(newCount) + " new msg(s) of " + std::to_string(total);
    if (listed < total) text += " (only the first " + std::to_string(listed) + " are listed)";
    return text;
}

}  // namespace skarrow::texts
