// bench_pop3: how fast the client collects multi-line replies (over the fake
// connection, so only the client's own work is measured), and how long the
// commands of one check take against a real Dovecot on 127.0.0.1 (LIST once,
// then TOP n 15 for every message), for mailboxes up to the 20,480 messages
// the check session can hold.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "DovecotServer.h"
#include "FakeConnection.h"
#include "pop3/Pop3Client.h"
#include "pop3/TcpConnection.h"

namespace {

using skarrow::TcpConnection;
using skarrow::Pop3Client;
using skarrow::testsupport::DovecotServer;
using skarrow::testsupport::FakeConnection;
using skarrow::testsupport::Script;
using skarrow::testsupport::ScriptStep;

// A TOP reply of about `bytes` bytes, cut into the 1024-byte reads a socket gives.
void CollectLongReply(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    std::string reply = "+OK\r\n";
    while (reply.size() < bytes) reply += "Received: from relay.example.org by mx.example.org\r\n";
    reply += ".\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        Script script = {{ScriptStep::Kind::Send, "+OK\r\n"}, {ScriptStep::Kind::Send, reply}};
        Pop3Client client(std::make_unique<FakeConnection>(std::move(script)));
        skarrow::ConnectOptions options;
        options.host = "10.0.0.1";
        client.Connect(options);
        std::string text;
        state.ResumeTiming();
        client.Top(1, 30, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(CollectLongReply)->Arg(4 << 10)->Arg(256 << 10)->Arg(8 << 20);

void GenerateMailbox(benchmark::State& state) {
    for (auto _ : state) {
        DovecotServer server;
        server.Generate(static_cast<int>(state.range(0)), 1);
        benchmark::DoNotOptimize(server.MessageCount());
    }
}
BENCHMARK(GenerateMailbox)->Arg(20480)->Iterations(1)->Unit(benchmark::kMillisecond);

// Connect, USER/PASS, STAT/LAST, LIST, TOP n 15 for n = 1..count, QUIT.
void CheckAgainstDovecot(benchmark::State& state) {
    if (DovecotServer::FindBinary().empty()) {
        state.SkipWithError("dovecot is not installed");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    DovecotServer server;
    server.Generate(count, 1);
    std::string error;
    if (!server.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        Pop3Client client(std::make_unique<TcpConnection>());
        skarrow::ConnectOptions options;
        options.host = server.Host();
        options.port = server.Port();
        options.user = server.User();
        options.password = server.Password();
        client.Connect(options);
        if (client.Failed() || !client.Login()) {
            state.SkipWithError("logon failed");
            return;
        }
        client.Stat();
        std::string text;
        client.List(text);
        for (int n = 1; n <= client.MsgCount(); ++n) {
            client.Top(static_cast<std::uint16_t>(n), 15, text);
        }
        client.Quit();
    }
    state.counters["messages"] = count;
    state.counters["msg/s"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(CheckAgainstDovecot)
    ->Arg(1000)
    ->Arg(20480)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
