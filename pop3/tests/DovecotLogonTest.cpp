// Every logon method against a real Dovecot that offers them all, its
// password kept in plain text so that each can check it: the logon works,
// Dovecot's log names the method, and automatic logon takes SCRAM-SHA-256 on
// a plain connection. Skipped when dovecot is not installed.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <memory>
#include <string>

#include <QCoreApplication>

#include "DelayProxy.h"
#include "DovecotServer.h"
#include "TestCertificates.h"
#include "pop3/Pop3Client.h"
#include "pop3/TcpConnection.h"

namespace skarrow {
namespace {

using testsupport::DovecotServer;

class DovecotLogon : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (DovecotServer::FindBinary().empty()) return;
        server_ = new DovecotServer("alice", "s3cret pass");
        server_->SetAuthMechanisms("plain login cram-md5 scram-sha-1 scram-sha-256 apop");
        server_->Generate(2, 3);
        std::string error;
        if (!server_->Start(&error)) {
            startError_ = error;
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (DovecotServer::FindBinary().empty()) GTEST_SKIP() << "dovecot is not installed";
        ASSERT_NE(server_, nullptr) << startError_;
    }

    // The lines of Dovecot's log that record a logon.
    static std::size_t Logons(const std::string& log, const std::string& method) {
        std::size_t count = 0;
        const std::string mark = "method=" + method + ",";
        for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
            ++count;
        return count;
    }

    static DovecotServer* server_;
    static std::string startError_;
};

DovecotServer* DovecotLogon::server_ = nullptr;
std::string DovecotLogon::startError_;

TEST_F(DovecotLogon, EveryMethodLogsOnAndTheServerNamesIt) {
    const struct {
        LogonMethod method;
        const char* logged;  // as Dovecot names it
    } cases[] = {
        {LogonMethod::kUser, "PLAIN"},  // Dovecot counts USER/PASS as PLAIN
        {LogonMethod::kApop, "APOP"},
        {LogonMethod::kPlain, "PLAIN"},
        {LogonMethod::kLogin, "LOGIN"},
        {LogonMethod::kCramMd5, "CRAM-MD5"},
        {LogonMethod::kScramSha1, "SCRAM-SHA-1"},
        {LogonMethod::kScramSha256, "SCRAM-SHA-256"},
        {LogonMethod::kAuto, "SCRAM-SHA-256"},
    };
    for (const auto& c : cases) {
        const std::size_t before = Logons(server_->Log(), c.logged);
        Pop3Client client(std::make_unique<TcpConnection>());
        ConnectOptions options;
        options.host = server_->Host();
        options.port = server_->Port();
        options.user = server_->User();
        options.password = server_->Password();
        options.logon = c.method;
        ASSERT_TRUE(client.Connect(options)) << server_->Log();
        const Pop3Result logon = client.Login();
        ASSERT_TRUE(logon) << LogonMethodKey(c.method) << ": " << logon.text << "\n" << server_->Log();
        EXPECT_TRUE(client.Stat());
        EXPECT_EQ(client.MsgCount(), 2u);
        EXPECT_TRUE(client.Quit());
        // Dovecot's auth process writes its log line on its own time: wait for it.
        std::size_t after = before;
        for (int i = 0; i < 100 && after <= before; ++i) {
            after = Logons(server_->Log(), c.logged);
            if (after <= before) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(after, before + 1) << LogonMethodKey(c.method);
    }
    EXPECT_EQ(server_->Log().find(server_->Password()), std::string::npos);
}

// Under STLS the method is chosen from the capabilities the server lists
// once the connection is secure: Dovecot that requires TLS lists its
// mechanisms only then.
TEST_F(DovecotLogon, AfterStlsTheSecureCapabilitiesChoose) {
    testsupport::TestCertificates certificates;
    DovecotServer server("alice", "s3cret pass");
    server.SetAuthMechanisms("plain login scram-sha-256");
    server.EnableTls(certificates.Server().certificate, certificates.Server().key);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    Pop3Client client(std::make_unique<TcpConnection>());
    ConnectOptions options;
    options.host = server.Host();
    options.port = server.Port();
    options.user = server.User();
    options.password = server.Password();
    options.security.mode = ConnectionSecurity::kStartTls;
    options.security.caFile = certificates.CaFile();
    ASSERT_TRUE(client.Connect(options)) << server.Log();
    const Pop3Result logon = client.Login();
    ASSERT_TRUE(logon) << logon.text << "\n" << server.Log();
    EXPECT_EQ(client.LogonUsed(), LogonMethod::kScramSha256);
    EXPECT_TRUE(client.Quit());
    for (int i = 0; i < 100 && Logons(server.Log(), "SCRAM-SHA-256") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Logons(server.Log(), "SCRAM-SHA-256"), 1u) << server.Log();
}

// A far server opened in turns, over POP3S and STLS, its certificate
// verified with a CA file or trusted by its fingerprint: the name is looked
// up in Qt's event loop (which the turns run), the handshake goes on while
// the window has its turns (the trusted certificate let through in one),
// and the session that follows is an ordinary one.
TEST(DovecotTls, OpenedInTurnsAcrossAFarLink) {
    if (DovecotServer::FindBinary().empty()) GTEST_SKIP() << "dovecot is not installed";
    testsupport::TestCertificates certificates;
    DovecotServer server("alice", "s3cret pass");
    server.EnableTls(certificates.Server().certificate, certificates.Server().key);
    server.Generate(2, 3);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    struct Case {
        const char* name;
        ConnectionSecurity mode;
        bool pinned;
    };
    for (const Case& c : {Case{"POP3S", ConnectionSecurity::kTls, false},
                          Case{"STLS", ConnectionSecurity::kStartTls, false},
                          Case{"POP3S pinned", ConnectionSecurity::kTls, true}}) {
        SCOPED_TRACE(c.name);
        // Each round trip of the handshake takes 50 ms.
        testsupport::DelayProxy proxy(
            c.mode == ConnectionSecurity::kTls ? server.TlsPort() : server.Port(),
            std::chrono::milliseconds(25));
        Pop3Client client(std::make_unique<TcpConnection>());
        int turns = 0;
        int turnsOpening = -1;
        client.ProcessMessages = [&] {
            ++turns;
            QCoreApplication::processEvents();
        };
        client.OnConnect = [&](Pop3Client&) { turnsOpening = turns; };
        ConnectOptions options;
        options.host = "localhost";
        options.port = proxy.Port();
        options.user = server.User();
        options.password = server.Password();
        options.security.mode = c.mode;
        if (c.pinned) {
            options.security.trustedSha256 = certificates.Server().sha256;
        } else {
            options.security.caFile = certificates.CaFile();
        }
        const Pop3Result connected = client.Connect(options);
        ASSERT_TRUE(connected) << connected.text << "\n" << server.Log();
        EXPECT_GT(turnsOpening, 0);
        ASSERT_TRUE(client.Login());
        ASSERT_TRUE(client.Stat());
        EXPECT_EQ(client.MsgCount(), 2u);
        EXPECT_TRUE(client.Quit());
    }
}

}  // namespace
}  // namespace skarrow
