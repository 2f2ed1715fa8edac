#include <gtest/gtest.h>

#include "check/StoredText.h"

namespace skarrow {
namespace {

TEST(StoredText, EveryLineBreakBecomesCrLf) {
    struct Case {
        std::string top, stored;
    };
    const Case cases[] = {
        {"\nSubject: a\r\n\r\nbody\r\n.\r\n", "\r\nSubject: a\r\n\r\nbody\r\n.\r\n"},
        {"\nSubject: a\n\nbody\n.\n", "\r\nSubject: a\r\n\r\nbody\r\n.\r\n"},
        {"a\rb", "a\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"},  // LF then CR: two breaks
        {"a\r\r\nb", "a\r\n\r\nb"},
        {"", ""},
        {"\r", "\r\n"},
        {std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.top));
        EXPECT_EQ(MakeStoredText(c.top), c.stored);
    }
}

TEST(StoredText, SplitLinesAtAnyLineBreak) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"\r\nSubject: a\r\n\r\nbody\r\n.\r\n", {"", "Subject: a", "", "body", "."}},
        {"\n1 1205\r\n2 3410\r\n.\r\n", {"", "1 1205", "2 3410", "."}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\n\rb", {"a", "", "b"}},
        {"", {}},
        {"\r\n", {""}},
        {"x", {"x"}},
        {"x\n\n", {"x", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const auto views = SplitLines(c.text);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.lines);
    }
}

}  // namespace
}  // namespace skarrow
