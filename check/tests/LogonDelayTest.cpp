// A server that announces LOGIN-DELAY: the check remembers it with the time
// of the logon, in a real file that a later run reads; a manual check before
// the delay has passed says how long to wait, a timed one names the next
// logon in the status line, both without a byte to the server and with the
// list left as it was; once the delay has passed the check logs on again.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "FakeConnection.h"
#include "Fakes.h"
#include "check/CheckSession.h"
#include "check/CheckTexts.h"
#include "check/LogonDelays.h"

namespace skarrow::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class LogonDelay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "logon-delay-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        path_ = dir_ + "/cache/Quorvane/Skarrow/logon-delays";
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Start(const Lines& script) {
        auto connection = std::make_unique<testsupport::FakeConnection>(script);
        connection_ = connection.get();
        session_.reset();
        client_ = std::make_unique<Pop3Client>(std::move(connection));
        session_ = std::make_unique<CheckSession>(*client_, table_, view_, accounts_, filter_);
        client_->OnQuit = [this](Pop3Client&) { session_->OnSessionClosed(); };
    }
    // A store as a new run of the program opens it.
    void NewRun() {
        delays_ = std::make_unique<LogonDelayFile>(path_);
        session_->SetLogonDelays(delays_.get(), [this] { return now_; });
    }

    std::string dir_;
    std::string path_;
    std::int64_t now_ = 1'000'000;
    MessageTable table_;
    RecordingView view_;
    FakeFilter filter_;
    FixedAccount accounts_;
    testsupport::FakeConnection* connection_ = nullptr;
    std::unique_ptr<Pop3Client> client_;
    std::unique_ptr<CheckSession> session_;
    std::unique_ptr<LogonDelayFile> delays_;
};

const Lines kOneMessage = {
    "C: STAT\r\n", "S: +OK 1 100\r\n", "C: LAST\r\n", "S: +OK 0\r\n", "C: LIST\r\n",
    "S: +OK\r\n1 100\r\n.\r\n", "C: TOP 1 15\r\n", "S: +OK\r\nFrom: a@b.test\r\n\r\nx\r\n.\r\n"};

Lines Greeting(const std::string& capa) {
    return {"S: +OK ready\r\n", "C: CAPA\r\n", "S: +OK\r\nUSER\r\n" + capa + ".\r\n",
            "C: USER bob\r\n", "S: +OK\r\n", "C: PASS secret\r\n", "S: +OK in\r\n"};
}

Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LogonDelay, NoLogonBeforeTheServersDelayHasPassed) {
    Lines script = Join(Greeting("LOGIN-DELAY 300\r\n"), kOneMessage);
    // After the delay: the old session ends, and the server asks for no delay now.
    script = Join(script, {"C: QUIT\r\n", "S: +OK bye\r\n"});
    script = Join(script, Greeting(""));
    script = Join(script, {"C: STAT\r\n", "S: +OK 0 0\r\n", "C: LAST\r\n", "S: +OK 0\r\n",
                           "C: QUIT\r\n", "S: +OK\r\n"});
    Start(script);
    NewRun();
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    ASSERT_EQ(table_.RowCount(), 1);
    const std::size_t sent = connection_->Writes().size();

    // The next run, 200 seconds later.
    now_ += 200;
    NewRun();
    view_.events.clear();
    EXPECT_EQ(session_->Check(CheckTrigger::kManual), CheckOutcome::kDelayed);
    EXPECT_EQ(view_.Only("message:"),
              Lines{"message:" + texts::LogonDelayText(300, 100, now_ + 100)});
    view_.events.clear();
    EXPECT_EQ(session_->Check(CheckTrigger::kTimed), CheckOutcome::kDelayed);
    EXPECT_EQ(view_.events, Lines{"status:" + texts::NextLogonText(now_ + 100)});
    EXPECT_EQ(connection_->Writes().size(), sent);
    EXPECT_EQ(table_.RowCount(), 1);
    EXPECT_TRUE(client_->Connected());

    now_ += 100;
    EXPECT_EQ(session_->Check(CheckTrigger::kTimed), CheckOutcome::kCompleted);
    EXPECT_EQ(connection_->Writes(), connection_->ExpectedWrites());
    // The server no longer asks for a delay: none is kept.
    EXPECT_FALSE(LogonDelayFile(path_).Find({"127.0.0.1", 110, "bob"}));
}

// A logon refused with LOGIN-DELAY's response code (another client logged on
// not long ago) is a wait, not a wrong password; the delay counts from then.
TEST_F(LogonDelay, RefusedAsTooSoonSaysHowLongToWait) {
    Start({"S: +OK ready\r\n", "C: CAPA\r\n", "S: +OK\r\nUSER\r\nLOGIN-DELAY 300\r\n.\r\n",
           "C: USER bob\r\n", "S: +OK\r\n", "C: PASS secret\r\n",
           "S: -ERR [LOGIN-DELAY] wait a while\r\n"});
    NewRun();
    EXPECT_EQ(session_->Check(), CheckOutcome::kDelayed);
    EXPECT_EQ(view_.Only("message:"),
              Lines{"message:" + texts::LogonDelayText(300, 300, now_ + 300)});
    EXPECT_EQ(connection_->Writes(), connection_->ExpectedWrites());
    now_ += 299;
    NewRun();
    view_.events.clear();
    EXPECT_EQ(session_->Check(CheckTrigger::kTimed), CheckOutcome::kDelayed);
    EXPECT_EQ(view_.events, Lines{"status:" + texts::NextLogonText(now_ + 1)});
}

TEST_F(LogonDelay, FileKeepsEachServerAndUserApart) {
    const LogonDelayKey a{"pop.a.test", 995, "bob"};
    const LogonDelayKey b{"pop.a.test", 995, "eve"};
    const LogonDelayKey c{"pop.a.test", 110, "bob"};
    {
        LogonDelayFile file(path_);
        file.Remember(a, {300, 10});
        file.Remember(b, {900, 20});
        file.Remember(c, {60, 30});
        file.Remember(c, {});  // forgotten
    }
    std::ofstream(path_, std::ios::app) << "damaged line\n";
    LogonDelayFile file(path_);
    ASSERT_TRUE(file.Find(a));
    EXPECT_EQ(file.Find(a)->delaySeconds, 300);
    EXPECT_EQ(file.Find(b)->lastLogon, 20);
    EXPECT_FALSE(file.Find(c));
    EXPECT_EQ(fs::status(fs::path(path_).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);

    // A file that cannot be written: the delay still holds for this run.
    LogonDelayFile unwritable(dir_);
    unwritable.Remember(a, {300, 10});
    ASSERT_TRUE(unwritable.Find(a));
    EXPECT_EQ(unwritable.Find(a)->delaySeconds, 300);
}

}  // namespace
}  // namespace skarrow::test
