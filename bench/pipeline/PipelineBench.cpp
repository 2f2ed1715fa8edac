// One whole check of N messages (default 2,000) on the private Dovecot, by the
// program's check session and by a minimal client written for this bench, each
// sequential and pipelined, through a DelayProxy (0 ms and a 20 ms round trip
// unless told otherwise):
//   sequential            the check session with Pipelining off
//   pipelined             the check session with Pipelining auto (Dovecot lists PIPELINING)
//   reference-sequential  the minimal client: logon, STAT, LIST, then one TOP
//                         after another, each reply read before the next command
//   reference-pipelined   the minimal client with every TOP in one write,
//                         reading the replies as they come
// The mailbox has headers the size of real mail (trace and signature headers);
// --short leaves them out. Every run is a fresh process (this program run
// again), so that its CPU time and its peak resident size are its own (the
// peak is the child's VmHWM, which it reports through a pipe: ru_maxrss would
// count the pages of the forked copy of this process before the exec). The clients take turns, in the other order every round; each figure is
// the best of the rounds (the peak the highest), and the ratios of the check
// session to the minimal client are taken within this one run.
//
//   client-sequential     Pop3Client alone (--client), no check session: the
//   client-pipelined      same commands as the minimal client, so that the
//                         POP3 client's own cost shows apart from the rows'
//   pipelined-learned     the pipelined check session with the learned filter
//                         scoring every message (--learned: counts taught from
//                         3,000 other generated messages)
//
// SKARROW_BENCH_WRAP="valgrind --tool=callgrind" runs each child under that tool.
//
// Usage: bench_pipeline [MESSAGES] [--no-sequential] [--rtt MS]... [--rounds N] [--short]
//                       [--learned] [--client] [--hold]
// --hold sets up the server (and the counts), prints the command line of each
// mode's child and waits for a line on stdin instead of measuring: run a child
// by hand under a profiler (valgrind cannot follow the exec of /proc/self/exe).
// Not a test.

#include <QCoreApplication>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DelayProxy.h"
#include "DovecotServer.h"
#include "MailboxGenerator.h"
#include "check/AccountSource.h"
#include "check/CheckSession.h"
#include "check/CheckView.h"
#include "check/MessageTable.h"
#include "check/FilterSettings.h"
#include "check/LearnedMail.h"
#include "check/StoredText.h"
#include "pop3/Pop3Client.h"
#include "pop3/TcpConnection.h"

namespace {

using namespace skarrow;
using testsupport::DovecotServer;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 15;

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

// The folder of the learned counts a pipelined-learned run scores with.
constexpr const char* kLearnedFolderVariable = "SKARROW_BENCH_LEARNED";

class NoFilter : public FilterSettings {
public:
    explicit NoFilter(LearnedMail* learned = nullptr) : learned_(learned) {}
    CheckOptions Options() const override {
        CheckOptions options;
        options.lines = kLines;
        options.learnedFilter = learned_ != nullptr;
        return options;
    }
    const EntryList& Entries() const override { return entries_; }
    std::uint64_t EntriesGeneration() const override { return 1; }
    bool LearnSender(const std::string&) override { return false; }
    LearnedMail* Learned() override { return learned_; }

private:
    EntryList entries_;
    LearnedMail* learned_;
};

class OneAccount : public AccountSource {
public:
    explicit OneAccount(Account account) : account_(std::move(account)) {}
    std::optional<Account> ChosenAccount() override { return account_; }

private:
    Account account_;
};

struct Server {
    int port = 0;
    std::string user;
    std::string password;
    int count = 0;
};

int CheckSessionRun(const Server& server, bool pipelining, bool learned = false) {
    int argc = 1;
    char name[] = "bench_pipeline";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Pop3Client client(std::make_unique<TcpConnection>());
    MessageTable table;
    QuietView view;
    std::optional<LearnedMail> learnedMail;
    if (learned) {
        const char* folder = std::getenv(kLearnedFolderVariable);
        if (!folder) return 1;
        learnedMail.emplace(folder);
    }
    NoFilter options(learnedMail ? &*learnedMail : nullptr);
    Account account{"bench", "127.0.0.1", server.user, server.password};
    account.pipelining = pipelining;
    OneAccount accounts(account);
    CheckSession session(client, table, view, accounts, options);
    session.ConnectDefaults().port = server.port;
    client.OnQuit = [&session](Pop3Client&) { session.OnSessionClosed(); };
    const CheckOutcome outcome = session.Check();
    bool ok = outcome == CheckOutcome::kCompleted && table.RowCount() == server.count;
    // Every row scored, or the run measured nothing of the learned filter.
    for (int r = 0; learned && ok && r < table.RowCount(); ++r) ok = table.Row(r).learnedScore.has_value();
    client.Quit();
    return ok ? 0 : 1;
}

// Pop3Client on its own: logon, STAT, LIST, then every TOP as a check plans
// them, the texts dropped.
int ClientRun(const Server& server, bool pipelining) {
    Pop3Client client(std::make_unique<TcpConnection>());
    ConnectOptions options;
    options.host = "127.0.0.1";
    options.port = server.port;
    options.user = server.user;
    options.password = server.password;
    options.allowPipelining = pipelining;
    if (!client.Connect(options) || !client.Login() || !client.Stat()) return 1;
    std::string text;
    if (!client.List(text)) return 1;
    const auto last = static_cast<std::uint16_t>(client.MsgCount());
    client.PlanTops(last);
    for (std::uint16_t n = 1; n <= last; ++n)
        if (!client.Top(n, kLines, text)) return 1;
    const bool quiet = static_cast<bool>(client.VerifyQuiet());
    return quiet && client.Quit() && last == server.count ? 0 : 1;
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
// Adds the bytes of the multi-line replies' texts to *text.
bool ReadReplies(int fd, std::string& buffer, int replies, bool multi, std::size_t* text) {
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
        } else {
            if (text) *text += line.size();
            if (line == ".\r\n") {
                inText = false;
                --replies;
            }
        }
    }
    buffer.erase(0, pos);
    return true;
}

// The minimal client; the bytes of the TOP texts it fetched go to *fetched.
int ReferenceRun(const Server& server, bool pipelined, std::size_t* fetched = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(server.port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
    std::string buffer;
    bool ok = ReadReplies(fd, buffer, 1, false, nullptr);
    ok = ok && SendAll(fd, "USER " + server.user + "\r\n") &&
         ReadReplies(fd, buffer, 1, false, nullptr);
    ok = ok && SendAll(fd, "PASS " + server.password + "\r\n") &&
         ReadReplies(fd, buffer, 1, false, nullptr);
    ok = ok && SendAll(fd, "STAT\r\n") && ReadReplies(fd, buffer, 1, false, nullptr);
    ok = ok && SendAll(fd, "LIST\r\n") && ReadReplies(fd, buffer, 1, true, nullptr);
    const std::string lines = " " + std::to_string(kLines) + "\r\n";
    if (pipelined) {
        std::string tops;
        for (int n = 1; n <= server.count; ++n) tops += "TOP " + std::to_string(n) + lines;
        ok = ok && SendAll(fd, tops) && ReadReplies(fd, buffer, server.count, true, fetched);
    } else {
        for (int n = 1; ok && n <= server.count; ++n) {
            ok = SendAll(fd, "TOP " + std::to_string(n) + lines) &&
                 ReadReplies(fd, buffer, 1, true, fetched);
        }
    }
    ok = ok && SendAll(fd, "QUIT\r\n") && ReadReplies(fd, buffer, 1, false, nullptr);
    ::close(fd);
    return ok ? 0 : 1;
}

// This process's peak resident size in KiB (VmHWM), 0 when unknown.
long PeakKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

int RunMode(const std::string& mode, const Server& server) {
    if (mode == "sequential") return CheckSessionRun(server, false);
    if (mode == "pipelined") return CheckSessionRun(server, true);
    if (mode == "pipelined-learned") return CheckSessionRun(server, true, true);
    if (mode == "client-sequential") return ClientRun(server, false);
    if (mode == "client-pipelined") return ClientRun(server, true);
    if (mode == "reference-sequential") return ReferenceRun(server, false);
    if (mode == "reference-pipelined") return ReferenceRun(server, true);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}

struct Figures {
    double wall = 1e9;  // seconds
    double cpu = 1e9;   // user + system seconds
    double peakMiB = 0;
    bool failed = false;
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs one mode in a fresh process of this program and notes its figures.
void Measure(const std::string& mode, const Server& server, Figures& figures) {
    const std::string port = std::to_string(server.port);
    const std::string count = std::to_string(server.count);
    const Clock::time_point start = Clock::now();
    int peakPipe[2];
    if (::pipe(peakPipe) != 0) std::exit(1);
    const std::string peakFd = std::to_string(peakPipe[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(peakPipe[0]);
        const char* args[] = {"bench_pipeline",    "--run",
                              mode.c_str(),        port.c_str(),
                              server.user.c_str(), server.password.c_str(),
                              count.c_str(),       peakFd.c_str(),
                              nullptr};
        // SKARROW_BENCH_WRAP runs the child under a tool (a profiler, say:
        // "valgrind --tool=callgrind"); its figures are then the tool's.
        if (const char* wrap = std::getenv("SKARROW_BENCH_WRAP"); wrap && *wrap) {
            std::vector<std::string> words;
            std::string word;
            for (const char* c = wrap;; ++c) {
                if (*c == ' ' || *c == '\0') {
                    if (!word.empty()) words.push_back(word);
                    word.clear();
                    if (*c == '\0') break;
                } else {
                    word += *c;
                }
            }
            char self[4096];
            const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
            if (length <= 0) _exit(127);
            self[length] = '\0';
            std::vector<const char*> wrapped;
            for (const std::string& w : words) wrapped.push_back(w.c_str());
            wrapped.push_back(self);
            for (const char* const* a = args + 1; *a; ++a) wrapped.push_back(*a);
            wrapped.push_back(nullptr);
            ::execvp(wrapped[0], const_cast<char* const*>(wrapped.data()));
            _exit(127);
        }
        ::execv("/proc/self/exe", const_cast<char* const*>(args));
        _exit(127);
    }
    ::close(peakPipe[1]);
    long peakKiB = 0;
    if (std::FILE* in = ::fdopen(peakPipe[0], "r")) {
        if (std::fscanf(in, "%ld", &peakKiB) != 1) peakKiB = 0;
        std::fclose(in);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    figures.wall = std::min(figures.wall, wall);
    figures.cpu = std::min(figures.cpu, Seconds(usage.ru_utime) + Seconds(usage.ru_stime));
    figures.peakMiB = std::max(figures.peakMiB, static_cast<double>(peakKiB) / 1024.0);
    figures.failed = figures.failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::string(argv[1]) == "--run") {
        const Server server{std::atoi(argv[3]), argv[4], argv[5], std::atoi(argv[6])};
        const int status = RunMode(argv[2], server);
        const std::string peak = std::to_string(PeakKiB()) + "\n";
        if (::write(std::atoi(argv[7]), peak.data(), peak.size()) < 0) return 1;
        return status;
    }
    int count = 2000;
    int rounds = 3;
    bool sequential = true;
    bool shortHeaders = false;
    bool learned = false;
    bool client = false;
    bool hold = false;
    std::vector<int> rtts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-sequential") {
            sequential = false;
        } else if (arg == "--short") {
            shortHeaders = true;
        } else if (arg == "--learned") {
            learned = true;
        } else if (arg == "--client") {
            client = true;
        } else if (arg == "--hold") {
            hold = true;
        } else if (arg == "--rtt" && i + 1 < argc) {
            rtts.push_back(std::atoi(argv[++i]));
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            count = std::atoi(argv[i]);
        }
    }
    if (rtts.empty()) rtts = {0, 20};
    if (DovecotServer::FindBinary().empty()) {
        std::fprintf(stderr, "dovecot is not installed\n");
        return 1;
    }
    DovecotServer dovecot("bench", "bench pass");
    std::vector<testsupport::TestMessage> messages = testsupport::GenerateMessages(count, 3);
    if (!shortHeaders) messages = testsupport::WithTraceHeaders(std::move(messages));
    dovecot.Deliver(messages);
    messages.clear();
    messages.shrink_to_fit();
    std::string error;
    if (!dovecot.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Dovecot builds its index on the first visit; no client pays for it here.
    std::size_t fetched = 0;
    if (ReferenceRun({dovecot.Port(), dovecot.User(), dovecot.Password(), count}, true, &fetched) !=
        0) {
        std::fprintf(stderr, "the reference client failed\n");
        return 1;
    }
    const double fetchedMiB = static_cast<double>(fetched) / (1024.0 * 1024.0);
    std::printf("%d messages on Dovecot, %.1f MiB of TOP text, best of %d rounds\n", count,
                fetchedMiB, rounds);
    std::vector<std::string> modes = {"pipelined", "reference-pipelined"};
    char learnedFolder[] = "/tmp/bench-learned-XXXXXX";
    if (learned) {
        // Counts of 1,500 spam and 1,500 good messages that are not in the
        // mailbox (other seeds), learned as a check would store them.
        if (!::mkdtemp(learnedFolder)) return 1;
        LearnedCounts counts(std::string(learnedFolder) + "/" + LearnedCounts::kFileName);
        std::vector<LearnItem> items;
        for (const auto& [seed, kind] : {std::pair{11u, MailKind::kSpam}, std::pair{12u, MailKind::kGood}}) {
            auto taught = testsupport::GenerateMessages(1500, seed);
            if (!shortHeaders) taught = testsupport::WithTraceHeaders(std::move(taught));
            for (const auto& m : taught) items.push_back(LearnItemOf(MakeStoredText("\n" + m.text), kind));
        }
        if (!counts.Learn(items)) return 1;
        ::setenv(kLearnedFolderVariable, learnedFolder, 1);
        modes.insert(modes.begin() + 1, "pipelined-learned");
    }
    if (client) modes.insert(modes.begin(), "client-pipelined");
    if (sequential) modes.insert(modes.begin(), {"sequential", "reference-sequential"});
    if (sequential && client) modes.insert(modes.begin() + 1, "client-sequential");
    if (hold) {
        if (learned) std::printf("export %s=%s\n", kLearnedFolderVariable, learnedFolder);
        for (const std::string& mode : modes)
            std::printf("%s --run %s %d %s '%s' %d 1\n", argv[0], mode.c_str(), dovecot.Port(),
                        dovecot.User().c_str(), dovecot.Password().c_str(), count);
        std::printf("press Enter to stop the server\n");
        std::fflush(stdout);
        (void)std::getchar();
        if (learned) std::filesystem::remove_all(learnedFolder);
        return 0;
    }
    for (const int rtt : rtts) {
        testsupport::DelayProxy proxy(dovecot.Port(), std::chrono::milliseconds(rtt / 2));
        const Server server{proxy.Port(), dovecot.User(), dovecot.Password(), count};
        std::map<std::string, Figures> figures;
        for (int round = 0; round < rounds; ++round) {
            // The other order every round, so that neither side always runs
            // right after the other on a busy machine.
            std::vector<std::string> order = modes;
            if (round % 2 == 1) std::reverse(order.begin(), order.end());
            for (const std::string& mode : order) Measure(mode, server, figures[mode]);
        }
        for (const std::string& mode : modes) {
            const Figures& f = figures[mode];
            std::printf("rtt %3d ms  %-21s %8.3f s  cpu %6.3f s  peak %6.1f MiB (%.2f x text)%s\n",
                        rtt, mode.c_str(), f.wall, f.cpu, f.peakMiB, f.peakMiB / fetchedMiB,
                        f.failed ? "  FAILED" : "");
        }
        auto ratio = [&](const char* what, const char* mine, const char* reference) {
            if (!figures.count(mine)) return;
            const Figures& a = figures[mine];
            const Figures& b = figures[reference];
            std::printf("rtt %3d ms  %-10s %s / %s: time %.2f, cpu %.2f\n", rtt, what, mine,
                        reference, a.wall / b.wall, a.cpu / b.cpu);
        };
        ratio("sequential", "sequential", "reference-sequential");
        ratio("pipelined", "pipelined", "reference-pipelined");
        ratio("client", "client-sequential", "reference-sequential");
        ratio("client", "client-pipelined", "reference-pipelined");
        ratio("learned", "pipelined-learned", "pipelined");
        std::fflush(stdout);
    }
    if (learned) std::filesystem::remove_all(learnedFolder);
    return 0;
}
