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
