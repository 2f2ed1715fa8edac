/*
 * Moves check options between a StoreKey and a CheckOptions. ReadStoredOptions fills the options
 * from the key through one helper for flags and one for numbers. The two WriteStoredOption
 * overloads each store a single changed option. Flags are kept in one of two forms, kZeroIsOff
 * text or presence of a value, and the reader and writers pick the form from the same
 * option.storage field. Numbers pass through the option's Clamp both when read and when written.
 */
#include "settings/StoredOptions.h"

#include "settings/StoreLayout.h"

namespace skarrow {

namespace {

// A failure to tell whether a value exists is the store's own; an integer
// that will not read is just absent or of another type.
Status ReadFlag(const StoreKey& key, const options::Flag& option, bool& on) {
    // A kZeroIsOff flag is read as text; if ReadString fails for any reason, the flag keeps its
    // prior value and success is returned.
    if (option.storage == options::Flag::Storage::kZeroIsOff) {
        if (auto text = key.ReadString(option.name)) on = text.value() != layout::kFlagOff;
        return {};
    }
    // A presence flag depends only on whether the value exists: an existing value turns it on
    // whatever it holds, and an absent one leaves it unchanged, so this reader never turns a flag
    // off.
    auto exists = key.ValueExists(option.name);
    if (!exists) return exists.status();
    if (exists.value()) on = true;
    return {};
}

void ReadNumber(const StoreKey& key, const options::Number& option, int& value) {
    if (auto stored = key.ReadInteger(option.name)) value = option.Clamp(stored.value());
}

}  // namespace

Status ReadStoredOptions(const StoreKey& key, CheckOptions& options) {
    ReadNumber(key, options::kTimeout, options.timeoutSeconds);
    if (Status st = ReadFlag(key, options::kDecodeHeaders, options.decodeHeaders); !st) return st;
    if (Status st = ReadFlag(key, options::kLearnedFilter, options.learnedFilter); !st) return st;
    // Binds each flag descriptor to the field it fills, so the four flags share one read-and-stop
    // loop.
    struct FlagField {
        const options::Flag& option;
        bool& on;
    };
    for (const FlagField& flag : {FlagField{options::kMatchDecoded, options.matchDecoded},
                                  FlagField{options::kNoConfirmation, options.noConfirmation},
                                  FlagField{options::kUseFilter, options.useFilter},
                                  FlagField{options::kLearn, options.learn}}) {
        if (Status st = ReadFlag(key, flag.option, flag.on); !st) return st;
    }
    ReadNumber(key, options::kCheckInterval, options.checkInterval);
    ReadNumber(key, options::kLines, options.lines);
    ReadNumber(key, options::kLearnedThreshold, options.learnedThreshold);
    return {};
}

Status WriteStoredOption(StoreKey& key, const options::Flag& option, bool on) {
    if (option.storage == options::Flag::Storage::kZeroIsOff)
        return key.WriteString(option.name, on ? layout::kFlagOn : layout::kFlagOff);
    return on ? key.WriteString(option.name, layout::kFlagOn) : key.DeleteValue(option.name);
}

Status WriteStoredOption(StoreKey& key, const options::Number& option, int value) {
    const int kept = option.Clamp(value);
    // The value is removed only when both the clamped value and the default are 0; any other
    // value, including 0 for an option whose default is not 0, is written as an integer.
    if (kept == 0 && option.defaultValue == 0) return key.DeleteValue(option.name);
    return key.WriteInteger(option.name, kept);
}

}  // namespace skarrow
