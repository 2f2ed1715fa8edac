#include <gtest/gtest.h>

#include "Fakes.h"
#include "TestText.h"
#include "check/MessageActions.h"

namespace skarrow {
namespace {

using test::Crlf;

TEST(DisplayLines, DropFirstLineAndStopAtUuencodedPart) {
    struct Case {
        std::string stored;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {Crlf({"", "Subject: a", "", "Hi", "", "Bye", "."}),
         {"Subject: a", "", "Hi", "", "Bye", "."}},
        {Crlf({"", "Subject: a", "", "begin 644 x.exe", "M9F]O", "."}), {"Subject: a", ""}},
        {Crlf({"", "Subject: a", "", "begin 5", "begin6", "."}),
         {"Subject: a", "", "begin 5", "begin6", "."}},
        {Crlf({"", "begin 666 first", "."}), {}},
        {"", {}},
        {Crlf({""}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        EXPECT_EQ(DisplayLines(c.stored), c.lines);
    }
}

TEST(LearnedEntry, AddressRules) {
    struct Case {
        std::string sender, entry;
    };
    const Case cases[] = {
        {R"("Spam King" <king@spam.test>)", "king@spam.test"},
        {"king@spam.test", "king@spam.test"},
        {"<king@spam.test>", "king@spam.test"},
        {"Spam King <no at-sign>", "Spam King <no at-sign>"},
        {"<king@spam.test", ""},
        {"x> <king@spam.test>", ""},  // the first ">" comes before the first "<"
        {"*<boss@x.test>", "*<boss@x.test>"},
        {"a@b <>", ""},
        {"<a@b> <c@d>", "a@b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        EXPECT_EQ(LearnedEntry(c.sender), c.entry);
    }
}

}  // namespace
}  // namespace skarrow
