// How the master list and the settings store scale: loading (sorting) a
// filter list, finding an entry, a sorted insert, and one stored option.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "filter/MasterList.h"
#include "settings/SettingsStore.h"
#include "settings/StoreLayout.h"

namespace {

using skarrow::EntryCollator;
using skarrow::MasterList;

// Addresses, domains and friend entries in no particular order, mixed case.
std::vector<std::string> Entries(int n) {
    // A fixed-seed linear congruential generator gives the same list each run. About one entry in
    // ten starts with "*", the case of "spam" follows bit 8, and a third end in "@example.test".
    // Duplicates can occur.
    std::vector<std::string> out;
    out.reserve(n);
    unsigned x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        std::string e = (x % 10 == 0) ? "*" : "";
        e += (x >> 8) % 2 ? "Spam" : "spam";
        e += std::to_string((x >> 12) % 100000);
        e += (x % 3 == 0) ? "@example.test" : ".test";
        out.push_back(std::move(e));
    }
    return out;
}

void BM_LoadAndSort(benchmark::State& state) {
    const auto entries = Entries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The list is built inside the timed loop, so each iteration sorts all entries from
        // scratch.
        MasterList list(EntryCollator::ForLocale("en_US"));
        list.Assign(entries);
        benchmark::DoNotOptimize(list.Entries().front());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadAndSort)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FindMissing(benchmark::State& state) {
    MasterList list(EntryCollator::ForLocale("en_US"));
    list.Assign(Entries(static_cast<int>(state.range(0))));
    // Every generated entry contains "spam" or "Spam", so this probe always misses.
    for (auto _ : state) benchmark::DoNotOptimize(list.Find("nobody@nowhere.test"));
}
BENCHMARK(BM_FindMissing)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SortedInsert(benchmark::State& state) {
    MasterList list(EntryCollator::ForLocale("en_US"));
    list.Assign(Entries(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        int at = list.Add("news@example.test");
        // The delete runs untimed and restores the list, so each insert goes into a list of the
        // same size.
        state.PauseTiming();
        list.Delete(at);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortedInsert)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One option change: open Options, write, commit with a full sync.
void BM_StoreWriteInteger(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "skarrow-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which the writable data() of a std::string allows.
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        skarrow::SettingsStore store(dir + "/settings.sqlite");
        int i = 0;
        for (auto _ : state) {
            auto key = store.OpenKey(skarrow::layout::kOptionsKey, true);
            // The value cycles through 1 to 29 and 0, so each write changes the stored number.
            if (!key || !key.value().WriteInteger(skarrow::layout::kLines, ++i % 30)) {
                state.SkipWithError("store failed");
                break;
            }
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreWriteInteger)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
