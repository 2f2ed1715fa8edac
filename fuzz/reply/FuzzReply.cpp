// Feeds arbitrary server bytes, cut into reads of arbitrary sizes, to a
// Pop3Client through a whole session: Connect, Login, Stat, List, Top, Dele,
// Quit. The client may refuse, convert badly or find the server gone; it must
// never crash, read out of bounds or wait without end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FakeConnection.h"
#include "pop3/Pop3Client.h"

using skarrow::ConvertError;
using skarrow::Exception;
using skarrow::SocketError;
using skarrow::Pop3Client;
using skarrow::testsupport::FakeConnection;
using skarrow::testsupport::Script;
using skarrow::testsupport::ScriptStep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input: a length byte, then that many bytes of one read, again and again.
    // A length byte of 200 or more stands for (b - 200) * 64 bytes, so reads
    // longer than the client's read limit occur too.
    Script script;
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t b = data[pos++];
        const std::size_t length = std::min(b < 200 ? b : (b - 200) * 64, size - pos);
        script.push_back({ScriptStep::Kind::Send,
                          std::string(reinterpret_cast<const char*>(data + pos), length)});
        pos += length;
    }
    auto connection = std::make_unique<FakeConnection>(std::move(script));
    connection->SetUngated(true);
    connection->SetCloseWhenDrained(true);
    Pop3Client client(std::move(connection));
    skarrow::ConnectOptions options;
    options.host = "10.0.0.1";
    options.user = "user";
    options.password = "pass";
    client.SetMaxReplyBytes(16 * 1024);
    int quits = 0;
    client.OnQuit = [&quits](Pop3Client&) { ++quits; };

    auto attempt = [](auto&& step) {
        try {
            step();
        } catch (const Exception&) {
        } catch (const ConvertError&) {
        } catch (const SocketError&) {
        }
    };
    attempt([&] { client.Connect(options); });
    if (client.Failed()) return 0;
    attempt([&] { client.Login(); });
    attempt([&] { client.Stat(); });
    std::string text;
    attempt([&] { client.List(text); });
    attempt([&] { client.Top(1, 10, text); });
    attempt([&] { client.Dele(1); });
    attempt([&] { client.Quit(); });
    // Every way a session ends closes it exactly once.
    if (!client.Connected() && quits != 1) __builtin_trap();
    return 0;
}
