// bench_tls: what TLS costs a check. One Dovecot on 127.0.0.1 that offers TLS
// beside plain text serves one mailbox of 2,000 messages (or the count given
// as the first argument); the same check (logon, STAT, LIST, TOP n 15 for
// every message, QUIT) runs over plain text, POP3S and STLS in turn, one TOP
// at a time and pipelined (CAPA, then the TOP commands ahead of their replies,
// as a check does where the server allows it), several rounds, and the median
// of each is printed with its ratio to plain text of the same kind.

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DovecotServer.h"
#include "TestCertificates.h"
#include "pop3/Pop3Client.h"
#include "pop3/TcpConnection.h"

namespace {

using skarrow::ConnectionSecurity;
using skarrow::Pop3Client;
using skarrow::TcpConnection;
using skarrow::testsupport::DovecotServer;
using skarrow::testsupport::TestCertificates;

constexpr int kRounds = 5;

// Milliseconds for one whole check, or a negative number when it failed.
double CheckOnce(const DovecotServer& server, const std::string& caFile, ConnectionSecurity mode,
                 bool pipelined, int expected) {
    const auto start = std::chrono::steady_clock::now();
    Pop3Client client(std::make_unique<TcpConnection>());
    skarrow::ConnectOptions options;
    options.host = "localhost";
    options.port = mode == ConnectionSecurity::kTls ? server.TlsPort() : server.Port();
    options.security.mode = mode;
    options.security.caFile = caFile;
    options.user = server.User();
    options.password = server.Password();
    options.allowPipelining = pipelined;
    client.Connect(options);
    if (client.Failed() || !client.Login()) return -1;
    client.Stat();
    if (client.MsgCount() != expected) return -1;
    std::string text;
    client.List(text);
    if (pipelined) {
        if (!client.Pipelining()) return -1;
        client.PlanTops(static_cast<std::uint16_t>(client.MsgCount()));
    }
    for (int n = 1; n <= client.MsgCount(); ++n)
        client.Top(static_cast<std::uint16_t>(n), 15, text);
    client.Quit();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (DovecotServer::FindBinary().empty()) {
        std::puts("dovecot is not installed");
        return 1;
    }
    TestCertificates certificates;
    DovecotServer server;
    server.Generate(count, 1);
    server.EnableTls(certificates.Server().certificate, certificates.Server().key, false);
    std::string error;
    if (!server.Start(&error)) {
        std::printf("dovecot did not start: %s\n", error.c_str());
        return 1;
    }

    struct Mode {
        const char* name;
        ConnectionSecurity mode;
        bool pipelined;
        std::vector<double> ms;
    };
    std::vector<Mode> modes = {{"plain", ConnectionSecurity::kNone, false, {}},
                               {"tls", ConnectionSecurity::kTls, false, {}},
                               {"starttls", ConnectionSecurity::kStartTls, false, {}},
                               {"plain, pipelined", ConnectionSecurity::kNone, true, {}},
                               {"tls, pipelined", ConnectionSecurity::kTls, true, {}},
                               {"starttls, pipelined", ConnectionSecurity::kStartTls, true, {}}};
    // One round of each before measuring, so that every mode finds the
    // server's processes and the mailbox's index equally warm.
    for (auto& m : modes) CheckOnce(server, certificates.CaFile(), m.mode, m.pipelined, count);
    for (int round = 0; round < kRounds; ++round) {
        for (auto& m : modes) {
            const double ms =
                CheckOnce(server, certificates.CaFile(), m.mode, m.pipelined, count);
            if (ms < 0) {
                std::printf("the %s check failed\n", m.name);
                return 1;
            }
            m.ms.push_back(ms);
        }
    }
    std::printf("check of %d messages on Dovecot, median of %d rounds\n", count, kRounds);
    double plain = 0;
    for (auto& m : modes) {
        std::sort(m.ms.begin(), m.ms.end());
        const double median = m.ms[m.ms.size() / 2];
        if (m.mode == ConnectionSecurity::kNone) plain = median;
        std::printf("%-19s %9.1f ms  %6.0f msg/s  %.2fx plain\n", m.name, median,
                    count / (median / 1000.0), median / plain);
    }
    return 0;
}
