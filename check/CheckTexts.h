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

/// "You have N new msg(s) of M"; when fewer than M are listed (the table is
/// full), followed by " (only the first L are listed)".
inline std::string CountText(unsigned newCount, unsigned total, unsigned listed) {
    std::string text =
        "You have " + std::to_string(newCount) + " new msg(s) of " + std::to_string(total);
    if (listed < total) text += " (only the first " + std::to_string(listed) + " are listed)";
    return text;
}

}  // namespace skarrow::texts
