// Filter list files of the shapes a hostile or careless file may take, each
// loaded the two ways the program loads one: as skarrow-check does (read,
// sort, build the automaton) and as the Setup Filter model does (reload and
// split into the visible lists, then the automaton of a check). Each load runs
// in a child process of its own, which prints its time and peak memory
// (getrusage's ru_maxrss) beside the file's size.
// Run by hand: bench_filter_shapes [empty|lf|a|1m4|full4|long...]. Not a
// test.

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
#include "cli/CheckTool.h"
#include "filter/FilterListFile.h"
#include "filter/SetupFilterModel.h"
#include "settings/SettingsStore.h"

namespace {

using namespace skarrow;
using Clock = std::chrono::steady_clock;

long PeakKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor seconds, which a busy machine does not stretch as it does the
// wall clock.
double CpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs step in a child; the child prints its time and peak memory. A child
// that takes longer than limitSeconds is stopped and reported so.
void Measure(const std::string& name, double fileMiB, const std::function<void()>& step,
             int limitSeconds) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(static_cast<unsigned>(limitSeconds));
        const auto start = Clock::now();
        const double cpuStart = CpuSeconds();
        step();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = CpuSeconds() - cpuStart;
        const double peak = static_cast<double>(PeakKiB()) / 1024;
        std::printf("%-44s %7.2f s (%.2f s cpu)  peak %7.1f MiB", name.c_str(), s, cpu, peak);
        if (fileMiB > 0) std::printf("  (%.1fx the file)", peak / fileMiB);
        std::printf("\n");
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        std::printf("%-44s stopped after %d s (signal %d)\n", name.c_str(), limitSeconds,
                    WTERMSIG(status));
}

// Up to `bytes` of lines made by line(i), each followed by a line feed.
std::string Lines(std::size_t bytes, const std::function<std::string(std::size_t)>& line) {
    std::string out;
    out.reserve(bytes);
    for (std::size_t i = 0;; ++i) {
        const std::string l = line(i) + "\n";
        if (out.size() + l.size() > bytes) break;
        out += l;
    }
    return out;
}

// The i-th distinct entry of `width` printable bytes, in no sorted order.
std::string Distinct(std::size_t i, int width) {
    // A bijection of the index space, so the entries stay distinct but come
    // in a scrambled order.
    std::uint64_t x = i;
    std::string s(static_cast<std::size_t>(width), ' ');
    for (int k = 0; k < width; ++k) {
        s[static_cast<std::size_t>(k)] = static_cast<char>('!' + (x + 37 * k) % 94);
        x /= 94;
    }
    std::swap(s[0], s[static_cast<std::size_t>(width) - 1]);
    return s;
}

struct Shape {
    const char* name;
    std::function<std::string()> make;
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t full = kMaxFilterListBytes;
    const std::vector<Shape> shapes = {
        // The fixed cost: libraries, the collator, the settings store.
        {"empty", [] { return std::string(); }},
        {"lf", [&] { return std::string(full, '\n'); }},
        {"a", [&] { return Lines(full, [](std::size_t) { return std::string("a"); }); }},
        {"1m4", [] { return Lines(5'000'000, [](std::size_t i) { return Distinct(i * 7919 % 1'000'000, 4); }); }},
        {"full4",
         [&] {
             // 94^4 is 78 million, more than the 26.8 million lines that fit.
             return Lines(full, [](std::size_t i) { return Distinct(i * 2654435761u % 78074896u, 4); });
         }},
        {"long",
         [&] {
             return Lines(full, [](std::size_t i) {
                 return Distinct(i, 6) + std::string(4000, 'x') + std::to_string(i);
             });
         }},
    };
    std::vector<std::string> wanted(argv + 1, argv + argc);
    const int limit = 300;
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "skarrow-shapes-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    const std::string path = dir + "/Spamers.txt";
    const EntryCollator collator = EntryCollator::ForLocale("en_US");
    for (const Shape& shape : shapes) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), shape.name) == wanted.end())
            continue;
        {
            const std::string bytes = shape.make();
            std::ofstream(path, std::ios::binary) << bytes;
        }
        const double mib = static_cast<double>(fs::file_size(path)) / (1 << 20);
        std::printf("== %s: %.1f MiB\n", shape.name, mib);
        Measure("skarrow-check: load, sort, build automaton", mib,
                [&] {
                    CheckOptions options;
                    options.useFilter = true;
                    ToolFilter filter(collator, options, path);
                    filter.Load();
                    SpamFilter spam;
                    spam.Update(filter.Entries(), filter.EntriesGeneration());
                    std::printf("  (%zu entries, %zu states)\n", filter.Entries().size(),
                                spam.StateCount());
                },
                limit);
        Measure("window: reload, split, build automaton", mib,
                [&] {
                    SettingsStore store(dir + "/settings.sqlite");
                    SetupFilterModel model(store, collator);
                    model.SetWorkDir(dir);
                    model.ReloadFilterList();
                    SpamFilter spam;
                    spam.Update(model.Entries(), model.EntriesGeneration());
                    std::printf("  (%zu spamers, %zu friends)\n", model.Spamers().size(),
                                model.Friends().size());
                },
                limit);
    }
    fs::remove_all(dir);
    return 0;
}
