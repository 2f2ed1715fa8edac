#pragma once
// The check options as the settings store keeps them under Options: one
// reader that turns the key into a CheckOptions, and the writers the Setup
// Filter window stores each change with. Names, defaults and bounds are the
// engine's (check/CheckOptions.h).

#include "check/CheckOptions.h"
#include "common/Status.h"
#include "settings/SettingsStore.h"

namespace skarrow {

/// Reads every option of key into options, in this order: Timeout,
/// DecodeHeaders, LearnedFilter, MatchDecoded, NoConfirmation, UseFilter,
/// Learn, CheckInterval, Lines, LearnedThreshold. A presence flag that exists
/// turns its option on (nothing is turned off); a kZeroIsOff flag
/// (DecodeHeaders, LearnedFilter) is off only when it holds "0"; a
/// number is brought into its bounds. A value that is absent or of another
/// type leaves the option as options holds it. Writes nothing. A store
/// failure ends the reading there and is returned; what was read stays.
Status ReadStoredOptions(const StoreKey& key, CheckOptions& options);

/// Stores a flag as its option says: a presence flag as "1" or by deleting
/// the value, a kZeroIsOff flag as "1" or "0".
Status WriteStoredOption(StoreKey& key, const options::Flag& option, bool on);
/// Stores a number, brought into its bounds, as an integer value; 0 deletes
/// the value when 0 is the option's default (an interval that is off).
Status WriteStoredOption(StoreKey& key, const options::Number& option, int value);

}  // namespace skarrow
