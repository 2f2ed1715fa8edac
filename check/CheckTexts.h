#pragma once
// The texts the check session and the message actions show, in one place.

#include <cstdint>
#include <ctime>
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

// The seen store's notices; the file's path follows.
inline constexpr std::string_view kSeenStoreBroken =
    "The remembered messages could not be read and were set up anew: ";
inline constexpr std::string_view kSeenStoreOtherVersion =
    "The remembered messages were of another version and were set up anew: ";
/// The path, then ": " and the reason.
inline constexpr std::string_view kSeenStoreFailed =
    "The remembered messages cannot be used; every message is fetched: ";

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

/// The local clock time of a moment (seconds since 1970), as "14:05:30".
inline std::string ClockText(std::int64_t when) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

/// A manual check that the server's logon delay holds back: "The server
/// allows one logon every 300 seconds. Wait 250 seconds more (until
/// 14:05:30), then check again."
inline std::string LogonDelayText(int delaySeconds, std::int64_t waitSeconds, std::int64_t next) {
    return "The server allows one logon every " + std::to_string(delaySeconds) +
           " seconds. Wait " + std::to_string(waitSeconds) + " seconds more (until " +
           ClockText(next) + "), then check again.";
}

/// A logon refused as too soon when the server announced no delay.
inline constexpr std::string_view kRefusedTooSoon =
    "The server refused the logon as too soon after the last one; check again in a few minutes.";

/// The status line after a timed check that the delay held back.
inline std::string NextLogonText(std::int64_t next) {
    return "The server allows the next logon at " + ClockText(next) + ".";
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
