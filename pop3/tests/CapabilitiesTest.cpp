// The one reader of CAPA replies, used by the client before logon and by the
// STLS negotiation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pop3/Capabilities.h"

namespace skarrow {
namespace {

TEST(Capabilities, NamesAndArgumentsOfAReply) {
    const Capabilities caps = Capabilities::FromReplyText(
        "\nTOP\r\nuser\r\nSASL PLAIN  LOGIN\r\n  pipelining \r\nIMPLEMENTATION x y\r\n.\r\n");
    struct Case {
        const char* name;
        bool listed;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"TOP", true, {}},
        {"USER", true, {}},
        {"Pipelining", true, {}},
        {"sasl", true, {"PLAIN", "LOGIN"}},
        {"IMPLEMENTATION", true, {"x", "y"}},
        {"STLS", false, {}},
        {"PIPE", false, {}},       // a prefix is not the name
        {"PLAIN", false, {}},      // an argument is not a name
        {"", false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(caps.Has(k.name), k.listed);
        EXPECT_EQ(caps.Arguments(k.name), k.arguments);
    }
    EXPECT_FALSE(caps.Empty());
}

TEST(Capabilities, NothingAfterTheTerminatorAndNothingFromAnEmptyReply) {
    const Capabilities caps = Capabilities::FromReplyText("\nTOP\r\n.\r\nSTLS\r\n");
    EXPECT_TRUE(caps.Has("TOP"));
    EXPECT_FALSE(caps.Has("STLS"));
    EXPECT_TRUE(Capabilities::FromReplyText("\n.\r\n").Empty());
    EXPECT_TRUE(Capabilities().Empty());
    EXPECT_FALSE(Capabilities().Has("TOP"));
}

}  // namespace
}  // namespace skarrow
