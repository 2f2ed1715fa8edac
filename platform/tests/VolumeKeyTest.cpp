// The volume key: its form, and what a failing query leaves.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/VolumeKey.h"

namespace skarrow {
namespace {

TEST(VolumeKey, EightUpperCaseDigitsWithLeadingZeros) {
    struct Case {
        std::uint32_t serial;
        const char* key;
    };
    // Each serial comes out as eight upper-case digits with leading zeros, e.g. 0x1A2B becomes
    // "00001A2B".
    const Case cases[] = {{0, "00000000"},
                          {0x1A2B, "00001A2B"},
                          {0xDEADBEEF, "DEADBEEF"},
                          {0xFFFFFFFF, "FFFFFFFF"},
                          {0x0000000F, "0000000F"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(FormatVolumeKey(c.serial), c.key);
        // A builder whose query succeeds on its first call must give the same key as
        // FormatVolumeKey.
        VolumeKeyBuilder builder([&] { return std::optional<std::uint32_t>(c.serial); });
        EXPECT_EQ(builder.Build(), c.key);
    }
}

TEST(VolumeKey, FailingQueryKeepsTheLastGoodSerial) {
    // Each answer in turn: a serial, or nothing (failure), or a throw (-1).
    const std::vector<std::int64_t> answers = {-2, 0xABCD1234, -2, -1, 0x00C0FFEE, -2};
    // Before any success the key is "00000000"; after that, each failure or throw repeats the last
    // good serial, as at steps 2 and 3 after 0xABCD1234.
    const std::vector<std::string> keys = {"00000000", "ABCD1234", "ABCD1234",
                                           "ABCD1234", "00C0FFEE", "00C0FFEE"};
    std::size_t call = 0;
    VolumeKeyBuilder builder([&]() -> std::optional<std::uint32_t> {
        // call advances once per Build, so the answers are used in order.
        const std::int64_t answer = answers[call++];
        if (answer == -1) throw std::runtime_error("query failed");
        if (answer < 0) return std::nullopt;
        return static_cast<std::uint32_t>(answer);
    });
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(builder.Build(), keys[i]);
    }
}

TEST(VolumeKey, RootOfThisMachineGivesAStableKey) {
    const auto serial = QueryRootFilesystemId();
    ASSERT_TRUE(serial.has_value()) << "statvfs on / failed";
    // The static builder queries afresh on each call, so while statvfs succeeds the key matches
    // the formatted id and is the same twice.
    const std::string key = BuildVolumeKey();
    EXPECT_EQ(key, FormatVolumeKey(*serial));
    EXPECT_EQ(key, BuildVolumeKey());
}

}  // namespace
}  // namespace skarrow
