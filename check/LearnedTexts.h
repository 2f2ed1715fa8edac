#pragma once
// The texts of the learned filter and of the sender guard, in one place.

#include <string_view>

namespace skarrow::texts {

/// How every why-text of a ticked row begins.
inline constexpr std::string_view kTickedPrefix = "Ticked: ";
/// Why a row is ticked: by a block entry (%1 the entry) ...
inline constexpr std::string_view kTickedContains = "Ticked: contains \"%1\"";
/// ... or by its learned score: "Ticked: looks like spam (0.99: "a", "b")".
inline constexpr std::string_view kTickedLooksLikeSpam = "Ticked: looks like spam";
/// The learned score of a row that is not ticked: "Spam score 0.12".
inline constexpr std::string_view kSpamScore = "Spam score ";

// Why the sender of a deleted message was not learned into the block list.
/// "Not learned: a@b.test (also sent mail you kept)".
inline constexpr std::string_view kNotLearned = "Not learned: ";
inline constexpr std::string_view kSkippedKeptSender = "also sent mail you kept";
inline constexpr std::string_view kSkippedListSender = "is a mailing list";

/// The counts file could not be written; the reason follows.
inline constexpr std::string_view kLearningFailed = "The learned filter could not learn: ";

}  // namespace skarrow::texts
