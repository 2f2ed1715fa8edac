// The line buffer under the POP3 client: lines come out whole whatever the
// reads were, and what follows a line stays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pop3/ReplyReader.h"

namespace skarrow {
namespace {

std::vector<std::string> Drain(ReplyReader& reader) {
    std::vector<std::string> lines;
    while (const auto line = reader.NextLine()) lines.emplace_back(*line);
    return lines;
}

TEST(ReplyReader, LinesComeOutWholeWhereverTheReadsSplitThem) {
    const std::string bytes = "+OK 2\r\nbare LF\n\r\n.\r\ntail without end";
    const std::vector<std::string> expected = {"+OK 2\r\n", "bare LF\n", "\r\n", ".\r\n"};
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        for (std::size_t step : {std::size_t{1}, std::size_t{3}, bytes.size()}) {
            SCOPED_TRACE("cut " + std::to_string(cut) + " step " + std::to_string(step));
            ReplyReader reader;
            std::vector<std::string> lines;
            for (std::size_t at = 0; at < bytes.size(); at += step) {
                const std::size_t end = std::min({at + step, bytes.size()});
                // Reads broken at `cut` as well as every `step` bytes.
                if (at < cut && cut < end) {
                    reader.Append(std::string_view(bytes).substr(at, cut - at));
                    for (auto& l : Drain(reader)) lines.push_back(l);
                    reader.Append(std::string_view(bytes).substr(cut, end - cut));
                } else {
                    reader.Append(std::string_view(bytes).substr(at, end - at));
                }
                for (auto& l : Drain(reader)) lines.push_back(l);
            }
            EXPECT_EQ(lines, expected);
            EXPECT_EQ(reader.Pending(), std::string("tail without end").size());
        }
    }
}

TEST(ReplyReader, ALongLineGrowingReadByReadIsKeptAndClearForgetsIt) {
    ReplyReader reader;
    reader.Append("x\r\n");
    ASSERT_TRUE(reader.NextLine());
    const std::string kilobyte(1024, 'y');
    for (int i = 0; i < 4096; ++i) {
        reader.Append(kilobyte);
        ASSERT_FALSE(reader.NextLine());
    }
    EXPECT_EQ(reader.Pending(), 4096u * 1024u);
    reader.Append("\r\nnext");
    const auto line = reader.NextLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), 4096u * 1024u + 2);
    EXPECT_EQ(reader.Pending(), 4u);
    reader.Clear();
    EXPECT_EQ(reader.Pending(), 0u);
    EXPECT_FALSE(reader.NextLine());
}

}  // namespace
}  // namespace skarrow
