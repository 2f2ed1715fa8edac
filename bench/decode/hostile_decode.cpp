// What decoding costs the header scan for a hostile mailbox: 60 messages
// whose subjects are 64 folded encoded words cycling through 400 charset
// names that iconv knows, so that every word names a converter of its own.
// Scans every message with decoding on, in process (no server), and prints
// the time and the converters opened. Not a test.
//
//   bench_hostile_decode [COUNT [ROUNDS]]   (default 60 messages, 3 rounds)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "MailboxGenerator.h"
#include "check/CharsetConverter.h"
#include "check/HeaderScan.h"
#include "check/StoredText.h"

int main(int argc, char** argv) {
    using namespace skarrow;
    const int count = argc > 1 ? std::atoi(argv[1]) : 60;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::vector<std::string> charsets = testsupport::IconvCharsetNames(400);
    const auto messages =
        testsupport::WithHostileCharsets(testsupport::GenerateMessages(count, 1), charsets);
    std::vector<std::string> stored;
    for (const auto& m : messages) stored.push_back(MakeStoredText("\n" + m.text));

    ScanHooks hooks;
    hooks.processMessages = [] {};
    hooks.setProgress = [](int) {};
    hooks.decode = true;
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::uint64_t opens = 0;
    for (int round = 0; round < rounds; ++round) {
        MessageTable table;
        const std::uint64_t before = ConverterOpens();
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        for (int n = 1; n <= count; ++n)
            MakeMessageRow(table, n, stored[static_cast<std::size_t>(n - 1)], "1 100", hooks);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        opens = ConverterOpens() - before;
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%d hostile messages (%zu charset names), decoded: wall best %.3f s, median %.3f s; "
                "CPU median %.3f s (%.1f ms a message); %llu converters opened in a round\n",
                count, charsets.size(), seconds.front(), seconds[seconds.size() / 2],
                cpu[cpu.size() / 2], 1000 * cpu[cpu.size() / 2] / count,
                static_cast<unsigned long long>(opens));
    return 0;
}
