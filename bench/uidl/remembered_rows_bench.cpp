// The rows of a check that remembers, without a server: 20,480 remembered
// messages with headers the size of real mail, in a real store file. What a
// check does with them once UIDL has answered, made the way a check did it
// before rows were made ahead (the store read, then every row scanned, all
// after UIDL) against what is left of it now (the rows made ahead taken under
// their numbers), and what the reading ahead costs on its own thread.
// Then the store brought up to date after a check with nothing new. CPU time
// of the thread that does the work, best of five.
//
// Usage: bench_remembered_rows [COUNT]   (default 20480)

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MailboxGenerator.h"
#include "check/HeaderScan.h"
#include "check/MessageTable.h"
#include "check/RememberedRows.h"
#include "check/SqliteSeenStore.h"
#include "check/StoredText.h"

namespace {

using namespace skarrow;

double ThreadMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The process's: the thread that reads ahead works while this one sleeps.
double ProcessMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// What TOP 15 gives of a message, as the check stores it.
std::string StoredTextOf(const testsupport::TestMessage& message) {
    std::string top = "\n";
    std::size_t lines = 0;
    bool body = false;
    std::size_t at = 0;
    while (at < message.text.size() && lines < 15) {
        std::size_t end = message.text.find('\n', at);
        if (end == std::string::npos) end = message.text.size();
        top.append(message.text, at, end - at).append("\n");
        if (body) ++lines;
        if (end == at) body = true;
        at = end + 1;
    }
    return MakeStoredText(top);
}

ScanHooks Hooks() {
    ScanHooks hooks;
    hooks.processMessages = [] {};
    hooks.lineScanned = [](int) {};
    return hooks;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, kMaxMessages) : kMaxMessages;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("skarrow-rows-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "seen.sqlite").string();

    const auto messages = testsupport::WithTraceHeaders(testsupport::GenerateMessages(count, 7));
    std::vector<std::string> texts;
    std::vector<std::string> ids(1);
    std::string listing;
    std::size_t bytes = 0;
    for (int n = 1; n <= count; ++n) {
        texts.push_back(StoredTextOf(messages[static_cast<std::size_t>(n - 1)]));
        bytes += texts.back().size();
        char id[32];
        std::snprintf(id, sizeof id, "%08x%08x", n, 0x5a17u);
        ids.emplace_back(id);
        listing += std::to_string(n) + " " + std::to_string(texts.back().size() + 300) + "\r\n";
    }
    const SeenMailbox mailbox{"127.0.0.1", 110, "bench"};
    {
        SqliteSeenStore store(path);
        std::vector<SeenText> fetched;
        for (int n = 1; n <= count; ++n)
            fetched.push_back({ids[static_cast<std::size_t>(n)], texts[static_cast<std::size_t>(n - 1)], 15});
        store.Remember(mailbox, ids, fetched);
    }
    std::vector<std::string_view> lines;
    for (LineCursor cursor(listing); lines.size() < static_cast<std::size_t>(count);) {
        std::string_view line;
        if (!cursor.Next(line)) break;
        lines.push_back(line);
    }

    double before = 1e9, ahead = 1e9, after = 1e9, rememberSearched = 1e9, remember = 1e9;
    const ScanHooks hooks = Hooks();
    for (int round = 0; round < 5; ++round) {
        {
            // Before: everything after UIDL.
            SqliteSeenStore store(path);
            MessageTable table;
            const double start = ThreadMs();
            store.Recall(mailbox, ids, 15, [&](std::size_t n, std::string* text) {
                if (text) table.SetSlot(static_cast<int>(n), std::move(*text));
            });
            for (int n = 1; n <= count; ++n)
                MakeMessageRow(table, n, table.Slot(n), lines[static_cast<std::size_t>(n - 1)], hooks);
            before = std::min(before, ThreadMs() - start);
            if (table.RowCount() != count) return 1;
        }
        {
            // Now: the reading and scanning while the check logs on, then
            // what is left after UIDL.
            SqliteSeenStore store(path);
            MessageTable table;
            const double start = ProcessMs();
            RememberedRows rows(store, mailbox, {15, false, false}, 256u * 1024u * 1024u);
            while (!rows.Wait(std::chrono::milliseconds(1))) {
            }
            ahead = std::min(ahead, ProcessMs() - start);
            if (!rows.Read()) return 1;
            const double taking = ThreadMs();
            for (int n = 1; n <= count; ++n) {
                RememberedRows::Entry* entry = rows.Find(ids[static_cast<std::size_t>(n)]);
                if (!entry || rows.TakeRow(*entry, table, n, lines[static_cast<std::size_t>(n - 1)]) < 0)
                    return 1;
            }
            after = std::min(after, ThreadMs() - taking);
            // The store brought up to date after a check with nothing new:
            // every id searched for those gone, as before, and now with the
            // count of ids found.
            double remembering = ThreadMs();
            store.Remember(mailbox, ids, {});
            rememberSearched = std::min(rememberSearched, ThreadMs() - remembering);
            remembering = ThreadMs();
            store.Remember(mailbox, ids, {}, static_cast<std::size_t>(count));
            remember = std::min(remember, ThreadMs() - remembering);
        }
    }
    std::filesystem::remove_all(dir);
    std::printf("%d remembered messages, texts %.1f MB\n", count, static_cast<double>(bytes) / 1e6);
    std::printf("after UIDL, before (store read and every row scanned): %.1f ms CPU\n", before);
    std::printf("after UIDL, now (rows made ahead taken):              %.1f ms CPU\n", after);
    std::printf("reading and scanning ahead, on its own thread:         %.1f ms CPU\n", ahead);
    std::printf("the store brought up to date, nothing new, before:     %.1f ms CPU\n", rememberSearched);
    std::printf("the store brought up to date, nothing new, now:        %.1f ms CPU\n", remember);
    return 0;
}
