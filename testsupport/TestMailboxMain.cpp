// skarrow-testmailbox: starts a private Dovecot POP3 server with a generated
// mailbox and keeps it running until SIGINT or SIGTERM, for benchmarks,
// screenshots and trying the program by hand.
//
//   skarrow-testmailbox [COUNT [SEED [encoded|charsets|trace]]]
//
// With "encoded" the senders' names and the subjects come as MIME encoded
// words in many charsets; with "charsets" every subject is 64 folded encoded
// words cycling through 400 charset names that the C library's iconv knows.
//
// Prints "host=... port=... user=... password=... messages=... maildir=...
// log=..." on one line once the server greets.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DovecotServer.h"
#include "MailboxGenerator.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void OnSignal(int) {
    stopRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 20;
    const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
    if (count < 0) {
        std::fprintf(stderr, "usage: skarrow-testmailbox [COUNT [SEED]]\n");
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    skarrow::testsupport::DovecotServer server;
    const auto messages = server.Generate(count, seed);
    if (argc > 3 && std::string(argv[3]) == "encoded")
        server.Deliver(skarrow::testsupport::WithEncodedHeaders(messages));
    if (argc > 3 && std::string(argv[3]) == "trace")
        server.Deliver(skarrow::testsupport::WithTraceHeaders(messages));
    if (argc > 3 && std::string(argv[3]) == "charsets")
        server.Deliver(skarrow::testsupport::WithHostileCharsets(
            messages, skarrow::testsupport::IconvCharsetNames(400)));
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "skarrow-testmailbox: %s\n", error.c_str());
        return 1;
    }
    std::printf("host=%s port=%d user=%s password=%s messages=%d maildir=%s log=%s\n",
                server.Host().c_str(), server.Port(), server.User().c_str(),
                server.Password().c_str(), count, server.Maildir().c_str(),
                server.LogPath().c_str());
    std::fflush(stdout);
    while (!stopRequested) pause();
    return 0;
}
