// skarrow-check over secure connections, as a user runs it (a child process):
// against a real Dovecot that requires TLS, with certificates from a CA the
// test makes, and against scripted servers that fail the STLS negotiation or
// the handshake in the ways real ones do.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DovecotServer.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"
#include "ToolProcess.h"
#include "platform/VolumeKey.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsStore.h"

namespace skarrow {
namespace {

using test::ChildResult;
using test::Lines;
using test::RunTool;
using testsupport::DovecotServer;
using testsupport::ParseScript;
using testsupport::ScriptedServer;
using testsupport::TestCertificates;

// Shared by every Dovecot server in this file and passed to the tool as --user.
constexpr char kUser[] = "mailer";
// Reaches the tool only through the SKARROW_PASSWORD variable, never as a command-line argument.
constexpr char kPassword[] = "s3cret pass";
// Prefix of the third line of a refusal that had a certificate; tests append the certificate's
// sha256 as TestCertificates reports it and compare the whole line.
constexpr char kFingerprintLine[] = "The certificate's SHA-256 fingerprint: ";

// Substring test, used on Dovecot logs and on the bytes a scripted server received.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines a refused check writes: the status text, the sentence, the
// fingerprint line when there was a certificate, and the server's host:port.
std::vector<std::string> RefusalLines(const std::string& sentence, const std::string& sha256,
                                      const std::string& where) {
    // The waiting text always comes first. Example: RefusalLines(s, "", w) gives three lines,
    // {wait, s, w}; with a fingerprint it gives four, the fingerprint line third.
    std::vector<std::string> lines = {"Wait a moment, please...", sentence};
    // Scripted-server refusals have no certificate, so they expect three lines.
    if (!sha256.empty()) lines.push_back(kFingerprintLine + sha256);
    lines.push_back(where);
    return lines;
}

// The CA and its certificates live for the whole suite. Each test gets a fresh Dovecot with TLS
// on, serving the Server certificate, so tests can swap certificates without affecting the others.
class DovecotTlsToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates_ = std::make_unique<TestCertificates>(); }
    static void TearDownTestSuite() { certificates_.reset(); }

    void SetUp() override {
        // Skipping here leaves server_ null, so every test body depends on SetUp having gone
        // through.
        if (DovecotServer::FindBinary().empty()) GTEST_SKIP() << "dovecot is not installed";
        server_ = std::make_unique<DovecotServer>(kUser, kPassword);
        // Same arguments as the plain server in SecureChecksListWhatAPlainCheckLists, so both hold
        // the same mailbox and a successful check prints six lines.
        server_->Generate(6, 7);
        Restart(certificates_->Server());
    }

    // Stops first so the certificate given to EnableTls is the one served after Start; tests call
    // this mid-test to change certificates. A failed ASSERT here ends only this helper, not the
    // calling test.
    void Restart(const testsupport::IssuedCertificate& certificate) {
        server_->Stop();
        server_->EnableTls(certificate.certificate, certificate.key);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }

    ChildResult Check(const std::string& host, const std::string& security,
                      std::vector<std::string> extra = {}) {
        // Only "tls" goes to the implicit-TLS port; "starttls" and "none" use the plain port.
        const int port = security == "tls" ? server_->TlsPort() : server_->Port();
        std::vector<std::string> args = {"--host",     host,     "--port", std::to_string(port),
                                         "--security", security, "--user", kUser};
        args.insert(args.end(), extra.begin(), extra.end());
        // extra follows the fixed options, for example --cafile or --fingerprint.
        return RunTool(args, {{"SKARROW_PASSWORD", kPassword}});
    }

    // The server's log once every connection so far has been logged as ended.
    std::string SettledLog(int connections) const {
        std::string log;
        for (int i = 0; i < 100; ++i) {
            log = server_->Log();
            int ended = 0;
            // Advancing at past each match keeps the same occurrence from being counted twice.
            for (std::size_t at = 0; (at = log.find("Disconnected", at)) != std::string::npos; ++at)
                ++ended;
            if (ended >= connections) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return log;
    }

    // Static so all tests of the suite share one CA; it is released in TearDownTestSuite.
    static std::unique_ptr<TestCertificates> certificates_;
    std::unique_ptr<DovecotServer> server_;
};

std::unique_ptr<TestCertificates> DovecotTlsToolTest::certificates_;

TEST_F(DovecotTlsToolTest, SecureChecksListWhatAPlainCheckLists) {
    // The same mailbox behind a server without TLS.
    DovecotServer plain(kUser, kPassword);
    plain.Generate(6, 7);
    std::string error;
    ASSERT_TRUE(plain.Start(&error)) << error;
    // The plain run is the reference: each secure run must produce the same stdout and stderr byte
    // for byte.
    const ChildResult expected =
        RunTool({"--host", plain.Host(), "--port", std::to_string(plain.Port()), "--user", kUser},
                {{"SKARROW_PASSWORD", kPassword}});
    ASSERT_EQ(expected.exit, 0) << expected.err;
    // Six lines for the six generated messages.
    ASSERT_EQ(Lines(expected.out).size(), 6u);

    const std::string ca = certificates_->CaFile();
    // Host name and IP literal over implicit TLS, plus STARTTLS by name; each must accept the
    // Server certificate through --cafile alone.
    for (const auto& [host, security] : std::vector<std::pair<std::string, std::string>>{
             {"localhost", "tls"}, {"127.0.0.1", "tls"}, {"localhost", "starttls"}}) {
        SCOPED_TRACE(host + " " + security);
        const ChildResult r = Check(host, security, {"--cafile", ca});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(r.err, expected.err);
    }
}

TEST_F(DovecotTlsToolTest, UntrustedCertificateIsRefusedBeforeAnyLogon) {
    const std::string sha256 = certificates_->Server().sha256;
    int connections = 0;
    // Neither --cafile nor --fingerprint is given, so the certificate cannot be verified in either
    // mode.
    for (const char* security : {"tls", "starttls"}) {
        SCOPED_TRACE(security);
        const ChildResult r = Check("localhost", security);
        ++connections;
        // Exit code 4 is what every refused connection in this file ends with.
        EXPECT_EQ(r.exit, 4);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> err = Lines(r.err);
        // Four lines, as RefusalLines lays them out: waiting text, reason, fingerprint, host:port.
        ASSERT_EQ(err.size(), 4u) << r.err;
        EXPECT_TRUE(err[1].starts_with("The server's certificate is not trusted: ")) << err[1];
        EXPECT_EQ(err[2], kFingerprintLine + sha256);
        EXPECT_TRUE(err[3].starts_with("localhost:")) << err[3];
    }
    // One Dovecot connection per loop pass. Waiting until both are logged as ended keeps the
    // checks below from reading a log still being written.
    const std::string log = SettledLog(connections);
    // The connection must end without a login: Dovecot reports no auth attempt, and the user name
    // never appears.
    EXPECT_TRUE(Contains(log, "no auth attempts")) << log;
    EXPECT_FALSE(Contains(log, std::string("user=<") + kUser)) << log;
}

TEST_F(DovecotTlsToolTest, CertificateForAnotherHostIsRefusedEvenFromTheTrustedCa) {
    // Same CA but another host name, so --cafile cannot make this certificate trusted for
    // localhost.
    Restart(certificates_->OtherHost());
    const ChildResult r = Check("localhost", "tls", {"--cafile", certificates_->CaFile()});
    EXPECT_EQ(r.exit, 4);
    EXPECT_EQ(Lines(r.err),
              RefusalLines("The server's certificate is not trusted: the host name did not match "
                           "any of the valid hosts for this certificate.",
                           certificates_->OtherHost().sha256,
                           "localhost:" + std::to_string(server_->TlsPort())));
}

TEST_F(DovecotTlsToolTest, TrustedFingerprintIsAcceptedAndAChangedCertificateRefused) {
    const std::string pinned = certificates_->Server().sha256;
    // Colons optional, either case.
    std::string bare = pinned;
    bare.erase(std::remove(bare.begin(), bare.end(), ':'), bare.end());
    std::transform(bare.begin(), bare.end(), bare.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const std::string& given : {pinned, bare}) {
        const ChildResult r = Check("localhost", "starttls", {"--fingerprint", given});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(Lines(r.out).size(), 6u);
    }

    // The renewed certificate has a different sha256, so the pinned value no longer matches.
    Restart(certificates_->Renewed());
    const ChildResult changed = Check("localhost", "tls", {"--fingerprint", pinned});
    EXPECT_EQ(changed.exit, 4);
    const std::vector<std::string> err = Lines(changed.err);
    ASSERT_EQ(err.size(), 4u) << changed.err;
    // The wording differs from the untrusted case, and the new certificate's fingerprint is shown
    // on the next line.
    EXPECT_TRUE(err[1].starts_with("The server's certificate has changed since it was trusted: "))
        << err[1];
    EXPECT_EQ(err[2], kFingerprintLine + certificates_->Renewed().sha256);
    EXPECT_EQ(err[3], "localhost:" + std::to_string(server_->TlsPort()));

    // A certificate that verifies needs no trusted fingerprint, whichever one is given.
    const ChildResult verified =
        Check("localhost", "tls", {"--fingerprint", pinned, "--cafile", certificates_->CaFile()});
    EXPECT_EQ(verified.exit, 0) << verified.err;
}

TEST_F(DovecotTlsToolTest, AccountFromTheSettingsBringsItsPortSecurityAndTrustedCertificate) {
    test::TempDir dir;
    const std::filesystem::path config = dir.path() / "config";
    {
        // The store goes out of scope at the end of this block, before the tool runs against the
        // same file under XDG_CONFIG_HOME.
        SettingsStore store((config / "Quorvane" / "Skarrow" / "settings.sqlite").string());
        Account account{"Secure", "localhost", kUser, kPassword};
        account.port = server_->TlsPort();
        account.security = ConnectionSecurity::kTls;
        // The port and security are saved with the account, so --account alone needs neither
        // --port nor --security.
        ASSERT_TRUE(SaveAccount(store, account, BuildVolumeKey()));
        // Trusting the Server fingerprint lets the stored account pass without --cafile.
        ASSERT_TRUE(TrustAccountCertificate(store, "Secure", certificates_->Server().sha256));
    }
    const std::vector<std::pair<std::string, std::string>> env = {
        {"XDG_CONFIG_HOME", config.string()}};
    const ChildResult stored = RunTool({"--account", "Secure"}, env);
    EXPECT_EQ(stored.exit, 0) << stored.err;
    EXPECT_EQ(Lines(stored.out).size(), 6u);

    // Another security brings its own port (here 110, where nobody listens)
    // unless --port names one.
    const ChildResult plainPort = RunTool({"--account", "Secure", "--security", "starttls"}, env);
    // Any nonzero exit is enough here; the exact code is not checked.
    EXPECT_NE(plainPort.exit, 0);
    const ChildResult starttls = RunTool({"--account", "Secure", "--security", "starttls", "--port",
                                          std::to_string(server_->Port())},
                                         env);
    EXPECT_EQ(starttls.exit, 0) << starttls.err;
    // The same output as the stored TLS run shows that both paths read the same mailbox.
    EXPECT_EQ(starttls.out, stored.out);
}

// One scripted server per row: what it does, what the tool must say, and what
// the server must have received in plain text (exactly, when whole is set).
struct RefusalCase {
    // Also the trace label; one row's name selects the special third line checked below.
    const char* name;
    const char* security;
    std::vector<std::string> script;
    // Empty means only the prefix "The secure connection could not be made: " is checked.
    std::string sentence;
    // Compared against the first connection's received bytes, exactly or as a prefix depending on
    // whole.
    std::string received;
    // False in rows where the tool goes on to send handshake bytes after the plain text, so only a
    // prefix match is possible.
    bool whole;
};

TEST(ScriptedTlsToolTest, FailedNegotiationOrHandshakeEndsBeforeTheLogon) {
    const std::string hello = "S: +OK POP3 ready\r\n";
    const std::vector<RefusalCase> cases = {
        {"CAPA without STLS",
         "starttls",
         {hello, "C: CAPA\r\n", "S: +OK\r\nUSER\r\nTOP\r\nUIDL\r\n.\r\n"},
         "The server does not offer a secure connection (STLS).",
         "CAPA\r\n",
         true},
        {"CAPA refused",
         "starttls",
         {hello, "C: CAPA\r\n", "S: -ERR unknown command\r\n"},
         "The server does not offer a secure connection (STLS).",
         "CAPA\r\n",
         true},
        {"STLS refused",
         "starttls",
         {hello, "C: CAPA\r\n", "S: +OK\r\nSTLS\r\nUSER\r\n.\r\n", "C: STLS\r\n",
          "S: -ERR TLS is resting\r\n"},
         "The server refused to start a secure connection (STLS).",
         "CAPA\r\nSTLS\r\n",
         true},
        {"plain text right after the STLS +OK",
         "starttls",
         {hello, "C: CAPA\r\n", "S: +OK\r\nSTLS\r\n.\r\n", "C: STLS\r\n",
          "S: +OK Begin TLS\r\n+OK USER accepted\r\n"},
         "The secure connection could not be made: the server sent data before the secure "
         "connection began.",
         "CAPA\r\nSTLS\r\n",
         true},
        {"closes during the STLS handshake",
         "starttls",
         {hello, "C: CAPA\r\n", "S: +OK\r\nSTLS\r\n.\r\n", "C: STLS\r\n", "S: +OK\r\n", "P: 300",
          "X"},
         "The secure connection could not be made: the server closed the connection.",
         "CAPA\r\nSTLS\r\n",
         false},
        {"garbage instead of the STLS handshake",
         "starttls",
         {hello, "C: CAPA\r\n", "S: +OK\r\nSTLS\r\n.\r\n", "C: STLS\r\n", "S: +OK\r\n", "P: 300",
          "S: this is not TLS at all, just more text\r\n"},
         "",
         "CAPA\r\nSTLS\r\n",
         false},
        {"closes during the TLS handshake",
         "tls",
         {"P: 300", "X"},
         "The secure connection could not be made: the server closed the connection.",
         "",
         false},
        {"a plain POP3 server on the TLS port", "tls", {hello}, "", "", false},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One scripted connection; Received().at(0) below holds what it got.
        ScriptedServer server({ParseScript(c.script)});
        const ChildResult r =
            RunTool({"--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--security",
                     c.security, "--user", "bob"},
                    {{"SKARROW_PASSWORD", "pw"}});
        EXPECT_EQ(r.exit, 4) << r.err;
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> err = Lines(r.err);
        // Three lines: waiting text, sentence and host:port, with no fingerprint line since no
        // certificate was seen.
        ASSERT_EQ(err.size(), 3u) << r.err;
        // Plain text where TLS was asked for is said in plain words.
        const std::string where = "127.0.0.1:" + std::to_string(server.Port());
        // Only the plain POP3 row has a hint appended to host:port; every other row ends with
        // host:port alone.
        EXPECT_EQ(err[2], std::string(c.name) == "a plain POP3 server on the TLS port"
                              ? where + ": The server does not speak TLS on port " +
                                    std::to_string(server.Port()) + ". Try STARTTLS, or port 995."
                              : where);
        if (c.sentence.empty()) {
            EXPECT_TRUE(err[1].starts_with("The secure connection could not be made: ")) << err[1];
        } else {
            EXPECT_EQ(err[1], c.sentence);
        }
        // The server must have finished before its received bytes are read; an empty Mismatches is
        // required as well.
        ASSERT_TRUE(server.WaitDone(5000));
        EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
        const std::string received = server.Received().at(0);
        if (c.whole) {
            EXPECT_EQ(received, c.received);
        } else {
            EXPECT_TRUE(received.starts_with(c.received)) << received;
        }
        // Neither credentials nor QUIT may reach the server in plain text: each failure ends
        // before the logon.
        for (const char* never : {"USER", "PASS", "QUIT"}) EXPECT_FALSE(Contains(received, never));
    }
}

// A server that falls silent at one stage of a secure connection: each row
// runs with --timeout 2 and must end well before the 30 s that once bounded
// every stage.
struct SilentStageCase {
    const char* name;
    const char* security;
    std::vector<std::string> script;
    // 4 when a handshake stalls, 2 when no greeting arrives, which the tool reports as a failed
    // connect.
    int exit;
    // A line starting with "{where}" is rewritten to the server's host:port before comparing.
    std::vector<std::string> err;
};

TEST(ScriptedTlsToolTest, EveryStageOfASecureConnectionObeysTheTimeout) {
    const std::string wait = "Wait a moment, please...";
    const std::string connectFailed = "Connect failed. Maybe the server is down or not responding.";
    const std::string handshakeSilent =
        "The secure connection could not be made: the server did not answer in time.";
    const std::string silent = "The server did not answer within 2 seconds.";
    const std::vector<SilentStageCase> cases = {
        {"silent during the TLS handshake", "tls", {"H"}, 4, {wait, handshakeSilent, "{where}"}},
        {"silent after the STLS +OK",
         "starttls",
         {"S: +OK POP3 ready\r\n", "C: CAPA\r\n", "S: +OK\r\nSTLS\r\n.\r\n", "C: STLS\r\n",
          "S: +OK Begin TLS\r\n", "H"},
         4,
         {wait, handshakeSilent, "{where}"}},
        // No greeting is a failed connect whatever the security, as in plain text.
        {"no greeting in plain text",
         "none",
         {"H"},
         2,
         {wait, connectFailed, "{where}: " + silent, silent}},
        {"no greeting before STLS",
         "starttls",
         {"H"},
         2,
         {wait, connectFailed, "{where}: " + silent, silent}},
        {"closes before the greeting, before STLS",
         "starttls",
         {"X"},
         2,
         {wait, connectFailed, "{where}: Connection closed by the server."}},
    };
    for (const SilentStageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({ParseScript(c.script)});
        const auto start = std::chrono::steady_clock::now();
        const ChildResult r =
            RunTool({"--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--security",
                     c.security, "--user", "bob", "--timeout", "2"},
                    {{"SKARROW_PASSWORD", "pw"}});
        const auto took = std::chrono::steady_clock::now() - start;
        // 10 s leaves room over --timeout 2 for starting and ending the child, yet stays far below
        // the old 30 s.
        EXPECT_LT(took, std::chrono::seconds(10));
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_EQ(r.out, "");
        std::vector<std::string> err = c.err;
        const std::string where = "127.0.0.1:" + std::to_string(server.Port());
        for (std::string& line : err)
            if (line.starts_with("{where}")) line.replace(0, 7, where);
        EXPECT_EQ(Lines(r.err), err);
        // Only USER and PASS are checked in these rows; QUIT is not.
        for (const char* never : {"USER", "PASS"})
            EXPECT_FALSE(Contains(server.Received().at(0), never));
    }
}

// --cafile names something that is not a CA file to read: refused with a
// sentence before any connection, never waited on.
TEST(CaFileToolTest, OnlyARegularFileOfBoundedSizeIsRead) {
    test::TempDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    // Opening a FIFO to read blocks until a writer appears, so a tool that tried to read it would
    // hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.path().string();
    const std::string huge = (dir.path() / "huge.pem").string();
    {
        // Sparse: its size passes the bound without writing it.
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // 17 << 20 is 17 MiB, one MiB over the 16 MiB bound the expected sentence names; ftruncate
        // reaches that size without writing any data.
        ASSERT_EQ(::ftruncate(fd, off_t{17} << 20), 0);
        ::close(fd);
    }
    const std::string missing = (dir.path() / "missing.pem").string();
    // The missing file's sentence has nothing after the path.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {fifo, "Cannot open file " + fifo + ": it is not a regular file"},
        {folder, "Cannot open file " + folder + ": it is not a regular file"},
        {huge, "Cannot open file " + huge + ": it is larger than 16 MiB"},
        {missing, "Cannot open file " + missing},
    };
    for (const auto& [path, sentence] : cases) {
        SCOPED_TRACE(path);
        // The server only greets; Received must stay empty because the tool must refuse before
        // connecting.
        ScriptedServer server({ParseScript({"S: +OK ready\r\n"})});
        // A run that waits on the FIFO is let go after 10 s, so that the
        // test fails instead of hanging.
        std::atomic<bool> finished{false};
        // path is copied into the thread. Only the FIFO row acts, and only after 10 s: opening the
        // write end with O_NONBLOCK fails unless a reader is waiting, and closing it at once gives
        // that reader end of file.
        std::thread release([&, path = path] {
            const auto start = std::chrono::steady_clock::now();
            while (!finished) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (path != fifo || std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
                    continue;
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const ChildResult r =
            RunTool({"--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--security",
                     "tls", "--user", "bob", "--cafile", path},
                    {{"SKARROW_PASSWORD", "pw"}});
        const auto took = std::chrono::steady_clock::now() - start;
        // Set before join so the thread's loop ends; it is atomic because both threads use it.
        finished = true;
        release.join();
        EXPECT_LT(took, std::chrono::seconds(10));
        // Exit 1 here, unlike the 4 of a refused connection.
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err), std::vector<std::string>{sentence});
        EXPECT_EQ(server.Received(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace skarrow
