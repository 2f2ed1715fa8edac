#pragma once
// A check session wired as the main window wires it, over a scripted
// connection: the client's OnQuit runs OnSessionClosed.

#include <gtest/gtest.h>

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

class SessionTest : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& script) {
        auto connection = std::make_unique<testsupport::FakeConnection>(script);
        connection_ = connection.get();
        client_ = std::make_unique<Pop3Client>(std::move(connection));
        session_ = std::make_unique<CheckSession>(*client_, table_, view_, accounts_, filter_);
        client_->OnQuit = [this](Pop3Client&) { session_->OnSessionClosed(); };
        actions_ = std::make_unique<MessageActions>(*client_, table_, view_, filter_, *session_);
    }

    /// Everything the client wrote, compared with what the script expects.
    void ExpectWritesAsScripted() const {
        EXPECT_EQ(connection_->Writes(), connection_->ExpectedWrites());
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
