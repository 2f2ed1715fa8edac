// A filter list of a million entries (about 36 MB): each step that touches it
// runs in a child process of its own, which prints the step's time and its
// peak memory (getrusage's ru_maxrss), so one step's memory does not hide in
// another's. Run by hand: bench_filter_million [entries]. Not a test.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "check/SpamFilter.h"
#include "filter/FilterListFile.h"
#include "filter/MasterList.h"
#include "filter/SetupFilterModel.h"
#include "settings/SettingsStore.h"

namespace {

using namespace skarrow;
using Clock = std::chrono::steady_clock;

// Addresses, domains and friend entries in mixed case, about 36 bytes each.
std::vector<std::string> Entries(int n) {
    static const char* const kNames[] = {"newsletter", "Offers", "promo", "billing", "Lucky",
                                         "support",    "winner", "deals", "info",    "Admin"};
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    unsigned x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        std::string e = (x % 10 == 0) ? "*" : "";
        e += kNames[(x >> 4) % 10];
        e += "." + std::to_string((x >> 8) % 1000000);
        e += (x % 3 == 0) ? "@mail" + std::to_string(i % 5000) + ".example.test"
                          : "@shop" + std::to_string(i % 700) + ".test";
        out.push_back(std::move(e));
    }
    return out;
}

long PeakKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs step in a child; the child prints its time and peak memory.
void Measure(const char* name, const std::function<void()>& prepare,
             const std::function<void()>& step) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        const long before = PeakKiB();
        const auto start = Clock::now();
        step();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%-42s %7.0f ms   peak %4ld MiB (%ld MiB before the step)\n", name, ms,
                    PeakKiB() / 1024, before / 1024);
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "skarrow-million-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    const std::string sortedPath = dir + "/sorted.txt";
    const std::string shuffledPath = dir + "/shuffled.txt";
    const EntryCollator collator = EntryCollator::ForLocale("en_US");
    // Made in a child, so that this process stays small and each step's
    // child starts from it.
    if (const pid_t maker = ::fork(); maker == 0) {
        EntryList entries = Entries(n);
        WriteFilterListFile(shuffledPath, entries);
        MasterList::Sort(entries, collator);
        WriteFilterListFile(sortedPath, entries);
        ::_exit(0);
    } else {
        int status = 0;
        ::waitpid(maker, &status, 0);
    }
    std::printf(
        "%d entries, %.1f MB (the program writes the list sorted; a list made by\n"
        "hand may be in any order)\n",
        n, static_cast<double>(fs::file_size(sortedPath)) / 1e6);

    EntryList text;
    MasterList list(collator);
    auto nothing = [] {};
    Measure("read and parse (no sort)", nothing, [&] { text = *ReadFilterListFile(sortedPath); });
    Measure("load a sorted file (read, parse, sort)", nothing,
            [&] { list.LoadFromFile(sortedPath); });
    Measure("load a file in any order", nothing, [&] { list.LoadFromFile(shuffledPath); });
    Measure(
        "load the same file again (activation)", [&] { list.LoadFromFile(sortedPath); },
        [&] { list.LoadFromFile(sortedPath); });
    Measure(
        "save", [&] { list.LoadFromFile(sortedPath); },
        [&] { WriteFilterListFile(dir + "/saved.txt", list.Entries()); });
    Measure(
        "find an entry that is not there", [&] { list.LoadFromFile(sortedPath); },
        [&] { std::printf("  (found at %d)\n", list.Find("nobody@nowhere.test")); });

    // The Setup Filter model as the window uses it: the master list and the
    // two visible lists split from it.
    Measure("Setup Filter model: reload and split", nothing, [&] {
        SettingsStore store(dir + "/settings.sqlite");
        SetupFilterModel model(store, collator);
        model.SetWorkDir(dir);
        fs::copy_file(sortedPath, dir + "/Spamers.txt", fs::copy_options::overwrite_existing);
        model.ReloadFilterList();
    });

    // A check against the list: the automaton, then 1,000 messages.
    SpamFilter filter;
    Measure(
        "check: build the automaton", [&] { list.LoadFromFile(sortedPath); },
        [&] { filter.Build(list.Entries()); });
    std::string message =
        "\r\nReturn-Path: <someone@example.org>\r\nFrom: \"Someone\" <someone@example.org>\r\n"
        "To: you@example.net\r\nSubject: Lunch on Friday\r\nDate: Mon, 1 Mar 2021 10:00:00 "
        "+0100\r\n\r\n";
    for (int i = 0; i < 15; ++i) message += "A line of an ordinary message about nothing much.\r\n";
    message += ".\r\n";
    Measure(
        "check: 1,000 messages",
        [&] {
            list.LoadFromFile(sortedPath);
            filter.Build(list.Entries());
        },
        [&] {
            int spam = 0;
            for (int i = 0; i < 1000; ++i) spam += filter.IsSpam(message) ? 1 : 0;
            std::printf("  (%d spam)\n", spam);
        });

    // The largest file read, made of the cheapest lines: every empty line
    // or copy used to cost a string of its own (gigabytes).
    for (const auto& [name, line] : {std::pair{"128 MiB of line feeds", std::string("\n")},
                                     std::pair{"128 MiB of \"a\" lines", std::string("a\n")}}) {
        const std::string path = dir + "/degenerate.txt";
        std::string bytes;
        bytes.reserve(kMaxFilterListBytes);
        while (bytes.size() + line.size() <= kMaxFilterListBytes) bytes += line;
        std::ofstream(path, std::ios::binary) << bytes;
        bytes = std::string();
        Measure((std::string(name) + ": load, build the automaton").c_str(), nothing, [&] {
            list.LoadFromFile(path);
            filter.Build(list.Entries());
            std::printf("  (%d entries)\n", list.Count());
        });
    }
    fs::remove_all(dir);
    return 0;
}
