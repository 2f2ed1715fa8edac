/*
 * Checks ParseUidlListing against a table of listings for three messages. Each case pairs listing
 * text with the id expected for messages 1 to 3, where an empty string means no id, and the loop
 * compares the whole result vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pop3/UidlListing.h"

namespace skarrow {
namespace {

// Each case: a listing for three messages and the ids it gives them. A
// message that cannot be told apart for sure gets no id.
TEST(UidlListing, IdsByMessageNumber) {
    // Seventy characters is kept as an id, while seventy-one (longest plus "y") gets none, as the
    // "70 characters and 71" case expects.
    const std::string longest(70, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> ids;  // messages 1..3
    };
    // A repeated id or a repeated number leaves every message involved without an id, since
    // neither can be told apart for sure.
    const Case cases[] = {
        {"all listed", "\n1 a1\r\n2 b2\r\n3 c3\r\n.\r\n", {"a1", "b2", "c3"}},
        {"out of order, lone LF, trailing blank", "\n3 c3\n1 a1 \n2 b2\n.\n", {"a1", "b2", "c3"}},
        {"one left out", "\n1 a1\r\n3 c3\r\n.\r\n", {"a1", "", "c3"}},
        {"one id twice", "\n1 same\r\n2 b2\r\n3 same\r\n.\r\n", {"", "b2", ""}},
        {"one number twice", "\n1 a1\r\n1 z9\r\n2 b2\r\n3 c3\r\n.\r\n", {"", "b2", "c3"}},
        {"a control character", "\n1 a\x01" "1\r\n2 b2\r\n3 c3\r\n.\r\n", {"", "b2", "c3"}},
        {"70 characters and 71", "\n1 " + longest + "\r\n2 " + longest + "y\r\n3 c3\r\n.\r\n",
         {longest, "", "c3"}},
        {"numbers past the count and none", "\n0 zero\r\n4 d4\r\n99999999999999999999 e\r\nx y\r\n"
                                            "2 b2\r\n.\r\n",
         {"", "b2", ""}},
        {"no id after the number", "\n1\r\n2 \r\n3 c3\r\n.\r\n", {"", "", "c3"}},
        {"empty listing", "\n.\r\n", {"", "", ""}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Slot 0 stays empty, so index n holds message n's id and the expected result has count
        // plus one entries.
        std::vector<std::string> expected = {""};
        expected.insert(expected.end(), k.ids.begin(), k.ids.end());
        EXPECT_EQ(ParseUidlListing(k.text, 3), expected);
    }
}

}  // namespace
}  // namespace skarrow
