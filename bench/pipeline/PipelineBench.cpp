// Time and peak memory of one check of N messages (default 2,000) on the
// private Dovecot, through a DelayProxy at 0 ms and at 10 ms each way:
//   sequential  the check session with Pipelining off
//   pipelined   the check session with Pipelining auto (Dovecot lists PIPELINING)
//   reference   a minimal client: logon, STAT, LIST one at a time, then every
//               TOP in one write, reading the replies as they come
// Each run is a child process of its own, so that its peak resident size
// (ru_maxrss) is its own. Prints one line per run.

#include <QCoreApplication>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "DelayProxy.h"
#include "DovecotServer.h"
#include "check/AccountSource.h"
#include "check/CheckSession.h"
#include "check/CheckView.h"
#include "check/MessageTable.h"
#include "check/FilterSettings.h"
#include "pop3/Pop3Client.h"
#include "pop3/TcpConnection.h"

namespace {

using namespace skarrow;
using testsupport::DovecotServer;
using Clock = std::chrono::steady_clock;

class QuietView : public CheckView {
public:
    void SetStatusText(const std::string&) override {}
    void SetProgressMax(int) override {}
    void SetProgress(int) override {}
    void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool Confirm(const std::string&) override { return true; }
    void ClearPreview() override {}
    void AddPreviewLines(const std::vector<std::string>&) override {}
    void ProcessMessages() override {}
};

class NoFilter : public FilterSettings {
public:
    CheckOptions Options() const override { return {}; }
    const std::vector<std::string>& Entries() const override { return entries_; }
    std::uint64_t EntriesGeneration() const override { return 1; }
    bool LearnSender(const std::string&) override { return false; }

private:
    std::vector<std::string> entries_;
};

class OneAccount : public AccountSource {
public:
    explicit OneAccount(Account account) : account_(std::move(account)) {}
    std::optional<Account> ChosenAccount() override { return account_; }

private:
    Account account_;
};

int CheckSessionRun(int port, const DovecotServer& dovecot, bool pipelining, int expected) {
    int argc = 1;
    char name[] = "bench_pipeline";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Pop3Client client(std::make_unique<TcpConnection>());
    MessageTable table;
    QuietView view;
    NoFilter options;
    Account account{"bench", "127.0.0.1", dovecot.User(), dovecot.Password()};
    account.pipelining = pipelining;
    OneAccount accounts(account);
    CheckSession session(client, table, view, accounts, options);
    session.ConnectDefaults().port = port;
    client.OnQuit = [&session](Pop3Client&) { session.OnSessionClosed(); };
    const CheckOutcome outcome = session.Check();
    const bool ok = outcome == CheckOutcome::kCompleted && table.RowCount() == expected;
    client.Quit();
    return ok ? 0 : 1;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until `replies` more replies have ended: a single-line reply ends at
// its LF; a multi-line one at the line "." (multi says which each one is).
bool ReadReplies(int fd, std::string& buffer, int replies, bool multi) {
    std::size_t pos = 0;
    bool inText = false;
    while (replies > 0) {
        const std::size_t lf = buffer.find('\n', pos);
        if (lf == std::string::npos) {
            buffer.erase(0, pos);
            pos = 0;
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        const std::string_view line(buffer.data() + pos, lf + 1 - pos);
        pos = lf + 1;
        if (!inText) {
            if (multi && line.starts_with("+OK")) {
                inText = true;
            } else {
                --replies;
            }
        } else if (line == ".\r\n") {
            inText = false;
            --replies;
        }
    }
    buffer.erase(0, pos);
    return true;
}

int ReferenceRun(int port, const DovecotServer& dovecot, int count) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
    std::string buffer;
    bool ok = ReadReplies(fd, buffer, 1, false);
    ok = ok && SendAll(fd, "USER " + dovecot.User() + "\r\n") && ReadReplies(fd, buffer, 1, false);
    ok = ok && SendAll(fd, "PASS " + dovecot.Password() + "\r\n") &&
         ReadReplies(fd, buffer, 1, false);
    ok = ok && SendAll(fd, "STAT\r\n") && ReadReplies(fd, buffer, 1, false);
    ok = ok && SendAll(fd, "LIST\r\n") && ReadReplies(fd, buffer, 1, true);
    std::string tops;
    for (int n = 1; n <= count; ++n) tops += "TOP " + std::to_string(n) + " 15\r\n";
    ok = ok && SendAll(fd, tops) && ReadReplies(fd, buffer, count, true);
    ok = ok && SendAll(fd, "QUIT\r\n") && ReadReplies(fd, buffer, 1, false);
    ::close(fd);
    return ok ? 0 : 1;
}

void Measure(const char* mode, int port, const DovecotServer& dovecot, int count, int rttMs) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string m = mode;
        _exit(m == "reference" ? ReferenceRun(port, dovecot, count)
                               : CheckSessionRun(port, dovecot, m == "pipelined", count));
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("rtt %3d ms  %-10s %8.3f s  peak %7.1f MiB%s\n", rttMs, mode, seconds,
                static_cast<double>(usage.ru_maxrss) / 1024.0, ok ? "" : "  FAILED");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    // "--no-sequential" leaves out the slow run, to compare the other two quickly.
    const bool sequential = !(argc > 2 && std::string(argv[2]) == "--no-sequential");
    if (DovecotServer::FindBinary().empty()) {
        std::fprintf(stderr, "dovecot is not installed\n");
        return 1;
    }
    DovecotServer dovecot("bench", "bench pass");
    dovecot.Generate(count, 3);
    std::string error;
    if (!dovecot.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%d messages on Dovecot\n", count);
    for (const int oneWay : {0, 10}) {
        testsupport::DelayProxy proxy(dovecot.Port(), std::chrono::milliseconds(oneWay));
        for (const char* mode : {"sequential", "pipelined", "reference"}) {
            if (!sequential && std::string(mode) == "sequential") continue;
            Measure(mode, proxy.Port(), dovecot, count, 2 * oneWay);
        }
    }
    return 0;
}
