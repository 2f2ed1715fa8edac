// skarrow-check signing in with OAuth2 and checking a real Dovecot that takes
// the tokens (an oauth2 passdb asking the suite's provider), the test playing
// the user's browser: sign in and check end to end, a later run renewing the
// token on its own, and a withdrawn sign-in (exit 3). No token ever reaches
// the terminal or the command line. Skipped when dovecot is not installed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "DovecotServer.h"
#include "OAuthTestProvider.h"
#include "TestBrowser.h"
#include "ToolProcess.h"
#include "platform/VolumeKey.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsStore.h"

namespace skarrow {
namespace {

namespace fs = std::filesystem;
using testsupport::DovecotServer;
using testsupport::OAuthTestProvider;

constexpr std::string_view kOpenAddress = "Open this address in your browser: ";

// skarrow-check in a child whose standard error the test reads as it comes,
// so that it can answer the sign-in address like a browser would.
class SignInChild {
public:
    SignInChild(const std::vector<std::string>& args, const fs::path& config) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        outPath_ = dir_.path() / "out";
        pid_ = ::fork();
        if (pid_ == 0) {
            FILE* out = std::fopen(outPath_.c_str(), "w");
            if (!out) _exit(127);
            ::dup2(fileno(out), 1);
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            // The logon delays and the seen messages stay in the test's home too.
            ::setenv("XDG_CACHE_HOME", (config.parent_path() / "cache").c_str(), 1);
            ::unsetenv("SKARROW_PASSWORD");
            std::vector<std::string> copies = args;
            std::string tool = SKARROW_CHECK_PATH;
            std::vector<char*> argv{tool.data()};
            for (auto& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            _exit(127);
        }
        ::close(pipeFds[1]);
        err_ = pipeFds[0];
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    ~SignInChild() {
        if (err_ >= 0) ::close(err_);
    }

    /// Runs the event loop (the browser's requests) until the child ends;
    /// whenever it prints the sign-in address, open is called with it.
    test::ChildResult Wait(const std::function<void(const std::string&)>& open) {
        test::ChildResult result;
        std::size_t scanned = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            Drain(result.err);
            for (std::size_t at; (at = result.err.find(kOpenAddress, scanned)) != std::string::npos;) {
                const std::size_t eol = result.err.find('\n', at);
                if (eol == std::string::npos) break;
                const std::size_t from = at + kOpenAddress.size();
                open(result.err.substr(from, eol - from));
                scanned = eol;
            }
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        Drain(result.err);
        result.exit = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = test::Slurp(outPath_);
        return result;
    }

private:
    void Drain(std::string& into) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) into.append(buffer, n);
    }

    test::TempDir dir_;
    fs::path outPath_;
    pid_t pid_ = -1;
    int err_ = -1;
};

class OAuthToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (DovecotServer::FindBinary().empty()) GTEST_SKIP() << "dovecot is not installed";
        dovecot_.SetAuthMechanisms("plain xoauth2 oauthbearer");
        dovecot_.EnableOAuth2(provider_.IntrospectionUrl());
        dovecot_.Generate(3, 7);
        std::string error;
        ASSERT_TRUE(dovecot_.Start(&error)) << error;
    }

    std::vector<std::string> Server() const {
        return {"--host", dovecot_.Host(), "--port", std::to_string(dovecot_.Port()), "--user",
                dovecot_.User()};
    }
    std::vector<std::string> SignInArgs() const {
        std::vector<std::string> args = Server();
        for (const std::string& a :
             {std::string("--sign-in"), std::string("--oauth2"), std::string("custom"),
              std::string("--oauth2-authorize-url"), provider_.AuthorizeUrl(),
              std::string("--oauth2-token-url"), provider_.TokenUrl(),
              std::string("--oauth2-scope"), std::string("pop3"),
              std::string("--oauth2-client-id"), provider_.ClientId(),
              std::string("--no-browser")})
            args.push_back(a);
        return args;
    }
    test::ChildResult Run(const std::vector<std::string>& args) {
        SignInChild child(args, config_);
        return child.Wait([this](const std::string& url) { browser_.Open(url); });
    }
    void ExpectNoTokenIn(const test::ChildResult& r) {
        for (const std::string& token : provider_.IssuedTokens()) {
            EXPECT_EQ(r.out.find(token), std::string::npos);
            EXPECT_EQ(r.err.find(token), std::string::npos);
            EXPECT_EQ(dovecot_.Log().find(token), std::string::npos);
        }
    }
    std::size_t Count(const std::string& grant) const {
        std::size_t n = 0;
        for (const std::string& g : provider_.Grants()) n += g == grant;
        return n;
    }

    DovecotServer dovecot_{"alice@example.org", "not-used-here"};
    OAuthTestProvider provider_{"alice@example.org"};
    testsupport::TestBrowser browser_;
    test::TempDir home_;
    fs::path config_ = home_.path() / "config";
};

// Dovecot's auth process writes its log line on its own time: wait for it.
bool LogShows(const DovecotServer& server, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
        if (server.Log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(OAuthToolTest, SignsInThenChecksAndALaterRunRenewsOnItsOwn) {
    const test::ChildResult signedIn = Run(SignInArgs());
    ASSERT_EQ(signedIn.exit, 0) << signedIn.err;
    EXPECT_NE(signedIn.err.find("Signed in as alice@example.org"), std::string::npos);
    EXPECT_EQ(test::Lines(signedIn.out).size(), 3u);
    EXPECT_EQ(Count("authorization_code"), 1u);
    EXPECT_GE(provider_.ActiveIntrospections(), 1);
    EXPECT_TRUE(LogShows(dovecot_, "method=XOAUTH2")) << dovecot_.Log();

    // An account of the store on the same host and user, logging on with
    // OAUTHBEARER: the kept sign-in gives it a token, renewed since the
    // process that signed in is gone and its token with it.
    provider_.ExpireAccessTokens();
    {
        SettingsStore store((config_ / "Quorvane/Skarrow/settings.sqlite").string());
        Account account{"Mail", dovecot_.Host(), dovecot_.User(), ""};
        account.port = dovecot_.Port();
        account.logon = LogonMethod::kOauthBearer;
        ASSERT_TRUE(SaveAccount(store, account, BuildVolumeKey()));
    }
    const test::ChildResult renewed = Run({"--account", "Mail"});
    ASSERT_EQ(renewed.exit, 0) << renewed.err;
    EXPECT_EQ(test::Lines(renewed.out).size(), 3u);
    EXPECT_EQ(Count("refresh_token"), 1u);
    EXPECT_EQ(renewed.err.find(std::string(kOpenAddress)), std::string::npos);
    EXPECT_TRUE(LogShows(dovecot_, "method=OAUTHBEARER"));

    // --host and --user with a token method and no SKARROW_PASSWORD: the
    // same kept sign-in.
    std::vector<std::string> byHost = Server();
    byHost.insert(byHost.end(), {"--auth", "xoauth2"});
    const test::ChildResult byArguments = Run(byHost);
    ASSERT_EQ(byArguments.exit, 0) << byArguments.err;
    EXPECT_EQ(Count("refresh_token"), 2u);

    ExpectNoTokenIn(signedIn);
    ExpectNoTokenIn(renewed);
    ExpectNoTokenIn(byArguments);
    // The store keeps the refresh token enciphered only.
    const std::string stored = test::Slurp(config_ / "Quorvane/Skarrow/settings.sqlite");
    for (const std::string& token : provider_.IssuedTokens())
        EXPECT_EQ(stored.find(token), std::string::npos);
}

TEST_F(OAuthToolTest, AWithdrawnSignInEndsWithExit3BeforeTheServerIsAsked) {
    ASSERT_EQ(Run(SignInArgs()).exit, 0);
    provider_.RevokeRefreshTokens();
    Account account{"Mail", dovecot_.Host(), dovecot_.User(), ""};
    account.port = dovecot_.Port();
    account.logon = LogonMethod::kXoauth2;
    {
        SettingsStore store((config_ / "Quorvane/Skarrow/settings.sqlite").string());
        ASSERT_TRUE(SaveAccount(store, account, BuildVolumeKey()));
    }
    const std::string logBefore = dovecot_.Log();
    const test::ChildResult refused = Run({"--account", "Mail"});
    EXPECT_EQ(refused.exit, 3);
    EXPECT_NE(refused.err.find("sign in again"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(dovecot_.Log(), logBefore);

    // Never signed in for this user: the same exit, and the way out named.
    std::vector<std::string> other = {"--host", dovecot_.Host(), "--port",
                                      std::to_string(dovecot_.Port()), "--user",
                                      "bob@example.org", "--auth", "oauthbearer"};
    const test::ChildResult never = Run(other);
    EXPECT_EQ(never.exit, 3);
    EXPECT_NE(never.err.find("sign in first"), std::string::npos) << never.err;
}

}  // namespace
}  // namespace skarrow

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
