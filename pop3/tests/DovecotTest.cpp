// Pop3Client over TcpConnection against a real Dovecot on 127.0.0.1, with a
// generated Maildir. Skipped when dovecot is not installed.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DovecotServer.h"
#include "pop3/Pop3Client.h"
#include "pop3/TcpConnection.h"

namespace skarrow {
namespace {

using testsupport::DovecotServer;
using testsupport::TestMessage;
using Lines = std::vector<std::string>;

class Dovecot : public ::testing::Test {
protected:
    void SetUp() override {
        if (DovecotServer::FindBinary().empty()) GTEST_SKIP() << "dovecot is not installed";
        messages_ = server_.Generate(5, 7);
        std::string error;
        ASSERT_TRUE(server_.Start(&error)) << error;
        options_.host = server_.Host();
        options_.port = server_.Port();
        options_.user = server_.User();
        options_.password = server_.Password();
        client_.OnQuit = [this](Pop3Client&) { log_.push_back("quit"); };
        client_.OnDelete = [this](Pop3Client&, std::uint16_t id) {
            log_.push_back("delete " + std::to_string(id));
        };
    }

    // Logs the error report that ended a command.
    Pop3Result Note(Pop3Result result) {
        if (result.code != 0) log_.push_back("error " + std::to_string(result.code));
        return result;
    }

    void LogOn() {
        client_.Connect(options_);
        ASSERT_FALSE(client_.Failed()) << server_.Log();
        const Pop3Result logon = client_.Login();
        ASSERT_TRUE(logon) << logon.text << "\n" << server_.Log();
    }

    DovecotServer server_{"alice", "s3cret pass"};
    ConnectOptions options_;
    std::vector<TestMessage> messages_;
    Pop3Client client_{std::make_unique<TcpConnection>()};
    Lines log_;
};

Lines SplitCrLf(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST_F(Dovecot, CheckSessionReadsCountsListingAndHeaders) {
    LogOn();
    // Asked before logon: Dovecot offers pipelining and USER there already.
    EXPECT_TRUE(client_.ServerCapabilities().Has("PIPELINING"));
    EXPECT_TRUE(client_.ServerCapabilities().Has("user"));
    EXPECT_TRUE(client_.Pipelining());
    EXPECT_TRUE(client_.Stat());
    EXPECT_EQ(client_.NewCount(), 0);  // Dovecot refuses LAST
    EXPECT_EQ(client_.MsgCount(), 5);
    EXPECT_TRUE(client_.Connected());

    std::string listing;
    client_.List(listing);
    ASSERT_EQ(listing.substr(0, 1), "\n");
    const Lines entries = SplitCrLf(listing.substr(1));
    ASSERT_EQ(entries.size(), 6u);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(entries[n - 1].rfind(std::to_string(n) + " ", 0), 0u) << entries[n - 1];
    }
    EXPECT_EQ(entries[5], ".");

    for (const TestMessage& m : messages_) {
        SCOPED_TRACE("message " + std::to_string(m.number));
        std::string text;
        client_.Top(static_cast<std::uint16_t>(m.number), 30, text);
        ASSERT_EQ(text.substr(0, 1), "\n");
        const Lines lines = SplitCrLf(text.substr(1));
        auto has = [&lines](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        EXPECT_TRUE(has("From: " + m.from));
        EXPECT_TRUE(has("Subject: " + m.subject));
        EXPECT_TRUE(has("Message-ID: " + m.messageId));
        EXPECT_TRUE(has("." + m.bodyLines.back()));  // the stuffed dot stays doubled
        EXPECT_EQ(lines.back(), ".");
    }
    std::string few;
    client_.Top(1, 1, few);
    const Lines fewLines = SplitCrLf(few.substr(1));
    const auto blank = std::find(fewLines.begin(), fewLines.end(), "");
    ASSERT_NE(blank, fewLines.end());
    EXPECT_EQ(fewLines.end() - blank, 3);  // the blank line, one body line, "."

    client_.Quit();
    EXPECT_FALSE(client_.Connected());
    EXPECT_EQ(log_, Lines{"quit"});
    EXPECT_EQ(server_.MessageCount(), 5);
}

TEST_F(Dovecot, DeleThenQuitRemovesTheMessage) {
    LogOn();
    client_.Stat();
    client_.Dele(2);
    EXPECT_EQ(client_.MsgCount(), 4);
    EXPECT_TRUE(server_.HasMessage(messages_[1].messageId));  // only marked so far
    client_.Quit();
    EXPECT_EQ(log_, (Lines{"delete 2", "quit"}));
    EXPECT_FALSE(server_.HasMessage(messages_[1].messageId));
    EXPECT_TRUE(server_.HasMessage(messages_[0].messageId));
    EXPECT_EQ(server_.MessageCount(), 4);
}

TEST_F(Dovecot, DeleOfADeletedMessageIsRefusedAndNothingIsRemoved) {
    LogOn();
    client_.Stat();
    Note(client_.Dele(3));
    Note(client_.Dele(3));
    EXPECT_FALSE(client_.Connected());
    EXPECT_EQ(log_, (Lines{"delete 3", "quit", "error 2003"}));
    // Closed without an accepted QUIT: the server keeps every message.
    EXPECT_EQ(server_.MessageCount(), 5);
}

TEST_F(Dovecot, WrongPasswordIsRefused) {
    options_.password = "wrong";
    client_.Connect(options_);
    ASSERT_FALSE(client_.Failed());
    EXPECT_FALSE(Note(client_.Login()));
    EXPECT_FALSE(client_.Connected());
    EXPECT_TRUE(client_.Failed());
    EXPECT_EQ(log_, (Lines{"quit", "error 2001"}));
}

}  // namespace
}  // namespace skarrow
