// The program's wrappers around the exports.

#include <gtest/gtest.h>

#include "RegisterClient.h"

namespace skarrow::reg {
namespace {

// Each case gives the text and the count the length byte must show. A zero byte in the middle is
// kept, 255 fits whole, and 256 or 1000 are cut to their first 255.
TEST(RegisterClient, CountedFormCutsAt255AndKeepsZeroBytes) {
    struct Case {
        std::string text;
        std::size_t kept;
    };
    const Case cases[] = {{"", 0},
                          {std::string("a\0b", 3), 3},
                          {std::string(255, 'x'), 255},
                          {std::string(256, 'y'), 255},
                          {std::string(1000, 'z'), 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        const CountedString counted = ToCounted(c.text);
        EXPECT_EQ(counted[0], c.kept);
        EXPECT_EQ(FromCounted(counted), c.text.substr(0, c.kept));
    }
}

// 183 is the longest plain whose encoded text fits: 183 bytes plus a fill of 1 make 184, which
// encode to 246 characters. For the empty plain the wrong-key check compares with "x", because an
// empty stored text deciphers to "".
TEST(RegisterClient, RoundTripThroughTheLibrary) {
    const std::string key = "00A1B2C3";
    for (const std::string& plain :
         {std::string(), std::string("p"), std::string("password"), std::string(183, 'q')}) {
        SCOPED_TRACE(plain);
        const std::string stored = EncryptString(plain, key);
        EXPECT_EQ(stored.empty(), plain.empty());
        EXPECT_EQ(DecryptString(stored, key), plain);
        EXPECT_NE(DecryptString(stored, "00A1B2C4"), plain.empty() ? "x" : plain);
    }
    EXPECT_EQ(EncryptString("password", ""), "");
    EXPECT_EQ(DecryptString(EncryptString("password", key), ""), "");
}

// Both inputs are cut by ToCounted. The 255 plain bytes plus a fill of 1 make 256 bytes, which
// need 342 characters and are cut back to 255.
TEST(RegisterClient, LongInputsAreCutBeforeTheCall) {
    const std::string key(300, 'k');  // only the first 255 reach the library
    const std::string plain(300, 'p');
    EXPECT_EQ(EncryptString(plain, key), EncryptString(plain.substr(0, 255), key.substr(0, 255)));
    EXPECT_EQ(EncryptString(plain, key).size(), 255u);
}

}  // namespace
}  // namespace skarrow::reg
