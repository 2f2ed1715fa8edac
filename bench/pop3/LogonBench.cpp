// bench_logon: what each logon method costs. One Dovecot on 127.0.0.1 that
// offers every mechanism it has, with the password kept in plain text; for
// each method, connect, log on and QUIT, many rounds (40, or the count given
// as the first argument), and print the median and the slowest round in
// milliseconds, with the median's ratio to USER/PASS. SCRAM's cost is the
// key derivation of both sides (Dovecot's 4,096 rounds of PBKDF2).

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DovecotServer.h"
#include "pop3/Pop3Client.h"
#include "pop3/TcpConnection.h"

namespace {

using skarrow::LogonMethod;
using skarrow::Pop3Client;
using skarrow::TcpConnection;
using skarrow::testsupport::DovecotServer;

// Milliseconds for connect, logon and QUIT, or a negative number when it failed.
double LogonOnce(const DovecotServer& server, LogonMethod method) {
    const auto start = std::chrono::steady_clock::now();
    Pop3Client client(std::make_unique<TcpConnection>());
    skarrow::ConnectOptions options;
    options.host = server.Host();
    options.port = server.Port();
    options.user = server.User();
    options.password = server.Password();
    options.logon = method;
    if (!client.Connect(options) || !client.Login() || !client.Quit()) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    if (DovecotServer::FindBinary().empty()) {
        std::puts("dovecot is not installed");
        return 1;
    }
    DovecotServer server;
    server.SetAuthMechanisms("plain login cram-md5 scram-sha-1 scram-sha-256 apop");
    std::string error;
    if (!server.Start(&error)) {
        std::printf("dovecot did not start: %s\n", error.c_str());
        return 1;
    }
    const LogonMethod methods[] = {LogonMethod::kUser,      LogonMethod::kApop,
                                   LogonMethod::kPlain,     LogonMethod::kLogin,
                                   LogonMethod::kCramMd5,   LogonMethod::kScramSha1,
                                   LogonMethod::kScramSha256};
    std::printf("%d rounds of connect, logon, QUIT each\n", rounds);
    std::printf("%-14s %10s %10s %8s\n", "method", "median ms", "max ms", "ratio");
    double userMedian = 0;
    for (LogonMethod method : methods) {
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i) {
            const double ms = LogonOnce(server, method);
            if (ms < 0) {
                std::printf("%s failed\n", std::string(skarrow::LogonMethodName(method)).c_str());
                return 1;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        if (method == LogonMethod::kUser) userMedian = median;
        std::printf("%-14s %10.2f %10.2f %8.2f\n",
                    std::string(skarrow::LogonMethodName(method)).c_str(), median, times.back(),
                    median / userMedian);
    }
    return 0;
}
