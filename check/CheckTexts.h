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

/// "You have N new msg(s) of M".
inline std::string CountText(unsigned newCount, unsigned total) {
    return "You have " + std::to_string(newCount) + " new msg(s) of " + std::to_string(total);
}

}  // namespace skarrow::texts
