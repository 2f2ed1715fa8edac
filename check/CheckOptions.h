#pragma once
// The options that steer a check and the actions on its rows, declared once:
// each one's name (the value it is kept under in the settings store's Options
// key), its default and, for a number, its bounds. The Setup Filter window,
// the timer and skarrow-check all take them from here; the settings store
// reads them into a CheckOptions (settings/StoredOptions.h).

#include <algorithm>
#include <string_view>

namespace skarrow {

namespace options {

/// An option that is on or off.
struct Flag {
    std::string_view name;
    bool defaultValue;
    /// How the store keeps it: kPresence is on while the value exists ("1")
    /// and off while it is absent; kZeroIsOff holds "1" or "0", so that a
    /// store written before the option existed means the default (on).
    enum class Storage { kPresence, kZeroIsOff } storage = Storage::kPresence;
};

/// A whole number within bounds.
struct Number {
    std::string_view name;
    int defaultValue;
    int min;
    int max;

    /// value brought to the nearer bound.
    constexpr int Clamp(int value) const { return std::clamp(value, min, max); }
    constexpr bool Holds(int value) const { return value >= min && value <= max; }
};

/// "Filter mail when receive": the filter list ticks spam as it is listed.
inline constexpr Flag kUseFilter{"UseFilter", false};
/// "Remember spamer on delete": deleting adds the sender to the filter list.
inline constexpr Flag kLearn{"Learn", false};
/// "Do not preview messages": delete without asking. On at every start; the
/// stored value can only turn it on.
inline constexpr Flag kNoConfirmation{"NoConfirmation", true};
/// "Show decoded sender and subject": the list shows the readable forms of
/// From, Subject and Date, and the body preview decodes text parts.
inline constexpr Flag kDecodeHeaders{"DecodeHeaders", true, Flag::Storage::kZeroIsOff};
/// "Match decoded text too": filter entries also match the decoded From and
/// Subject.
inline constexpr Flag kMatchDecoded{"MatchDecoded", false};
/// "Receive N message lines for preview": body lines fetched with each header.
inline constexpr Number kLines{"Lines", 15, 1, 30};
/// "Server timeout": seconds the server may send nothing before the waiting
/// command ends, also the bound on connecting.
inline constexpr Number kTimeout{"Timeout", 60, 1, 3600};
/// "Check every N minutes": 0 is off; at most one day.
inline constexpr Number kCheckInterval{"CheckInterval", 0, 0, 1440};
/// "Also tick mail like the spam I deleted": a row whose learned score is at
/// or above the threshold is ticked too, and deleting with "Remember spamer
/// on delete" teaches the learned filter. On unless stored as "0".
inline constexpr Flag kLearnedFilter{"LearnedFilter", true, Flag::Storage::kZeroIsOff};
/// The threshold of the learned score in hundredths: 50 ticks from 0.50 on.
inline constexpr Number kLearnedThreshold{"LearnedThreshold", 50, 1, 100};

}  // namespace options

/// The options as one value, each within its bounds.
struct CheckOptions {
    bool useFilter = options::kUseFilter.defaultValue;
    bool learn = options::kLearn.defaultValue;
    bool noConfirmation = options::kNoConfirmation.defaultValue;
    bool decodeHeaders = options::kDecodeHeaders.defaultValue;
    bool matchDecoded = options::kMatchDecoded.defaultValue;
    int lines = options::kLines.defaultValue;
    int timeoutSeconds = options::kTimeout.defaultValue;
    int checkInterval = options::kCheckInterval.defaultValue;
    bool learnedFilter = options::kLearnedFilter.defaultValue;
    int learnedThreshold = options::kLearnedThreshold.defaultValue;  // hundredths

    friend bool operator==(const CheckOptions&, const CheckOptions&) = default;
};

}  // namespace skarrow
