// Feeds arbitrary server bytes, cut into reads of arbitrary sizes, to a
// Pop3Client through a whole session: Connect (greeting and CAPA), Login,
// Stat, List, Top, Dele, Quit. The client may refuse, convert badly or find
// the server gone; it must never crash, read out of bounds or wait without end.
//
// The server answers only when asked, as a real one does: bytes that come
// while no reply is due end the session at once, so a server that talked
// freely would stop most inputs at the first command and leave the reply
// parsing unexplored.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FakeConnection.h"
#include "pop3/Pop3Client.h"

using skarrow::ConnectOptions;
using skarrow::Pop3Client;
using skarrow::testsupport::FakeConnection;
using skarrow::testsupport::Script;
using skarrow::testsupport::ScriptStep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input: a control byte, then the bytes of one read, again and again. Bit 7
    // of the control byte makes the read wait for the client's next command
    // (the start of the next reply); bits 0-6 give the read's length, where a
    // value of 100 or more stands for (v - 100) * 64 bytes, so reads longer
    // than the client's read limit occur too. The first read is the greeting.
    Script script;
    std::size_t pos = 0;
    bool first = true;
    while (pos < size) {
        const std::size_t control = data[pos++];
        const std::size_t v = control & 0x7f;
        const std::size_t length = std::min(v < 100 ? v : (v - 100) * 64, size - pos);
        // The command's own bytes are not compared: any write releases the reply.
        if ((control & 0x80) != 0 && !first) script.push_back({ScriptStep::Kind::Expect, ""});
        script.push_back({ScriptStep::Kind::Send,
                          std::string(reinterpret_cast<const char*>(data + pos), length)});
        pos += length;
        first = false;
    }
    auto connection = std::make_unique<FakeConnection>(std::move(script));
    connection->SetCloseWhenDrained(true);
    Pop3Client client(std::move(connection));
    ConnectOptions options;
    options.host = "10.0.0.1";
    options.user = "user";
    options.password = "pass";
    // A reply held back until the next command while the client still waits
    // for the rest of the current one is a silent server: the fake answers at
    // once or never, so a short bound ends that wait without slowing the rest.
    options.timeout = std::chrono::milliseconds(20);
    client.SetMaxReplyBytes(16 * 1024);
    int quits = 0;
    client.OnQuit = [&quits](Pop3Client&) { ++quits; };

    if (!client.Connect(options)) return 0;
    client.Login();
    client.Stat();
    std::string text;
    client.List(text);
    client.Top(1, 10, text);
    client.Dele(1);
    client.Quit();
    // Every way a session ends closes it exactly once.
    if (!client.Connected() && quits != 1) __builtin_trap();
    return 0;
}
