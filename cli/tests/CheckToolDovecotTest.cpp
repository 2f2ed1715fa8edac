// skarrow-check as a user runs it: a child process against a real Dovecot on
// 127.0.0.1 with a generated mailbox.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <QCoreApplication>

#include "DovecotServer.h"
#include "ScriptedServer.h"
#include "FreePort.h"
#include "MailboxGenerator.h"
#include "ToolProcess.h"
#include "check/LearnedCounts.h"
#include "platform/VolumeKey.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsStore.h"
#include "settings/StoreLayout.h"
#include "settings/keyring/SecretServiceVault.h"

namespace skarrow {
namespace {

namespace fs = std::filesystem;
using test::ChildResult;
using test::Lines;
using test::RunTool;
using test::Slurp;
using test::TempDir;
using testsupport::DovecotServer;
using testsupport::TestMessage;

// What the message list must show for a generated message, worked out from
// the generator's three sender forms rather than by the program's rules.
std::string ExpectedLine(const TestMessage& m, bool ticked) {
    std::string caption = m.from;
    if (m.from.front() == '"')
        caption = m.from.substr(1, m.from.find('"', 1) - 1);
    else if (m.from.find('<') != std::string::npos)
        caption = m.from.substr(0, m.from.find('<'));
    // Octets on the wire: every LF of the stored file goes out as CR LF.
    const auto size =
        m.text.size() + static_cast<std::size_t>(std::count(m.text.begin(), m.text.end(), '\n'));
    return std::string(ticked ? "1" : "0") + "\t" + caption + "\t" + m.subject + "\t " + m.date +
           "\t" + (m.multipart ? "Yes" : "No") + "\t" + std::to_string(size);
}

class DovecotToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (DovecotServer::FindBinary().empty()) GTEST_SKIP() << "dovecot is not installed";
    }
    void StartServer(int count) {
        server_ = std::make_unique<DovecotServer>("mailer", "s3cret pass");
        messages_ = server_->Generate(count, 7);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    std::vector<std::string> HostArgs() const {
        return {"--host", server_->Host(), "--port", std::to_string(server_->Port()),
                "--user", server_->User()};
    }
    ChildResult Run(std::vector<std::string> extra, const std::string& password) {
        std::vector<std::string> args = HostArgs();
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args, {{"SKARROW_PASSWORD", password}});
    }
    void WriteFile(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::unique_ptr<DovecotServer> server_;
    std::vector<TestMessage> messages_;
    TempDir dir_;
};

TEST_F(DovecotToolTest, ListsEveryMessageAndTicksSpam) {
    StartServer(12);
    const fs::path list = dir_.path() / "list.txt";
    // Message 3 by its sender; message 5 matches a block entry but its sender is a friend.
    WriteFile(list, messages_[2].address + "\r\nSubject: " + messages_[4].subject + "\r\n*" +
                        messages_[4].address + "\r\n");
    const ChildResult r = Run({"--filter", list.string(), "--lines", "3"}, server_->Password());
    EXPECT_EQ(r.exit, 0) << r.err;
    std::vector<std::string> expected;
    for (const TestMessage& m : messages_) expected.push_back(ExpectedLine(m, m.number == 3));
    EXPECT_EQ(Lines(r.out), expected);
    // Dovecot does not know LAST, so nothing counts as new.
    EXPECT_EQ(Lines(r.err), (std::vector<std::string>{"Wait a moment, please...",
                                                      "You have 0 new msg(s) of 12"}));
    EXPECT_EQ(server_->MessageCount(), 12);  // QUIT without DELE removes nothing
}

TEST_F(DovecotToolTest, DecodedFieldsAndWhyARowWasTicked) {
    StartServer(2);
    // A third message as spam mail comes: an encoded name, an encoded subject.
    TestMessage prize;
    prize.number = 3;
    prize.text =
        "From: =?UTF-8?Q?Pr=C3=A4mien?= <win@prize.example>\n"
        "Subject: =?UTF-8?B?8J+OgSBZb3Ugd29uIQ==?=\n"
        "Date: Mon, 01 Jun 2026 12:00:00 +0200\n\nClaim it.\n";
    server_->Deliver({prize});
    const fs::path list = dir_.path() / "list.txt";
    WriteFile(list, "prize.example\r\n");
    const std::string size = std::to_string(prize.text.size() + 5);  // LF becomes CR LF
    // A UTF-8 terminal, where decoded text reaches the screen as it is.
    auto Run = [this](std::vector<std::string> extra, const std::string& password) {
        std::vector<std::string> args = HostArgs();
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args, {{"SKARROW_PASSWORD", password}, {"LC_ALL", "C.UTF-8"}});
    };

    const ChildResult decoded =
        Run({"--filter", list.string(), "--why", "--decoded"}, server_->Password());
    ASSERT_EQ(decoded.exit, 0) << decoded.err;
    std::vector<std::string> lines = Lines(decoded.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "1\tPr\xc3\xa4mien \t\xf0\x9f\x8e\x81 You won!\t2026-06-01T10:00:00Z\tNo\t" +
                            size + "\tTicked: contains \"prize.example\"");
    // Untouched rows: decoded (plain here), an ISO date, an empty seventh field.
    EXPECT_EQ(lines[0].substr(lines[0].rfind('\t')), "\t");
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '\t'), 6);

    // With --host and --user there are no settings to follow: by default, and
    // with --raw, every field is as received.
    const std::string received = "1\t=?UTF-8?Q?Pr=C3=A4mien?= \t=?UTF-8?B?8J+OgSBZb3Ugd29uIQ==?=\t"
                                 " Mon, 01 Jun 2026 12:00:00 +0200\tNo\t" + size;
    const ChildResult plain = Run({"--filter", list.string()}, server_->Password());
    EXPECT_EQ(Lines(plain.out).at(2), received);
    EXPECT_EQ(Lines(plain.out).at(0), ExpectedLine(messages_[0], false));
    const ChildResult raw = Run({"--filter", list.string(), "--raw"}, server_->Password());
    EXPECT_EQ(Lines(raw.out).at(2), received);

    // An entry only the decoded text holds ticks with --match-decoded alone.
    WriteFile(list, "Pr\xc3\xa4mien\r\n");
    EXPECT_EQ(Lines(Run({"--filter", list.string(), "--why"}, server_->Password()).out).at(2)[0],
              '0');
    EXPECT_EQ(Lines(Run({"--filter", list.string(), "--why", "--match-decoded"},
                        server_->Password())
                        .out)
                  .at(2),
              "1\t=?UTF-8?Q?Pr=C3=A4mien?= \t=?UTF-8?B?8J+OgSBZb3Ugd29uIQ==?=\t Mon, 01 Jun 2026 "
              "12:00:00 +0200\tNo\t" + size + "\tTicked: contains \"Pr\xc3\xa4mien\"");
}

TEST_F(DovecotToolTest, ControlCharactersOfAMessageReachNoTerminal) {
    StartServer(2);
    // Message 2 speaks to the terminal: a window title (OSC ... BEL), a clear
    // screen, colour, and CSI both as a raw byte and as UTF-8 (U+009B).
    TestMessage& evil = messages_[1];
    const std::string from = "\"Evil\x1b[31m Red\" <evil@spam.test>";
    const std::string subject =
        "Hi\x1b]0;owned\x07 there\x1b[2J \x9b" "1m \xc2\x9b" "1m caf\xc3\xa9\x7f";
    auto replace = [&evil](const std::string& was, const std::string& now) {
        evil.text.replace(evil.text.find(was), was.size(), now);
    };
    replace("From: " + evil.from + "\n", "From: " + from + "\n");
    replace("Subject: " + evil.subject + "\n", "Subject: " + subject + "\n");
    testsupport::WriteMaildir(server_->Maildir(), {evil});

    const ChildResult r = RunTool(HostArgs(), {{"SKARROW_PASSWORD", server_->Password()},
                                               {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.exit, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const std::size_t size = evil.text.size() + static_cast<std::size_t>(std::count(
                                                    evil.text.begin(), evil.text.end(), '\n'));
    EXPECT_EQ(lines[1], "0\tEvil?[31m Red\tHi?]0;owned? there?[2J ?1m ?1m caf\xc3\xa9?\t " +
                            evil.date + "\t" + (evil.multipart ? "Yes" : "No") + "\t" +
                            std::to_string(size));
    // Nothing below a blank but the tab separators and the line ends, in
    // either stream.
    for (const std::string* stream : {&r.out, &r.err}) {
        for (const char c : *stream) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 || c == '\t' || c == '\n') << static_cast<int>(byte);
            EXPECT_NE(byte, 0x7F);
            EXPECT_NE(byte, 0x9B);
        }
    }
}

TEST_F(DovecotToolTest, DecodedOutputIsValidInTheLocalesCharset) {
    StartServer(1);
    // Cyrillic, an accent and the euro sign, encoded; a right-to-left
    // override in the raw sender.
    TestMessage mail;
    mail.number = 2;
    mail.text =
        "From: =?UTF-8?B?0JDQvdC90LA=?= evil\xe2\x80\xaemoc.knab <anna@example.test>\n"
        "Subject: =?UTF-8?Q?=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82_caf=C3=A9_=E2=82=AC5?=\n"
        "Date: Mon, 01 Jun 2026 12:00:00 +0200\n\nHello.\n";
    server_->Deliver({mail});
    const std::string size = std::to_string(mail.text.size() + 5);
    auto run = [this](const char* locale) {
        std::vector<std::string> args = HostArgs();
        args.push_back("--decoded");
        return RunTool(args, {{"SKARROW_PASSWORD", server_->Password()}, {"LC_ALL", locale}});
    };

    const ChildResult utf8 = run("C.UTF-8");
    ASSERT_EQ(utf8.exit, 0) << utf8.err;
    EXPECT_EQ(Lines(utf8.out).at(1),
              "0\t\xd0\x90\xd0\xbd\xd0\xbd\xd0\xb0 evil?moc.knab \t"
              "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 caf\xc3\xa9 \xe2\x82\xac" "5\t"
              "2026-06-01T10:00:00Z\tNo\t" + size);

    // The C locale, as under cron: its character set is ASCII, and every
    // byte printed is one, each character transliterated or '?'.
    const ChildResult c = run("C");
    ASSERT_EQ(c.exit, 0) << c.err;
    for (const std::string* stream : {&c.out, &c.err})
        for (const char ch : *stream) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << *stream;
    const std::vector<std::string> lines = Lines(c.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(" evil?moc.knab \t"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" caf"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].find("\t2026")), "\t2026-06-01T10:00:00Z\tNo\t" + size);
}

// A settings store that cannot be used is said as such, with its path, not
// as a missing account, and it is left as it was.
TEST(ToolSettings, ADamagedStoreIsSaidWithItsPath) {
    TempDir dir;
    const fs::path config = dir.path() / "config";
    const fs::path file = config / "Quorvane" / "Skarrow" / "settings.sqlite";
    fs::create_directories(file.parent_path());
    const std::string bytes(4096, 'x');
    std::ofstream(file, std::ios::binary) << bytes;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--account", "Work"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ChildResult r = RunTool(args, {{"XDG_CONFIG_HOME", config.string()}});
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(Lines(r.err), std::vector<std::string>{"Cannot use the settings store " +
                                                         file.string() +
                                                         ": the file is not a settings database"});
        EXPECT_EQ(Slurp(file), bytes);
    }
}

// While it waits for a server that says nothing, the running tool has no
// core file limit (and, not shown here, is not dumpable at all).
TEST(ToolProcess, RunsWithoutCoreDumps) {
    const testsupport::Listener listening = testsupport::ListenOnLoopback(4);
    const int listener = listening.fd;
    const std::string port = std::to_string(listening.port);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(listener);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(SKARROW_CHECK_PATH, SKARROW_CHECK_PATH, "--host", "127.0.0.1", "--port",
                port.c_str(), "--user", "u", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The tool is up once it has connected.
    const int peer = ::accept(listener, nullptr, nullptr);
    const std::string limits = Slurp("/proc/" + std::to_string(pid) + "/limits");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(peer);
    ::close(listener);
    std::string coreLine;
    for (const std::string& line : Lines(limits))
        if (line.starts_with("Max core file size")) coreLine = line;
    std::istringstream fields(coreLine.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << coreLine;
    EXPECT_EQ(hard, "0") << coreLine;
}

TEST_F(DovecotToolTest, RefusedLogonEmptyMailboxAndClosedPort) {
    StartServer(0);
    const ChildResult wrong = Run({}, "not the password");
    EXPECT_EQ(wrong.exit, 3);
    // The server's own reply says why.
    EXPECT_EQ(Lines(wrong.err),
              (std::vector<std::string>{"Wait a moment, please...", "Unauthorized access...",
                                        server_->Host() + ":" + std::to_string(server_->Port()) +
                                            ": -ERR [AUTH] Authentication failed."}));
    EXPECT_EQ(wrong.out, "");

    const ChildResult empty = Run({}, server_->Password());
    EXPECT_EQ(empty.exit, 0) << empty.err;
    EXPECT_EQ(Lines(empty.err),
              (std::vector<std::string>{"Wait a moment, please...", "You have 0 new msg(s) of 0",
                                        "No new msg(s)"}));
    EXPECT_EQ(empty.out, "");

    // A port nobody listens on.
    const std::string nobody = "127.0.0.1:" + std::to_string(testsupport::FreePort());
    const ChildResult closed = RunTool({"--host", "127.0.0.1", "--port",
                                        nobody.substr(nobody.find(':') + 1), "--user", "x"},
                                       {});
    EXPECT_EQ(closed.exit, 2);
    EXPECT_EQ(Lines(closed.err),
              (std::vector<std::string>{"Wait a moment, please...",
                                        "Connect failed. Maybe the server is down or not "
                                        "responding.",
                                        nobody + ": Nothing answered at " + nobody + "."}));
}

TEST_F(DovecotToolTest, DeletesTickedMessagesAndLearnsSenders) {
    StartServer(6);
    const fs::path list = dir_.path() / "Spamers.txt";
    WriteFile(list, messages_[1].address + "\r\nSubject: " + messages_[3].subject + "\r\n");
    const ChildResult r =
        Run({"--filter", list.string(), "--delete-ticked", "--learn"}, server_->Password());
    EXPECT_EQ(r.exit, 0) << r.err;
    const auto err = Lines(r.err);
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(err.end() - 2, err.end()),
              (std::vector<std::string>{"Deleted message 2", "Deleted message 4"}));
    EXPECT_EQ(server_->MessageCount(), 4);
    EXPECT_FALSE(server_->HasMessage(messages_[1].messageId));
    EXPECT_FALSE(server_->HasMessage(messages_[3].messageId));
    EXPECT_TRUE(server_->HasMessage(messages_[2].messageId));
    // Message 2's address was there already; message 4's is new.
    const std::string learned = Slurp(list);
    EXPECT_NE(learned.find(messages_[3].address + "\r\n"), std::string::npos) << learned;
    EXPECT_EQ(learned.find(messages_[1].address), learned.rfind(messages_[1].address));
}

// Children started together, each with its own output files, through
// posix_spawn (a child of fork in a threaded test could wait on a lock forever).
std::vector<ChildResult> RunToolsAtOnce(const std::vector<std::vector<std::string>>& runs,
                                        const std::vector<std::string>& environment,
                                        const fs::path& folder) {
    // The given entries first: the first of a name is the one a child reads.
    std::vector<std::string> envText = environment;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::vector<std::string> args = runs[i];
        std::string tool = SKARROW_CHECK_PATH;
        args.insert(args.begin(), tool);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = (folder / ("out" + std::to_string(i))).string();
        const std::string err = (folder / ("err" + std::to_string(i))).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        pids.push_back(pid);
    }
    std::vector<ChildResult> results;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        int status = 0;
        ::waitpid(pids[i], &status, 0);
        ChildResult r;
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(folder / ("out" + std::to_string(i)));
        r.err = Slurp(folder / ("err" + std::to_string(i)));
        results.push_back(std::move(r));
    }
    return results;
}

// --new-only prints what the account's earlier checks have not seen, and
// deletes nothing it did not print.
TEST_F(DovecotToolTest, NewOnlyPrintsAndDeletesOnlyWhatIsNew) {
    StartServer(6);
    const std::pair<std::string, std::string> cache{"XDG_CACHE_HOME", (dir_.path() / "cache").string()};
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = HostArgs();
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args, {{"SKARROW_PASSWORD", server_->Password()}, cache});
    };
    const ChildResult first = run({"--new-only"});
    EXPECT_EQ(first.exit, 0) << first.err;
    EXPECT_EQ(Lines(first.out).size(), 6u);
    EXPECT_EQ(Lines(first.err).back(), "6 new messages");

    std::vector<TestMessage> fresh = testsupport::GenerateMessages(2, 99);
    fresh[0].number = 7;
    fresh[1].number = 8;
    server_->Deliver(fresh);
    const fs::path list = dir_.path() / "Spamers.txt";
    // An old message and a new one are spam; only the new one is printed.
    WriteFile(list, messages_[1].address + "\r\n" + fresh[0].address + "\r\n");
    const ChildResult second = run({"--new-only", "--filter", list.string(), "--delete-ticked"});
    EXPECT_EQ(second.exit, 0) << second.err;
    EXPECT_EQ(Lines(second.out), (std::vector<std::string>{ExpectedLine(fresh[0], true),
                                                           ExpectedLine(fresh[1], false)}));
    const auto err = Lines(second.err);
    EXPECT_EQ(std::vector<std::string>(err.end() - 3, err.end()),
              (std::vector<std::string>{"2 new messages",
                                        "1 message is marked for deletion; the server removes it "
                                        "when the session ends.",
                                        "Deleted message 7"}));
    EXPECT_TRUE(server_->HasMessage(messages_[1].messageId));
    EXPECT_FALSE(server_->HasMessage(fresh[0].messageId));

    // --no-cache lists everything and leaves the memory alone.
    const ChildResult all = run({"--no-cache"});
    EXPECT_EQ(Lines(all.out).size(), 7u);
    const ChildResult none = run({"--new-only"});
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(Lines(none.err).back(), "0 new messages");
}

// Two checks of one account at the same moment share the store: each lists
// what a full check lists, neither sees a broken store, and what they
// remembered serves the next check.
TEST_F(DovecotToolTest, TwoChecksOfOneAccountAtOnce) {
    StartServer(400);
    const ChildResult full = Run({"--no-cache"}, server_->Password());
    ASSERT_EQ(full.exit, 0) << full.err;
    const std::vector<std::string> environment = {
        "SKARROW_PASSWORD=" + server_->Password(),
        "XDG_CACHE_HOME=" + (dir_.path() / "cache").string()};
    for (const bool newOnly : {false, true}) {
        SCOPED_TRACE(newOnly ? "nothing new" : "a first check");
        std::vector<std::string> args = HostArgs();
        if (newOnly) args.push_back("--new-only");
        const auto results = RunToolsAtOnce({args, args, args}, environment, dir_.path());
        for (const ChildResult& r : results) {
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(r.out, newOnly ? "" : full.out);
            const auto err = Lines(r.err);
            EXPECT_EQ(err.size(), newOnly ? 3u : 2u) << r.err;
        }
    }
}

TEST_F(DovecotToolTest, DeletesByNumberAndTeachesTheLearnedFilter) {
    StartServer(6);
    const fs::path list = dir_.path() / "Spamers.txt";
    WriteFile(list, "");
    const ChildResult r =
        Run({"--filter", list.string(), "--delete", "1,3-4", "--learn"}, server_->Password());
    EXPECT_EQ(r.exit, 0) << r.err;
    const auto err = Lines(r.err);
    ASSERT_GE(err.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(err.end() - 3, err.end()),
              (std::vector<std::string>{"Deleted message 1", "Deleted message 3",
                                        "Deleted message 4"}));
    EXPECT_NE(r.err.find("Learned 3 messages as spam and 3 as good mail."), std::string::npos)
        << r.err;
    EXPECT_EQ(server_->MessageCount(), 3);
    for (int n : {1, 3, 4}) EXPECT_FALSE(server_->HasMessage(messages_[n - 1].messageId));
    {
        LearnedCounts counts((dir_.path() / LearnedCounts::kFileName).string());
        const auto snapshot = counts.Snapshot();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot.value().spamMessages, 3u);
        EXPECT_EQ(snapshot.value().goodMessages, 3u);
    }

    // A number the check did not list: said, and nothing is deleted.
    const ChildResult wrong = Run({"--filter", list.string(), "--delete", "2,9"}, server_->Password());
    EXPECT_EQ(wrong.exit, 1);
    EXPECT_NE(wrong.err.find("No message 9 in the listing (3 listed)"), std::string::npos)
        << wrong.err;
    EXPECT_EQ(wrong.err.find("Deleted message"), std::string::npos) << wrong.err;
    EXPECT_EQ(server_->MessageCount(), 3);
}

TEST_F(DovecotToolTest, LearnedFilterTicksWhatLooksLikeTheSpamItWasTaught) {
    StartServer(3);
    // Twenty spam and twenty good messages on disk teach it.
    const fs::path spam = dir_.path() / "spam";
    const fs::path good = dir_.path() / "good";
    fs::create_directories(spam);
    fs::create_directories(good);
    auto spamText = [](const std::string& id) {
        return "From: Deals <deals@bulk.test>\nSubject: Cheap pills offer " + id +
               "\nMessage-ID: <" + id + "@bulk.test>\n\nBuy cheap viagra pills now\n"
               "Click http://pills.bulk.test/buy?id=" + id + " for the offer\n";
    };
    for (int i = 0; i < 20; ++i) WriteFile(spam / std::to_string(i), spamText("s" + std::to_string(i)));
    // Good mail as the mailbox's own, from the same generator.
    const auto more = testsupport::GenerateMessages(20, 99);
    for (std::size_t i = 0; i < more.size(); ++i) WriteFile(good / std::to_string(i), more[i].text);
    const fs::path list = dir_.path() / "Spamers.txt";
    WriteFile(list, "");
    const ChildResult trained = RunTool({"--train-spam", spam.string(), "--train-ham",
                                         good.string(), "--filter", list.string()},
                                        {});
    ASSERT_EQ(trained.exit, 0) << trained.err;

    TestMessage offer;
    offer.text = spamText("fresh");
    server_->Deliver({offer});
    for (const std::string learned : {"on", "off"}) {
        SCOPED_TRACE(learned);
        const ChildResult r = Run({"--filter", list.string(), "--why", "--learned", learned},
                                  server_->Password());
        ASSERT_EQ(r.exit, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 4u);
        for (const std::string& line : lines) {
            const bool isOffer = line.find("Cheap pills offer fresh") != std::string::npos;
            const std::string why = line.substr(line.rfind('\t') + 1);
            if (learned == "off") {
                EXPECT_EQ(line[0], '0') << line;
                EXPECT_EQ(why, "") << line;
            } else if (isOffer) {
                EXPECT_EQ(line[0], '1') << line;
                EXPECT_TRUE(why.starts_with("Ticked: looks like spam (")) << line;
            } else {
                // The mailbox's own good mail is scored, not ticked.
                EXPECT_EQ(line[0], '0') << line;
                EXPECT_TRUE(why.starts_with("Spam score 0.")) << line;
            }
        }
    }
}

TEST_F(DovecotToolTest, TakesTheChosenAccountFromTheSettings) {
    StartServer(3);
    const fs::path config = dir_.path() / "config";
    const fs::path work = dir_.path() / "work";
    fs::create_directories(work);
    WriteFile(work / "Spamers.txt", messages_[0].address + "\r\n");
    {
        SettingsStore store((config / "Quorvane" / "Skarrow" / "settings.sqlite").string());
        ASSERT_TRUE(SaveAccount(
            store, Account{"Local", server_->Host(), server_->User(), server_->Password()},
            BuildVolumeKey()));
        ASSERT_TRUE(PickAccount(store, 0));
        auto options = store.OpenKey(layout::kOptionsKey, true);
        ASSERT_TRUE(options);
        ASSERT_TRUE(options.value().WriteString(layout::kWorkDir, work.string()));
        ASSERT_TRUE(options.value().WriteString(layout::kUseFilter, layout::kFlagOn));
    }
    const ChildResult r =
        RunTool({"--port", std::to_string(server_->Port())},
                {{"XDG_CONFIG_HOME", config.string()}, {"SKARROW_PASSWORD", "x"}});
    EXPECT_EQ(r.exit, 0) << r.err;
    std::vector<std::string> expected;
    for (const TestMessage& m : messages_) expected.push_back(ExpectedLine(m, m.number == 1));
    EXPECT_EQ(Lines(r.out), expected);

    const ChildResult unknown =
        RunTool({"--account", "Nope"}, {{"XDG_CONFIG_HOME", config.string()}});
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_EQ(Lines(unknown.err), std::vector<std::string>{"No such account: Nope"});
}

TEST_F(DovecotToolTest, PipelinedAndSequentialPrintTheSameBytes) {
    StartServer(300);
    const ChildResult pipelined = Run({"--pipelining", "auto"}, server_->Password());
    const ChildResult sequential = Run({"--pipelining", "off"}, server_->Password());
    EXPECT_EQ(pipelined.exit, 0) << pipelined.err;
    EXPECT_EQ(Lines(pipelined.out).size(), 300u);
    EXPECT_EQ(pipelined.out, sequential.out);
    EXPECT_EQ(pipelined.err, sequential.err);
    EXPECT_EQ(pipelined.exit, sequential.exit);
}

// skarrow-check against scripted servers: what a real server will not do on
// request (fall silent, send slowly, forbid pipelining and check it).
class ToolServerTest : public ::testing::Test {
protected:
    // The greeting, the server's answer to the CAPA before logon, and the logon.
    static std::vector<std::string> Logon(const std::string& capa) {
        return {"S: +OK ready\r\n", "C: CAPA\r\n",     capa,
                "C: USER bob\r\n",   "S: +OK\r\n",      "C: PASS pw\r\n",
                "S: +OK logged in\r\n"};
    }
    // STAT, LAST, LIST and every TOP of a mailbox of count messages.
    static std::vector<std::string> Mailbox(int count) {
        std::vector<std::string> s = {"C: STAT\r\n", "S: +OK " + std::to_string(count) + " 99\r\n",
                                      "C: LAST\r\n", "S: -ERR what\r\n", "C: LIST\r\n"};
        std::string listing = "S: +OK\r\n";
        for (int k = 1; k <= count; ++k) listing += std::to_string(k) + " 50\r\n";
        s.push_back(listing + ".\r\n");
        for (int k = 1; k <= count; ++k) {
            s.push_back("C: TOP " + std::to_string(k) + " 15\r\n");
            s.push_back("S: +OK\r\nFrom: a" + std::to_string(k) + "@x.test\r\n\r\n.\r\n");
        }
        return s;
    }
    static std::vector<std::string> Join(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    static ChildResult Run(int port, std::vector<std::string> extra) {
        // The scripts speak of other things than unique ids: a server that
        // refused CAPA would be asked for UIDL.
        std::vector<std::string> args = {"--host", "127.0.0.1", "--port", std::to_string(port),
                                         "--user", "bob", "--no-cache"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args, {{"SKARROW_PASSWORD", "pw"}});
    }
};

TEST_F(ToolServerTest, ServerWithoutPipeliningNeverGetsACommandEarly) {
    // The server checks before every reply that nothing more has come in; the
    // server that lists PIPELINING shows that the check can see it.
    struct Case {
        const char* name;
        std::string capa;
        bool pipelines;
    };
    const Case cases[] = {
        {"CAPA refused", "S: -ERR unknown command\r\n", false},
        {"CAPA without PIPELINING", "S: +OK\r\nTOP\r\nUSER\r\n.\r\n", false},
        {"CAPA with PIPELINING", "S: +OK\r\nTOP\r\nPIPELINING\r\n.\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptedServer server(
            {testsupport::ParseScript(Join(Join(Logon(c.capa), Mailbox(6)),
                                           {"C: QUIT\r\n", "S: +OK bye\r\n"}))},
            true);
        const ChildResult r = Run(server.Port(), {});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(Lines(r.out).size(), 6u);
        ASSERT_TRUE(server.WaitDone(5000));
        if (c.pipelines)
            EXPECT_FALSE(server.Mismatches().empty());
        else
            EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    }
}

TEST_F(ToolServerTest, SilentServerEndsAfterTheTimeout) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        int exit;
        std::string lastError;
    };
    const std::string noAnswer = "The server did not answer within 2 seconds.";
    const Case cases[] = {
        {"silent instead of a greeting", {"H"}, 2, noAnswer},
        {"silent after PASS",
         {"S: +OK\r\n", "C: CAPA\r\n", "S: -ERR\r\n", "C: USER bob\r\n", "S: +OK\r\n",
          "C: PASS pw\r\n", "H"},
         1,
         noAnswer},
        {"silent in the middle of a TOP reply",
         Join(Join(Logon("S: -ERR\r\n"), Mailbox(1)), {}), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> script = c.script;
        if (c.lastError.empty()) {
            // Cut the TOP reply short and fall silent.
            script.back() = "S: +OK\r\nFrom: a1@x.test\r\n";
            script.push_back("H");
        }
        testsupport::ScriptedServer server({testsupport::ParseScript(script)});
        const ChildResult r = Run(server.Port(), {"--timeout", "2"});
        EXPECT_EQ(r.exit, c.lastError.empty() ? 1 : c.exit) << r.err;
        EXPECT_EQ(Lines(r.err).back(), noAnswer);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ToolServerTest, RepliesToNothingEndTheRunBeforeAnyDelete) {
    // The filter ticks message 2. Before, a server that answered TOP 1 twice
    // shifted every reply by one and the run sent DELE 3: an innocent message.
    const std::string unasked =
        "The server sent more than was asked for; the session was ended and nothing was deleted.";
    TempDir dir;
    const fs::path filter = dir.path() / "Spamers.txt";
    std::ofstream(filter, std::ios::binary) << "a2@x.test\r\n";
    struct Shape {
        const char* name;
        // Mailbox(3) with its replies changed by this.
        std::function<void(std::vector<std::string>&)> change;
        // Whether the extra bytes surely come before the run has nothing more
        // to read: a copy sent on its own may come only after a DELE went out,
        // as the answer to it; the rest of that copy then stops the QUIT that
        // would carry the DELE out.
        bool beforeDele;
    };
    const Shape shapes[] = {
        {"TOP 1 answered twice", [](auto& s) { s[7] += s[7].substr(3); }, true},
        {"TOP 1 answered twice, the copy on its own",
         [](auto& s) { s.insert(s.begin() + 8, s[7]); }, false},
        {"an extra reply after the last", [](auto& s) { s.back() += "+OK\r\n"; }, true},
    };
    for (const bool pipelined : {false, true}) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.name) + (pipelined ? ", pipelined" : ", sequential"));
            std::vector<std::string> mailbox = Mailbox(3);
            shape.change(mailbox);
            testsupport::ScriptedServer server({testsupport::ParseScript(
                Join(Logon("S: +OK\r\nPIPELINING\r\n.\r\n"), mailbox))});
            const ChildResult r =
                Run(server.Port(), {"--filter", filter.string(), "--delete-ticked", "--pipelining",
                                    pipelined ? "auto" : "off", "--timeout", "5"});
            EXPECT_EQ(r.exit, 1) << r.err;
            EXPECT_NE(r.err.find(unasked + "\n"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("Deleted message"), std::string::npos) << r.err;
            const std::string sent = server.Received().at(0);
            if (shape.beforeDele) {
                EXPECT_EQ(sent.find("DELE"), std::string::npos) << sent;
            }
            EXPECT_EQ(sent.find("QUIT"), std::string::npos) << sent;
        }
    }
}

TEST_F(ToolServerTest, SessionEndedBeforeQuitSaysTheMarkedMessagesStay) {
    // DELE 1 is accepted, DELE 2 refused: the session ends without QUIT, so the
    // server keeps message 1 although its line was printed.
    TempDir dir;
    const fs::path filter = dir.path() / "Spamers.txt";
    std::ofstream(filter, std::ios::binary) << "a1@x.test\r\na2@x.test\r\n";
    testsupport::ScriptedServer server({testsupport::ParseScript(
        Join(Join(Logon("S: -ERR\r\n"), Mailbox(2)),
             {"C: DELE 1\r\n", "S: +OK\r\n", "C: DELE 2\r\n", "S: -ERR locked\r\n"}))});
    const ChildResult r = Run(server.Port(), {"--filter", filter.string(), "--delete-ticked"});
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find("Deleted message 1\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The session ended without QUIT; the server kept every message marked "
                         "above.\n"),
              std::string::npos)
        << r.err;
    ASSERT_TRUE(server.WaitDone(5000));
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    EXPECT_EQ(server.Received().at(0).find("QUIT"), std::string::npos);
}

TEST_F(ToolServerTest, ServerClosingAtLogonIsNoRefusal) {
    const std::vector<std::string> scripts[] = {
        {"S: +OK ready\r\n", "C: CAPA\r\n", "S: -ERR\r\n", "C: USER bob\r\n", "X"},
        {"S: +OK ready\r\n", "C: CAPA\r\n", "S: -ERR\r\n", "C: USER bob\r\n", "S: +OK\r\n",
         "C: PASS pw\r\n", "X"},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.size());
        testsupport::ScriptedServer server({testsupport::ParseScript(script)});
        const ChildResult r = Run(server.Port(), {});
        EXPECT_EQ(r.exit, 1) << r.err;
        EXPECT_EQ(r.err, "Wait a moment, please...\nConnection closed by the server.\n");
        // The logon itself met the close, not a command the script did not expect.
        ASSERT_TRUE(server.WaitDone(5000));
        EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    }
}

TEST_F(ToolServerTest, SlowButSteadyServerIsNotCutOff) {
    // The TOP reply takes about 3 s in pieces 600 ms apart; the timeout is 1 s.
    std::vector<std::string> script = Logon("S: -ERR\r\n");
    const auto mailbox = Mailbox(1);
    script.insert(script.end(), mailbox.begin(), mailbox.end() - 1);
    for (const std::string piece : {"+OK\r\n", "From: a1", "@x.test\r\n", "\r\n", ".\r", "\n"}) {
        script.push_back("P: 600");
        script.push_back("S: " + piece);
    }
    testsupport::ScriptedServer server({testsupport::ParseScript(script)});
    const ChildResult r = Run(server.Port(), {"--timeout", "1"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{"0\ta1@x.test\t\t\tNo\t50"});
}

// Runs in the private keyring session of cli_keyring_tests.
class KeyringToolTest : public DovecotToolTest {};

TEST_F(KeyringToolTest, ReadsAPasswordKeptInTheDesktopKeyring) {
    // The vault's jobs finish on an event loop.
    static int argc = 1;
    static char name[] = "cli_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    StartServer(2);
    const fs::path config = dir_.path() / "config";
    {
        SettingsStore store((config / "Quorvane" / "Skarrow" / "settings.sqlite").string());
        SecretServiceVault keyring;
        const AccountSave save = SaveAccount(
            store, Account{"Local", server_->Host(), server_->User(), server_->Password()},
            BuildVolumeKey(), PasswordPlace::kKeyring, &keyring);
        ASSERT_TRUE(save.status) << save.status.message();
        ASSERT_EQ(save.place, PasswordPlace::kKeyring) << save.keyringFailure;
        auto key = store.OpenKey(layout::AccountKey("Local"), false);
        ASSERT_FALSE(key.value().ValueExists(layout::kPassword).value());
    }
    const ChildResult r = RunTool({"--account", "Local", "--port", std::to_string(server_->Port())},
                                  {{"XDG_CONFIG_HOME", config.string()}});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 2u);
}

}  // namespace
}  // namespace skarrow
