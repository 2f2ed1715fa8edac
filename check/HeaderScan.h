#pragma once
// Makes the row of one fetched message from its stored text and its listing
// line: From, Subject, Date, attachment mark and size, the cell pictures, the
// sender value, and the tick when filtering finds it to be spam, with the
// entry that ticked it. The cells come from plain text tests on the raw lines;
// when asked, the scan also makes their readable forms: the From and Subject
// it found, unfolded and decoded, and the Date header as a point in time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "check/LearnedFilter.h"
#include "check/MessageTable.h"
#include "check/ScanErrors.h"

namespace skarrow {

/// A line is cut to this many characters before any test.
inline constexpr std::size_t kMaxScannedLine = 4096;
/// Lines of a stored text past this one are never decoded for display.
inline constexpr std::size_t kMaxDecodedLines = 10000;
/// Converters that decoding one message may open; words in charsets past
/// that stay as received.
inline constexpr std::uint64_t kMaxConverterOpensPerMessage = 4;

/// What the scan needs from the session around it.
struct ScanHooks {
    /// Lets the window process its messages; may throw to stop the check.
    std::function<void()> processMessages;
    /// Moves the progress bar.
    std::function<void(int)> setProgress;
    /// After each scanned line, when set: both of the above in one call (the
    /// progress bar to the message number, then the window's messages), which
    /// a session that does both for every line of every message prefers.
    std::function<void(int)> lineScanned;
    /// The spam decision, asked after the line scan with the text to search
    /// (the stored text; with matchDecoded also the decoded From and Subject
    /// values after it, each on a line of its own): the entry that makes the
    /// message spam, or nothing. Unset when filtering is off for this message.
    std::function<std::optional<std::string>(std::string_view)> spamEntry;
    /// The learned score of the stored text, or nothing when the learned
    /// filter cannot judge yet. Unset when the learned filter is off.
    std::function<std::optional<LearnedScore>(std::string_view)> learnedScore;
    /// A score at or above this ticks the row.
    double learnedThreshold = 0.5;
    /// Whether a trusted-sender entry occurs in the text (searched as
    /// spamEntry searches); asked only when the learned score would tick.
    /// Unset: none does.
    std::function<bool(std::string_view)> trusted;
    /// Make the readable forms of the row.
    bool decode = false;
    /// Let the filter search the decoded From and Subject too (needs decode).
    bool matchDecoded = false;
};

/// The size in a listing line: the text after its first blank as an integer
/// (leading blanks and a sign allowed). Throws ConvertError otherwise.
int ListingSize(std::string_view listingLine);

/// The caption shown for a From value: the part before the first "<", without
/// a leading double quote, up to the next double quote; the whole value when
/// that leaves nothing.
std::string DisplayFrom(std::string_view value);
/// The same caption as a view of the value.
std::string_view DisplayPart(std::string_view value);

/// True when the text holds "multipart/mixed" in any mix of ASCII case.
bool HasMixedParts(std::string_view stored);

/// What a row says of its tick as it stands now: while ticked by a filter,
/// why (`Ticked: contains "entry"`, `Ticked: looks like spam (0.99: ...)`);
/// otherwise its learned score ("Spam score 0.12") when it was scored, else
/// nothing. A row the user ticked or unticked says only its score.
std::string RowWhyText(const MessageRow& row);
std::string RowWhyText(const RowView& row);

/// Appends the row of message n to the table and its sender value, then fills
/// the row line by line. Throws at the first line, with the row as far as it
/// was filled: ConvertError when the listing line holds no number, Exception
/// when there is no listing line. Also passes on whatever the hooks throw.
void MakeMessageRow(MessageTable& table, int n, std::string_view stored,
                    std::optional<std::string_view> listingLine, const ScanHooks& hooks);

/// The decoded From and Subject values that the spam decision searches after
/// the stored text when the scan matches decoded forms.
struct DecodedValues {
    std::string from;
    std::string subject;
};

/// MakeMessageRow in two halves, for a row made ahead of its check: the scan
/// of the text (row, sender value, cells, readable forms; no tick), which
/// depends on the text and hooks.decode and hooks.matchDecoded alone, and the
/// spam decision on that row, made with the filters as they are when it is
/// asked. Together they make the row MakeMessageRow makes. ScanMessageRow
/// returns the row's index and, with matchDecoded, fills decoded; it throws
/// as MakeMessageRow does.
int ScanMessageRow(MessageTable& table, int n, std::string_view stored,
                   std::optional<std::string_view> listingLine, const ScanHooks& hooks,
                   DecodedValues* decoded);
void TickMessageRow(MessageTable& table, int r, std::string_view stored,
                    const DecodedValues& decoded, const ScanHooks& hooks);

}  // namespace skarrow
