/*
 * Checks ReadStoredOptions, which turns the raw values under the options key into CheckOptions,
 * and WriteStoredOption, which stores one option so the reader gets back what was meant. Absent
 * values give the defaults, and presence flags are on for any stored string. Integers are clamped
 * into their ranges, while a value of the wrong type or a negative interval is ignored. Each case
 * writes one value, reads the options, then deletes the value, so no case sees another's value.
 */
#include <gtest/gtest.h>

#include <variant>

#include "settings/StoreLayout.h"
#include "settings/StoredOptions.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

namespace L = layout;

class StoredOptionsTest : public ::testing::Test {
protected:
    StoreKey Options() { return store_.OpenKey(L::kOptionsKey, true).value(); }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT needs a void function, and this helper
    // returns the options it read.
    CheckOptions Read() {
        CheckOptions options;
        EXPECT_TRUE(ReadStoredOptions(Options(), options));
        return options;
    }

    test::TempDir dir_;
    SettingsStore store_{dir_ / "settings.sqlite"};
};

TEST_F(StoredOptionsTest, AnEmptyKeyGivesTheDefaults) {
    EXPECT_EQ(Read(), CheckOptions());
    const CheckOptions defaults;
    EXPECT_FALSE(defaults.useFilter);
    EXPECT_FALSE(defaults.learn);
    EXPECT_TRUE(defaults.noConfirmation);
    EXPECT_TRUE(defaults.decodeHeaders);
    EXPECT_FALSE(defaults.matchDecoded);
    EXPECT_EQ(defaults.lines, 15);
    EXPECT_EQ(defaults.timeoutSeconds, 60);
    EXPECT_EQ(defaults.checkInterval, 0);
    EXPECT_TRUE(defaults.learnedFilter);
    EXPECT_EQ(defaults.learnedThreshold, 50);
}

TEST_F(StoredOptionsTest, EachValueAsTheStoreHoldsIt) {
    using Value = std::variant<std::string, std::int32_t>;
    struct Case {
        std::string_view name;
        Value value;
        CheckOptions expected;
    };
    // Starts from the defaults and applies one change, so each expected value differs from
    // CheckOptions() in at most one field.
    auto with = [](auto change) {
        CheckOptions options;
        change(options);
        return options;
    };
    const Case cases[] = {
        {L::kUseFilter, "1", with([](CheckOptions& o) { o.useFilter = true; })},
        {L::kUseFilter, "anything", with([](CheckOptions& o) { o.useFilter = true; })},
        {L::kLearn, "1", with([](CheckOptions& o) { o.learn = true; })},
        {L::kMatchDecoded, "1", with([](CheckOptions& o) { o.matchDecoded = true; })},
        // Present or not, "Do not preview messages" starts on.
        {L::kNoConfirmation, "1", CheckOptions()},
        {L::kDecodeHeaders, "0", with([](CheckOptions& o) { o.decodeHeaders = false; })},
        {L::kDecodeHeaders, "1", CheckOptions()},
        {L::kLines, 7, with([](CheckOptions& o) { o.lines = 7; })},
        {L::kLines, 99, with([](CheckOptions& o) { o.lines = 30; })},
        {L::kLines, 0, with([](CheckOptions& o) { o.lines = 1; })},
        {L::kLines, "7", CheckOptions()},
        {L::kTimeout, 0, with([](CheckOptions& o) { o.timeoutSeconds = 1; })},
        {L::kTimeout, 100000, with([](CheckOptions& o) { o.timeoutSeconds = 3600; })},
        {L::kTimeout, 5, with([](CheckOptions& o) { o.timeoutSeconds = 5; })},
        {L::kCheckInterval, 5000, with([](CheckOptions& o) { o.checkInterval = 1440; })},
        {L::kCheckInterval, -3, CheckOptions()},
        // "Also tick mail like the spam I deleted" is on until stored as "0".
        {options::kLearnedFilter.name, "0", with([](CheckOptions& o) { o.learnedFilter = false; })},
        {options::kLearnedFilter.name, "1", CheckOptions()},
        {options::kLearnedThreshold.name, 80, with([](CheckOptions& o) { o.learnedThreshold = 80; })},
        {options::kLearnedThreshold.name, 0, with([](CheckOptions& o) { o.learnedThreshold = 1; })},
        {options::kLearnedThreshold.name, 500, with([](CheckOptions& o) { o.learnedThreshold = 100; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        StoreKey key = Options();
        // Strings go in as strings and integers as 32-bit integers, so the reader sees exactly the
        // stored type.
        if (const auto* text = std::get_if<std::string>(&c.value))
            ASSERT_TRUE(key.WriteString(c.name, *text));
        else
            ASSERT_TRUE(key.WriteInteger(c.name, std::get<std::int32_t>(c.value)));
        EXPECT_EQ(Read(), c.expected);
        // Deleting the value gives the next case an empty key to start from.
        ASSERT_TRUE(key.DeleteValue(c.name));
    }
}

TEST_F(StoredOptionsTest, WritersStoreEachOptionAsItsReaderTakesIt) {
    StoreKey key = Options();
    CheckOptions changed;
    changed.useFilter = true;
    changed.decodeHeaders = false;
    changed.lines = 30;
    changed.timeoutSeconds = 3600;
    changed.checkInterval = 10;
    ASSERT_TRUE(WriteStoredOption(key, options::kUseFilter, true));
    ASSERT_TRUE(WriteStoredOption(key, options::kDecodeHeaders, false));
    ASSERT_TRUE(WriteStoredOption(key, options::kLines, 31));
    ASSERT_TRUE(WriteStoredOption(key, options::kTimeout, 99999));
    ASSERT_TRUE(WriteStoredOption(key, options::kCheckInterval, 10));
    EXPECT_EQ(Read(), changed);
    EXPECT_EQ(key.ReadString(L::kDecodeHeaders).value(), "0");
    EXPECT_EQ(key.ReadInteger(L::kLines).value(), 30);

    // Off: a presence flag goes, "0" stays for DecodeHeaders' "on when absent",
    // and an interval of 0 goes.
    ASSERT_TRUE(WriteStoredOption(key, options::kUseFilter, false));
    ASSERT_TRUE(WriteStoredOption(key, options::kDecodeHeaders, true));
    // A CheckInterval of 0 is removed instead of stored, and DecodeHeaders on is stored as "1"
    // instead of removed.
    ASSERT_TRUE(WriteStoredOption(key, options::kCheckInterval, 0));
    EXPECT_FALSE(key.ValueExists(L::kUseFilter).value());
    EXPECT_EQ(key.ReadString(L::kDecodeHeaders).value(), "1");
    EXPECT_FALSE(key.ValueExists(L::kCheckInterval).value());
}

}  // namespace
}  // namespace skarrow
