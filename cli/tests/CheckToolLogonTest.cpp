// skarrow-check's logon: --auth against a real Dovecot that offers every
// method, a method the server does not offer, and a server asking for a
// logon delay, which a second run honours without connecting. No password
// reaches the output.

#include <gtest/gtest.h>

#include <memory>

#include "DovecotServer.h"
#include "ScriptedServer.h"
#include "ToolProcess.h"

namespace skarrow::test {
namespace {

using testsupport::DovecotServer;
using testsupport::ParseScript;
using testsupport::ScriptedServer;
using Script = std::vector<std::string>;

Script Join(Script a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Script kEmptyMailbox = {"C: STAT\r\n", "S: +OK 0 0\r\n", "C: LAST\r\n", "S: +OK 0\r\n",
                              "C: QUIT\r\n", "S: +OK bye\r\n"};

class LogonToolTest : public ::testing::Test {
protected:
    ChildResult Run(int port, std::vector<std::string> extra, const std::string& secret = "pw") {
        std::vector<std::string> args = {"--host", "127.0.0.1", "--port", std::to_string(port),
                                         "--user", "bob"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The logon delays go to this test's cache folder.
        return RunTool(args, {{"SKARROW_PASSWORD", secret},
                              {"XDG_CACHE_HOME", cache_.path().string()}});
    }
    TempDir cache_;
};

TEST_F(LogonToolTest, MethodTheServerDoesNotOfferEndsWithItsOffer) {
    ScriptedServer server({ParseScript({"S: +OK ready\r\n", "C: CAPA\r\n",
                                        "S: +OK\r\nSASL PLAIN\r\n.\r\n", "C: QUIT\r\n",
                                        "S: +OK bye\r\n"})});
    const ChildResult r = Run(server.Port(), {"--auth", "cram-md5"});
    EXPECT_EQ(r.exit, 3) << r.err;
    EXPECT_EQ(Lines(r.err),
              (std::vector<std::string>{"Wait a moment, please...",
                                        "The server does not offer the logon method CRAM-MD5; it "
                                        "offers PLAIN."}));
    ASSERT_TRUE(server.WaitDone(5000));
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

TEST_F(LogonToolTest, SecondRunWithinTheLogonDelayDoesNotConnect) {
    ScriptedServer server({ParseScript(Join({"S: +OK ready\r\n", "C: CAPA\r\n",
                                             "S: +OK\r\nUSER\r\nLOGIN-DELAY 900\r\n.\r\n",
                                             "C: USER bob\r\n", "S: +OK\r\n", "C: PASS pw\r\n",
                                             "S: +OK in\r\n"},
                                            kEmptyMailbox))});
    const ChildResult first = Run(server.Port(), {});
    EXPECT_EQ(first.exit, 0) << first.err;
    ASSERT_TRUE(server.WaitDone(5000));
    const ChildResult second = Run(server.Port(), {});
    EXPECT_EQ(second.exit, 5) << second.err;
    ASSERT_EQ(Lines(second.err).size(), 1u) << second.err;
    EXPECT_TRUE(second.err.starts_with("The server allows one logon every 900 seconds. Wait "))
        << second.err;
    EXPECT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

class DovecotLogonToolTest : public LogonToolTest {
protected:
    void SetUp() override {
        if (DovecotServer::FindBinary().empty()) GTEST_SKIP() << "dovecot is not installed";
        server_ = std::make_unique<DovecotServer>("bob", "s3cret pass");
        server_->SetAuthMechanisms("plain login cram-md5 scram-sha-1 scram-sha-256 apop");
        server_->Generate(3, 5);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    std::unique_ptr<DovecotServer> server_;
};

TEST_F(DovecotLogonToolTest, AuthChoosesTheMethodAndNoPasswordIsPrinted) {
    const struct {
        const char* auth;
        const char* logged;
    } cases[] = {{"auto", "SCRAM-SHA-256"}, {"apop", "APOP"}, {"cram-md5", "CRAM-MD5"},
                 {"scram-sha-1", "SCRAM-SHA-1"}};
    for (const auto& c : cases) {
        const ChildResult r = Run(server_->Port(), {"--auth", c.auth}, server_->Password());
        EXPECT_EQ(r.exit, 0) << c.auth << ": " << r.err;
        EXPECT_EQ(Lines(r.out).size(), 3u) << c.auth;
        const std::string log = server_->Log();
        EXPECT_NE(log.rfind(std::string("method=") + c.logged + ","), std::string::npos) << c.auth;
        EXPECT_EQ((r.out + r.err).find(server_->Password()), std::string::npos);
    }
    const ChildResult wrong = Run(server_->Port(), {"--auth", "scram-sha-256"}, "not it");
    EXPECT_EQ(wrong.exit, 3);
    EXPECT_EQ(Lines(wrong.err),
              (std::vector<std::string>{"Wait a moment, please...", "Unauthorized access..."}));
    EXPECT_EQ(server_->Log().find(server_->Password()), std::string::npos);
    EXPECT_EQ(server_->Log().find("not it"), std::string::npos);
}

}  // namespace
}  // namespace skarrow::test
