// One typical stored text (about 3 KB of header and 15 body lines) searched
// for filter lists of growing size. The automaton is built outside the timed
// loop: it is built once per change of the list, not once per message.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "check/SpamFilter.h"

namespace {

// Compares two ways of testing one stored message against a filter list. BM_Automaton searches
// with a SpamFilter built beforehand, BM_EntryByEntry passes the raw entries to IsSpamNaive, and
// BM_Build times the building alone. The searches share the text from TypicalMessage and, for each
// size, the same list from Entries. Bytes processed is the message length times the iterations, so
// the rates compare across list sizes.
std::string TypicalMessage() {
    std::string t = "\r\n";
    for (int i = 0; i < 8; ++i) {
        // Eight Received headers, each folded over three lines that start with a tab, make up most
        // of the header bulk.
        t += "Received: from mx" + std::to_string(i) +
             ".relay.example.net (mx.relay.example.net [192.0.2." + std::to_string(10 + i) +
             "])\r\n\tby mail.example.org (Postfix) with ESMTPS id 4F2A1B3C" + std::to_string(i) +
             "\r\n\tfor <someone@example.org>; Mon, 7 Dec 2026 10:0" + std::to_string(i) +
             ":00 +0100 (CET)\r\n";
    }
    t += "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.net; s=sel;\r\n"
         "\th=from:to:subject:date:message-id; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
         "\tb=dGhpcyBpcyBub3QgYSByZWFsIHNpZ25hdHVyZSBqdXN0IHNvbWUgYnl0ZXMgdG8gZmlsbCB0aGUgbGluZQ=="
         "\r\n";
    t += "From: \"Newsletter Team\" <news@shop.example.net>\r\n"
         "To: someone@example.org\r\nSubject: Your weekly offers are here\r\n"
         "Date: Mon, 7 Dec 2026 10:00:00 +0100\r\n"
         "Message-ID: <20261207100000.12345@shop.example.net>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"
         "List-Unsubscribe: <mailto:unsubscribe@shop.example.net>\r\n\r\n";
    for (int i = 0; i < 15; ++i)
        t += "This is body line " + std::to_string(i + 1) +
             " of the newsletter, telling about offers and prices.\r\n";
    // The text ends with the dot line that closes a POP3 multi-line reply.
    t += ".\r\n";
    return t;
}

// Entries like a real list: addresses, domains and words, a tenth of them
// friends; none occurs in the message, so every search runs to the end.
std::vector<std::string> Entries(int count) {
    // Seeding with the count gives every benchmark the same list for the same size, on every run.
    std::mt19937 rng(static_cast<unsigned>(count));
    auto word = [&](int min, int max) {
        // The length is drawn from min to max inclusive, then each letter separately from a to z.
        std::string w(std::uniform_int_distribution<int>(min, max)(rng), 'a');
        for (char& c : w) c = static_cast<char>('a' + rng() % 26);
        return w;
    };
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) {
        std::string e;
        // Each entry is, with about equal chance, an address under .test, a domain under .invalid,
        // or a word after a capital Q.
        switch (rng() % 3) {
            case 0:
                e = word(4, 10) + "@" + word(5, 12) + ".test";
                break;
            case 1:
                e = word(5, 12) + ".invalid";
                break;
            default:
                e = "Q" + word(5, 10);
                break;
        }
        if (rng() % 10 == 0) e = "*" + e;
        entries.push_back(e);
    }
    return entries;
}

void BM_Automaton(benchmark::State& state) {
    const std::string text = TypicalMessage();
    skarrow::SpamFilter filter;
    filter.Build(Entries(static_cast<int>(state.range(0))));
    // Only IsSpam is timed, and DoNotOptimize keeps its result so the call is not dropped.
    for (auto _ : state) benchmark::DoNotOptimize(filter.IsSpam(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    // The state count shows how the automaton grows with the list.
    state.counters["states"] = static_cast<double>(filter.StateCount());
}

void BM_EntryByEntry(benchmark::State& state) {
    const std::string text = TypicalMessage();
    const auto entries = Entries(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(skarrow::IsSpamNaive(entries, text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Build(benchmark::State& state) {
    const auto entries = Entries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh filter each iteration, so every Build starts from empty.
        skarrow::SpamFilter filter;
        filter.Build(entries);
        benchmark::DoNotOptimize(filter.StateCount());
    }
}

BENCHMARK(BM_Automaton)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_EntryByEntry)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Build)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
