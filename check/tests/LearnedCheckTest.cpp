// The learned filter inside a check and the actions on its rows: scores and
// why-texts on the rows, a trusted sender over a high score, deleting with
// learning (the counts, and senders kept out of the block list), unticking.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "SessionFixture.h"
#include "check/HeaderScan.h"
#include "check/LearnedMail.h"
#include "check/MessageTokens.h"
#include "check/tests/TestText.h"

namespace skarrow {
namespace {

namespace fs = std::filesystem;
using test::Crlf;
using test::Join;
using test::Logon;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "learned-check-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A stored text: the empty first line, the header lines, the body, ".".
std::string Stored(const std::vector<std::string>& header, const std::vector<std::string>& body) {
    std::vector<std::string> lines = {""};
    lines.insert(lines.end(), header.begin(), header.end());
    lines.push_back("");
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back(".");
    return Crlf(lines);
}

std::string Spam(const std::string& id, const std::string& from = "Deals <deals@bulk.test>",
                 std::vector<std::string> extraHeader = {}) {
    std::vector<std::string> header = {"From: " + from, "Subject: Cheap pills offer " + id,
                                       "Message-ID: <" + id + "@bulk.test>"};
    header.insert(header.end(), extraHeader.begin(), extraHeader.end());
    return Stored(header, {"Buy cheap viagra pills now",
                           "Click http://pills.bulk.test/buy?id=" + id + " for the offer"});
}

std::string Good(const std::string& id, const std::string& from = "Anna <anna@work.test>") {
    return Stored({"From: " + from, "Subject: Project meeting " + id,
                   "Message-ID: <" + id + "@work.test>"},
                  {"Hello team, the project meeting moves to Tuesday.", "Agenda attached, Anna"});
}

// STAT, LAST, LIST and one TOP per stored text, as a server sends them.
std::vector<std::string> MailboxOf(const std::vector<std::string>& stored) {
    const std::string count = std::to_string(stored.size());
    std::vector<std::string> s = {"C: STAT\r\n", "S: +OK " + count + " 999\r\n", "C: LAST\r\n",
                                  "S: +OK 0\r\n", "C: LIST\r\n"};
    std::string listing = "S: +OK\r\n";
    for (std::size_t k = 1; k <= stored.size(); ++k) listing += std::to_string(k) + " 100\r\n";
    s.push_back(listing + ".\r\n");
    for (std::size_t k = 1; k <= stored.size(); ++k) {
        s.push_back("C: TOP " + std::to_string(k) + " 15\r\n");
        s.push_back("S: +OK" + stored[k - 1]);
    }
    return s;
}

class LearnedCheckTest : public test::SessionTest {
protected:
    // Teaches the counts `spam` spam and `good` good messages, none of them
    // one the tests list.
    void Teach(int spam, int good) {
        std::vector<std::string> texts;
        std::vector<bool> deleted;
        for (int i = 0; i < spam; ++i) {
            texts.push_back(Spam("taught" + std::to_string(i)));
            deleted.push_back(true);
        }
        for (int i = 0; i < good; ++i) {
            texts.push_back(Good("taught" + std::to_string(i)));
            deleted.push_back(false);
        }
        ASSERT_TRUE(mail_.LearnDeletion({texts.begin(), texts.end()}, deleted));
    }
    std::optional<MailKind> KindOf(const std::string& stored) {
        return mail_.Counts().KindOf(MessageKey(stored)).value();
    }

    TempFolder folder_;
    LearnedMail mail_{folder_.path()};
};

TEST_F(LearnedCheckTest, RowsCarryTheScoreAndWhyAndATrustedSenderWinsOverIt) {
    const std::vector<std::string> stored = {
        Spam("new1"),
        Good("new2"),
        // As spam-like as the first, but from the user's trusted boss.
        Spam("new3", "Boss <boss@friend.test>"),
        // Good mail that names a blocked word.
        Good("new4", "Ned <ned@blocked.test>"),
    };
    filter_.learnedMail = &mail_;
    filter_.useFilter = true;
    filter_.SetEntries(EntryList{"*boss@friend.test", "blocked.test"});
    Teach(25, 25);

    Start(Join({Logon(), MailboxOf(stored)}));
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    ASSERT_EQ(table_.RowCount(), 4);
    const MessageRow& spam = table_.Row(0);
    EXPECT_TRUE(spam.checked);
    ASSERT_TRUE(spam.learnedScore);
    EXPECT_GE(*spam.learnedScore, 0.9);
    EXPECT_TRUE(spam.why.starts_with("Ticked: looks like spam (")) << spam.why;
    EXPECT_EQ(std::count(spam.why.begin(), spam.why.end(), '"'), 6) << spam.why;  // three words
    EXPECT_EQ(spam.tickedBy, "");

    const MessageRow& good = table_.Row(1);
    EXPECT_FALSE(good.checked);
    ASSERT_TRUE(good.learnedScore);
    EXPECT_LT(*good.learnedScore, 0.1);
    EXPECT_TRUE(good.why.starts_with("Spam score 0.0")) << good.why;
    EXPECT_EQ(RowWhyText(good), good.why);

    const MessageRow& trusted = table_.Row(2);
    EXPECT_FALSE(trusted.checked);
    ASSERT_TRUE(trusted.learnedScore);
    EXPECT_GE(*trusted.learnedScore, 0.9);
    EXPECT_TRUE(trusted.why.starts_with("Spam score ")) << trusted.why;

    const MessageRow& blocked = table_.Row(3);
    EXPECT_TRUE(blocked.checked);
    EXPECT_EQ(blocked.why, "Ticked: contains \"blocked.test\"");
    // The block list's tick is said, whatever the score.
    EXPECT_EQ(RowWhyText(blocked), blocked.why);
    // Unticked by the user, a row says only its score.
    table_.SetChecked(0, false);
    EXPECT_TRUE(RowWhyText(table_.Row(0)).starts_with("Spam score 0.9")) << RowWhyText(table_.Row(0));
}

TEST_F(LearnedCheckTest, TicksNothingByScoreWhenOffOrBeforeEnoughIsLearned) {
    struct Case {
        const char* name;
        int spam;
        int good;
        bool on;
        int threshold;
        bool ticked;
        bool scored;
    };
    for (const Case& c : {Case{"off", 25, 25, false, 50, false, false},
                          Case{"too little spam", 19, 25, true, 50, false, false},
                          Case{"too little good mail", 25, 19, true, 50, false, false},
                          Case{"threshold above the score", 25, 25, true, 100, false, true},
                          Case{"enough of both", 25, 25, true, 50, true, true}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        LearnedMail mail(folder.path());
        std::vector<std::string> texts;
        std::vector<bool> deleted;
        for (int i = 0; i < std::max(c.spam, c.good); ++i) {
            if (i < c.spam) texts.push_back(Spam("t" + std::to_string(i))), deleted.push_back(true);
            if (i < c.good) texts.push_back(Good("t" + std::to_string(i))), deleted.push_back(false);
        }
        ASSERT_TRUE(mail.LearnDeletion({texts.begin(), texts.end()}, deleted));
        filter_.learnedMail = &mail;
        filter_.learnedFilter = c.on;
        filter_.learnedThreshold = c.threshold;
        // Filtering by the list is off: the learned filter stands on its own.
        Start(Join({Logon(), MailboxOf({Spam("fresh")})}));
        ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
        ASSERT_EQ(table_.RowCount(), 1);
        EXPECT_EQ(table_.Row(0).checked, c.ticked);
        EXPECT_EQ(table_.Row(0).learnedScore.has_value(), c.scored);
        EXPECT_EQ(table_.Row(0).why.empty(), !c.scored);
    }
}

TEST_F(LearnedCheckTest, DeletingTeachesTheListAndKeepsCorrespondentsAndListsOutOfTheBlockList) {
    const std::vector<std::string> stored = {
        Spam("d1"),
        // Spam that came through a mailing list: the list is the sender.
        Spam("d2", "Talk <talk@lists.test>", {"List-Id: Talk <talk.lists.test>"}),
        Good("k3"),
        // Anna also sent row 3, which the user keeps.
        Spam("d4", "Anna <anna@work.test>"),
    };
    filter_.learnedMail = &mail_;
    filter_.learn = true;
    Start(Join({Logon(), MailboxOf(stored),
                {"C: DELE 1\r\n", "S: +OK\r\n", "C: DELE 2\r\n", "S: +OK\r\n", "C: DELE 4\r\n",
                 "S: +OK\r\n"}}));
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    for (int r : {0, 1, 3}) table_.SetChecked(r, true);
    view_.events.clear();

    EXPECT_EQ(actions_->DeleteTicked(), (std::vector<int>{1, 2, 4}));
    ExpectWritesAsScripted();
    EXPECT_EQ(filter_.learned, std::vector<std::string>{"deals@bulk.test"});
    EXPECT_EQ(view_.Only("status:"),
              std::vector<std::string>{
                  "status:Learned 3 messages as spam and 1 as good mail. Not learned: "
                  "talk@lists.test (is a mailing list), anna@work.test (also sent mail you kept)"});
    EXPECT_EQ(KindOf(stored[0]), MailKind::kSpam);
    EXPECT_EQ(KindOf(stored[1]), MailKind::kSpam);
    EXPECT_EQ(KindOf(stored[2]), MailKind::kGood);
    EXPECT_EQ(KindOf(stored[3]), MailKind::kSpam);
}

TEST_F(LearnedCheckTest, ADeleteCutShortOrTheFilterOffTeachesNothing) {
    filter_.learnedMail = &mail_;
    filter_.learn = true;
    // The block list cannot be written at the second row: its DELE is never
    // sent, and neither it nor row 3 may be taught as good mail.
    const std::string kept = Spam("c3", "Other <other@bulk.test>");
    Start(Join({Logon(), MailboxOf({Spam("c1"), Spam("c2"), kept}),
                {"C: DELE 1\r\n", "S: +OK\r\n"}}));
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    for (int r : {0, 1}) table_.SetChecked(r, true);
    table_.SetSender(0, "");  // nothing to learn into the list for row 1
    filter_.learnFails = true;
    EXPECT_EQ(actions_->DeleteTicked(), std::vector<int>{1});
    ExpectWritesAsScripted();
    EXPECT_FALSE(KindOf(Spam("c1")));
    EXPECT_FALSE(KindOf(kept));
    filter_.learnFails = false;

    filter_.learnedFilter = false;
    Start(Join({Logon(), MailboxOf({Spam("o1"), Good("o2")}), {"C: DELE 1\r\n", "S: +OK\r\n"}}));
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    table_.SetChecked(0, true);
    EXPECT_EQ(actions_->DeleteTicked(), std::vector<int>{1});
    EXPECT_FALSE(KindOf(Spam("o1")));
    EXPECT_FALSE(KindOf(Good("o2")));
}

TEST_F(LearnedCheckTest, UntickingARowTeachesItAsGoodMailMovedFromSpam) {
    filter_.learnedMail = &mail_;
    Teach(25, 25);
    // Learned as spam before; now the user says otherwise.
    const std::string text = Spam("u1");
    ASSERT_TRUE(mail_.Learn(text, MailKind::kSpam));
    Start(Join({Logon(), MailboxOf({text})}));
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    ASSERT_TRUE(table_.Row(0).checked);
    view_.events.clear();

    EXPECT_TRUE(actions_->UntickRow(0));
    EXPECT_FALSE(table_.Row(0).checked);
    EXPECT_EQ(KindOf(text), MailKind::kGood);
    EXPECT_EQ(view_.Only("status:"),
              std::vector<std::string>{
                  "status:Learned 0 messages as spam and 1 as good mail (1 moved)."});
    // No row, or the learned filter off: nothing learned.
    EXPECT_FALSE(actions_->UntickRow(5));
    filter_.learnedFilter = false;
    EXPECT_FALSE(actions_->UntickRow(0));
}

}  // namespace
}  // namespace skarrow
