#pragma once
// A check session wired as the main window wires it, over a scripted
// connection: the client's OnQuit runs OnSessionClosed.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "FakeConnection.h"
#include "Fakes.h"
#include "check/CheckSession.h"
#include "check/MessageActions.h"

namespace skarrow::test {

// The transcript pieces every scenario shares.
inline const std::string kListCommand = "C: LIST\r\n";

inline std::vector<std::string> Logon() {
    return {"S: +OK ready\r\n", "C: USER bob\r\n", "S: +OK\r\n", "C: PASS secret\r\n",
            "S: +OK logged in\r\n"};
}

inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

/// A mailbox of `count` plain messages: STAT, LAST (answer `last`, or "-ERR"),
/// LIST and one TOP per message, message k from "user<k>@mail.test".
inline std::vector<std::string> Mailbox(int count, const std::string& last = "+OK 0\r\n") {
    std::vector<std::string> s = {"C: STAT\r\n", "S: +OK " + std::to_string(count) + " 999\r\n",
                                  "C: LAST\r\n", "S: " + last};
    if (count == 0) return s;
    std::string listing = "S: +OK\r\n";
    for (int k = 1; k <= count; ++k)
        listing += std::to_string(k) + " " + std::to_string(100 + k) + "\r\n";
    s.push_back(kListCommand);
    s.push_back(listing + ".\r\n");
    for (int k = 1; k <= count; ++k) {
        s.push_back("C: TOP " + std::to_string(k) + " 15\r\n");
        s.push_back("S: +OK\r\nFrom: user" + std::to_string(k) + "@mail.test\r\nSubject: s" +
                    std::to_string(k) + "\r\n\r\nbody\r\n.\r\n");
    }
    return s;
}

/// How the server answers the CAPA that follows the greeting: the same
/// scenario runs in each, and the user must see the same thing.
enum class Conversation {
    kSequential,  // Pipelining "off": one command at a time though the server lists PIPELINING
    kCapaRefused,  // CAPA refused: one command at a time
    kNoPipelining,  // CAPA answered without PIPELINING
    kPipelined,  // CAPA lists PIPELINING: TOP commands go out ahead
};

inline const char* ConversationName(Conversation c) {
    switch (c) {
        case Conversation::kSequential:
            return "Sequential";
        case Conversation::kCapaRefused:
            return "CapaRefused";
        case Conversation::kNoPipelining:
            return "NoPipelining";
        case Conversation::kPipelined:
            return "Pipelined";
    }
    return "";
}

/// The script as the server speaks it in that conversation: the CAPA exchange
/// goes in right after the greeting (a first step of one "+OK" line, or
/// Logon()'s greeting after a QUIT's reply).
inline std::vector<std::string> InConversation(std::vector<std::string> script, Conversation c) {
    const std::string greeting = Logon().front();
    const std::string reply =
        c == Conversation::kCapaRefused    ? "S: -ERR unknown command\r\n"
        : c == Conversation::kNoPipelining ? "S: +OK\r\nTOP\r\nUSER\r\nUIDL\r\n.\r\n"
                                           : "S: +OK\r\nTOP\r\nUSER\r\npipelining\r\n.\r\n";
    for (std::size_t i = 0; i < script.size(); ++i) {
        const bool oneOkLine = script[i].starts_with("S: +OK") &&
                               script[i].find('\n') == script[i].size() - 1;
        const bool greets = (i == 0 && oneOkLine) ||
                            (script[i] == greeting && i >= 2 && script[i - 2] == "C: QUIT\r\n");
        if (!greets) continue;
        script.insert(script.begin() + static_cast<std::ptrdiff_t>(i) + 1, {"C: CAPA\r\n", reply});
        i += 2;
    }
    return script;
}

class SessionTest : public ::testing::Test {
protected:
    /// The conversation of the next Start (sequential unless a test says otherwise).
    Conversation conversation_ = Conversation::kSequential;

    void Start(const std::vector<std::string>& plain) {
        accounts_.account->pipelining = conversation_ != Conversation::kSequential;
        StartScripted(InConversation(plain, conversation_));
    }

    /// As Start, with the script taken as it is (its own CAPA exchange).
    void StartScripted(const std::vector<std::string>& script) {
        auto connection = std::make_unique<testsupport::FakeConnection>(script);
        connection_ = connection.get();
        // A session and its actions let go of their client when they end, so
        // a second Start ends them before the client they hold.
        actions_.reset();
        session_.reset();
        client_ = std::make_unique<Pop3Client>(std::move(connection));
        session_ = std::make_unique<CheckSession>(*client_, table_, view_, accounts_, filter_);
        client_->OnQuit = [this](Pop3Client&) { session_->OnSessionClosed(); };
        actions_ = std::make_unique<MessageActions>(*client_, table_, view_, filter_, *session_);
    }

    /// Everything the client wrote, compared with what the script expects.
    /// Pipelined, TOP commands sent ahead of a reply that never came (the
    /// session ended first) may follow.
    void ExpectWritesAsScripted() const {
        const auto& writes = connection_->Writes();
        const auto expected = connection_->ExpectedWrites();
        if (conversation_ != Conversation::kPipelined) {
            EXPECT_EQ(writes, expected);
            return;
        }
        ASSERT_GE(writes.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
        for (std::size_t i = expected.size(); i < writes.size(); ++i)
            EXPECT_TRUE(writes[i].starts_with("TOP ")) << writes[i];
    }

    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (int r = 0; r < table_.RowCount(); ++r) out.push_back(table_.Row(r).caption);
        return out;
    }

    MessageTable table_;
    RecordingView view_;
    FakeFilter filter_;
    FixedAccount accounts_;
    testsupport::FakeConnection* connection_ = nullptr;
    std::unique_ptr<Pop3Client> client_;
    std::unique_ptr<CheckSession> session_;
    std::unique_ptr<MessageActions> actions_;
};

}  // namespace skarrow::test
