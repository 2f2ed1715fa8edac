// Learning from mail on disk (single files, a maildir, an mbox) and the
// guard that keeps learned senders from poisoning the block list.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "check/LearnedCounts.h"
#include "check/MailImport.h"
#include "check/MessageTokens.h"
#include "check/SenderGuard.h"
#include "check/tests/TestText.h"

namespace skarrow {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary directory as root_ and removes it with everything under it
// afterwards, so files written by one test never reach another.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
        // std::string passed by data().
        std::string pattern = (fs::temp_directory_path() / "import-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates any missing parent directories, writes the text unchanged in binary mode so its line
    // endings stay as given, and returns the full path for the code under test.
    std::string Write(const std::string& relative, const std::string& text) {
        const fs::path path = fs::path(root_) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Builds a minimal LF-ended message whose Message-ID carries id, so Found can tell messages
    // apart by it.
    static std::string Mail(const std::string& id, const std::string& body) {
        return "From: a@b.test\nSubject: s\nMessage-ID: <" + id + ">\n\n" + body + "\n";
    }
    // Collects the Message-ID of each message ForEachMessage hands over, in the order it hands
    // them; a message without one is recorded whole. It also fails the test if the walk returns an
    // error status.
    std::vector<std::string> Found(const std::string& path) {
        std::vector<std::string> ids;
        const Status status = ForEachMessage(path, [&](std::string_view message) {
            const std::size_t at = message.find("Message-ID: <");
            // 13 is the length of "Message-ID: <", so the substring runs from just after the '<'
            // up to the next '>'.
            ids.emplace_back(at == std::string_view::npos
                                 ? std::string(message)
                                 : std::string(message.substr(at + 13, message.find('>', at) - at - 13)));
        });
        EXPECT_TRUE(status) << status.message();
        return ids;
    }

    std::string root_;
};

// StoredTextOf keeps the header, a blank line, at most the given number of body lines and a
// closing dot, in the CRLF form test::Crlf builds. With 2 the third body line is dropped, with 0
// only the header remains, and a message with no body gets neither blank line nor body.
TEST_F(ImportTest, StoredTextIsWhatACheckFetches) {
    const std::string message = "From: a@b.test\nSubject: s\n\none\ntwo\nthree\n";
    EXPECT_EQ(StoredTextOf(message, 2),
              test::Crlf({"", "From: a@b.test", "Subject: s", "", "one", "two", "."}));
    EXPECT_EQ(StoredTextOf(message, 0), test::Crlf({"", "From: a@b.test", "Subject: s", "", "."}));
    EXPECT_EQ(StoredTextOf("From: a@b.test\r\n", 5), test::Crlf({"", "From: a@b.test", "."}));
}

// Lays out one of each source: a lone .eml file; a maildir with cur, new and tmp, an index file, a
// dot-folder and a plain subfolder; and an mbox of three messages.
TEST_F(ImportTest, SingleFilesMaildirsAndMboxes) {
    const std::string single = Write("one.eml", Mail("single", "hello"));
    Write("Maildir/cur/1.host:2,S", Mail("cur", "x"));
    Write("Maildir/new/2.host", Mail("new", "y"));
    Write("Maildir/tmp/3.host", Mail("being-written", "z"));
    Write("Maildir/dovecot-uidlist", "3 V1 N4\n");
    Write("Maildir/.Sent/cur/4.host:2,S", Mail("hidden-folder", "w"));
    Write("Maildir/sub/cur/5.host", Mail("subfolder", "v"));
    // The messages are joined with an extra newline, so each envelope line after the first follows
    // an empty line.
    const std::string mbox = Write(
        "inbox.mbox",
        "From a@b.test Mon Jan  1 00:00:00 2024\n" + Mail("m1", ">From the start\nline") + "\n" +
            "From c@d.test Mon Jan  1 00:01:00 2024\n" + Mail("m2", "From here on") + "\n" +
            "From e@f.test Mon Jan  1 00:02:00 2024\n" + Mail("m3", "end"));

    EXPECT_EQ(Found(single), std::vector<std::string>{"single"});
    // Only cur, new and the plain subfolder yield messages, in that order; tmp, the
    // dovecot-uidlist file and the .Sent dot-folder give none.
    EXPECT_EQ(Found(root_ + "/Maildir"), (std::vector<std::string>{"cur", "new", "subfolder"}));
    EXPECT_EQ(Found(mbox), (std::vector<std::string>{"m1", "m2", "m3"}));

    // The quoted "From " line is unquoted, and a body line "From here on"
    // inside a message does not start another one (no blank line before it).
    std::vector<std::string> messages;
    // Reads the same mbox again, this time keeping each message's full text so the bodies can be
    // inspected.
    ASSERT_TRUE(ForEachMessage(mbox, [&](std::string_view m) { messages.emplace_back(m); }));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("\nFrom the start\n"), std::string::npos);
    EXPECT_EQ(messages[0].find(">From"), std::string::npos);
    EXPECT_NE(messages[1].find("From here on"), std::string::npos);

    // A path that does not exist gives a failing status, not an empty walk.
    EXPECT_FALSE(ForEachMessage(root_ + "/missing", [](std::string_view) {}));
}

TEST_F(ImportTest, ImportLearnsEachMessageOnceWithProgress) {
    for (int i = 0; i < 300; ++i) Write("spam/cur/" + std::to_string(i), Mail("s" + std::to_string(i), "cheap pills"));
    const std::string mbox = Write("good.mbox", "From x Mon Jan  1 00:00:00 2024\n" + Mail("g1", "lunch") +
                                                    "\nFrom y Mon Jan  1 00:00:00 2024\n" + Mail("g2", "lunch"));
    // The counts file lies under root_, so TearDown removes it with the rest.
    LearnedCounts counts(root_ + "/" + LearnedCounts::kFileName);
    std::vector<std::size_t> progress;
    auto spam = ImportMail(counts, {root_ + "/spam"}, MailKind::kSpam, 15,
                           [&](std::size_t done) { progress.push_back(done); });
    ASSERT_TRUE(spam) << spam.status().message();
    EXPECT_EQ(spam.value().messages, 300u);
    EXPECT_EQ(spam.value().learned.added, 300);
    // Progress is reported after each batch with the running total: 300 messages give 250 first,
    // then 300 once the last 50 are stored.
    EXPECT_EQ(progress, (std::vector<std::size_t>{250, 300}));

    // Good mail from an mbox, and one of the spam imported again as good:
    // moved, not counted twice.
    auto good = ImportMail(counts, {mbox, root_ + "/spam/cur/7"}, MailKind::kGood, 15);
    ASSERT_TRUE(good);
    // Importing spam/cur/7 as good moves it rather than adding it. added counts the two mbox
    // messages and moved counts the one switched, which leaves 299 spam and 3 good.
    EXPECT_EQ(good.value().learned.added, 2);
    EXPECT_EQ(good.value().learned.moved, 1);
    const auto snapshot = counts.Snapshot().value();
    EXPECT_EQ(snapshot.spamMessages, 299u);
    EXPECT_EQ(snapshot.goodMessages, 3u);

    // One unreadable path makes the whole import fail.
    auto missing = ImportMail(counts, {root_ + "/nothing-here"}, MailKind::kGood, 15);
    EXPECT_FALSE(missing);
}

TEST_F(ImportTest, StopEndsTheImportAfterTheTransactionUnderWay) {
    // 600 files, and the directory is also listed twice in the import below.
    for (int i = 0; i < 600; ++i) Write("spam/" + std::to_string(1000 + i), Mail("s" + std::to_string(i), "pills"));
    LearnedCounts counts(root_ + "/" + LearnedCounts::kFileName);
    std::atomic<bool> stop{false};
    // The window's Cancel sets the flag from another thread while a batch is
    // written; here the first batch's progress sets it.
    auto spam = ImportMail(
        counts, {root_ + "/spam", root_ + "/spam"}, MailKind::kSpam, 15,
        [&](std::size_t) { stop = true; }, &stop);
    ASSERT_TRUE(spam) << spam.status().message();
    // The progress callback runs once the first batch of 250 is stored and sets stop, so the
    // import ends there. Both the reported messages and the stored spam count stay at 250, and the
    // second listing of the directory is never read.
    EXPECT_TRUE(spam.value().stopped);
    EXPECT_EQ(spam.value().messages, 250u);
    EXPECT_EQ(counts.Snapshot().value().spamMessages, 250u);

    // Set before it starts: nothing is read, nothing learned.
    std::vector<std::string> read;
    // stop is still set, so the walk reports success but hands over no message.
    EXPECT_TRUE(ForEachMessage(root_ + "/spam", [&](std::string_view m) { read.emplace_back(m); }, &stop));
    EXPECT_TRUE(read.empty());
    stop = false;
    // With stop cleared and no progress callback, all 600 are read; only the message count is
    // checked here, since part of them was learned already.
    auto all = ImportMail(counts, {root_ + "/spam"}, MailKind::kSpam, 15, {}, &stop);
    ASSERT_TRUE(all);
    EXPECT_FALSE(all.value().stopped);
    EXPECT_EQ(all.value().messages, 600u);
}

// A sender is skipped as kKeptSender when its address matches a kept one, ignoring the display
// name and case. It is skipped as a mailing list when List-Post's mailto or List-Id names the
// sender's own address. The last case shows that list headers alone are not enough: the spammer's
// From differs from the list address, so it is learned.
TEST(SenderGuard, KeepsCorrespondentsAndListsOutOfTheBlockList) {
    const std::string plain = test::Crlf({"", "From: Spam King <king@spam.test>", "Subject: win", "", "."});
    const std::string viaList = test::Crlf({"", "From: ilug@linux.test", "List-Id: Irish Linux <ilug.linux.test>",
                                            "List-Post: <mailto:ilug@linux.test>", "", "."});
    const std::string listIdOnly = test::Crlf({"", "From: social@linux.test", "List-Id: <social.linux.test>", "", "."});
    const std::string postOnly = test::Crlf({"", "From: News <news@lists.test>",
                                             "List-Post: <mailto:NEWS@lists.test?subject=x>", "", "."});
    const std::string spamToList = test::Crlf({"", "From: king@spam.test", "List-Id: <ilug.linux.test>",
                                               "List-Post: <mailto:ilug@linux.test>", "", "."});
    struct Case {
        const char* name;
        std::string sender;
        // Refers to one of the message texts above, which outlive the array.
        const std::string& text;
        std::vector<std::string> kept;
        SenderSkip expected;
    } cases[] = {
        {"plain sender", "Spam King <king@spam.test>", plain, {"anna@work.test"}, SenderSkip::kNone},
        {"also sent kept mail", "Spam King <king@spam.test>", plain, {"\"K\" <KING@spam.test>"},
         SenderSkip::kKeptSender},
        {"the list by List-Post", "ilug@linux.test", viaList, {}, SenderSkip::kMailingList},
        {"the list by List-Id", "social@linux.test", listIdOnly, {}, SenderSkip::kMailingList},
        {"List-Post with a query, any case", "News <news@lists.test>", postOnly, {}, SenderSkip::kMailingList},
        {"a spammer posting to a list is learned", "king@spam.test", spamToList, {}, SenderSkip::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckSender(c.sender, c.text, c.kept), c.expected);
    }
    // Only skipped senders are named, in the order given and each with its reason; kNone entries
    // are left out, and an empty list gives an empty string.
    EXPECT_EQ(SkippedSendersText({{"king@spam.test", SenderSkip::kKeptSender},
                                  {"a@b.test", SenderSkip::kNone},
                                  {"ilug@linux.test", SenderSkip::kMailingList}}),
              "Not learned: king@spam.test (also sent mail you kept), ilug@linux.test (is a mailing list)");
    EXPECT_EQ(SkippedSendersText({}), "");
}

}  // namespace
}  // namespace skarrow
