// Input: a filter list and a TOP text, split at the first byte 0xFF. The
// list's lines are the entries (split at LF only, so any other byte can be
// in an entry, zero bytes included); its first line also serves as the
// listing line. The text goes through the stored-text conversion, the header
// scan and both spam searches, which must agree.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/HeaderScan.h"
#include "check/MessageActions.h"
#include "check/SpamFilter.h"
#include "check/StoredText.h"
#include "pop3/Pop3Client.h"

namespace {

std::vector<std::string> SplitEntries(std::string_view blob) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= blob.size()) {
        const std::size_t end = blob.find('\n', start);
        if (end == std::string_view::npos) {
            entries.emplace_back(blob.substr(start));
            break;
        }
        entries.emplace_back(blob.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\xff');
    const std::string_view blob =
        cut == std::string_view::npos ? std::string_view() : input.substr(0, cut);
    const std::string_view top = cut == std::string_view::npos ? input : input.substr(cut + 1);
    const std::vector<std::string> entries = SplitEntries(blob);

    const std::string stored = skarrow::MakeStoredText(top);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Every CR in a stored text starts a CR LF, and every LF ends one.
        const bool crOk = stored[i] != '\r' || (i + 1 < stored.size() && stored[i + 1] == '\n');
        const bool lfOk = stored[i] != '\n' || (i > 0 && stored[i - 1] == '\r');
        if (!crOk || !lfOk) std::abort();
    }

    skarrow::SpamFilter filter;
    filter.Build(entries);
    const bool fast = filter.IsSpam(stored);
    const bool naive = skarrow::IsSpamNaive(entries, stored);
    if (fast != naive) {
        std::fprintf(stderr, "automaton says %d, entry-by-entry search says %d\n", fast, naive);
        std::abort();
    }

    // One table for every run: making its 20,481 slots each time would be
    // most of the work.
    static skarrow::MessageTable table;
    table.ClearRows();
    table.ClearSenders();
    skarrow::ScanHooks hooks;
    hooks.processMessages = [] {};
    hooks.setProgress = [](int) {};
    hooks.spamEntry = [&](std::string_view text) -> std::optional<std::string> {
        const auto entry = filter.SpamEntry(text);
        if (entry != skarrow::SpamEntryNaive(entries, text)) std::abort();
        if (!entry) return std::nullopt;
        return entries[*entry];
    };
    try {
        skarrow::MakeMessageRow(
            table, 1, stored,
            entries.empty() ? std::nullopt : std::optional<std::string_view>(entries[0]), hooks);
        if (table.Row(0).checked != naive) std::abort();
    } catch (const skarrow::ConvertError&) {
    } catch (const skarrow::Exception&) {
    }
    if (table.RowCount() != 1 || table.SenderCount() != 1) std::abort();
    for (const auto& field :
         {table.Row(0).caption, table.Row(0).subItems[0], table.Row(0).subItems[1]})
        if (field.size() > skarrow::kMaxScannedLine) std::abort();

    (void)skarrow::DisplayLines(stored);
    (void)skarrow::LearnedEntry(table.Sender(0));
    return 0;
}
