// The learned filter on a corpus, as a user who deletes the spam of every
// check: the messages come in time order, a check at a time; each check is
// scored with what was learned before it, then its spam is learned as spam
// and the rest as good mail. Writes one line per scored message
// ("kind score") for learn_bench.py to sum up, and measures what it costs.
//
//   bench_learn simulate MANIFEST CHECK_SIZE SCORES_OUT [DUMP_DIR]
//   bench_learn crossval MANIFEST FOLDS SCORES_OUT
//   bench_learn cost MANIFEST
//
// MANIFEST has one message a line, "spam PATH" or "good PATH", oldest
// first. Run by learn_bench.py; not a test.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check/LearnedCounts.h"
#include "check/LearnedFilter.h"
#include "check/MailImport.h"
#include "check/MessageActions.h"
#include "check/MessageTokens.h"
#include "check/SenderGuard.h"
#include "check/SpamFilter.h"
#include "testsupport/MailboxGenerator.h"

namespace fs = std::filesystem;
using namespace skarrow;

namespace {

constexpr int kBodyLines = 15;

struct Message {
    MailKind kind;
    std::string stored;
};

// Only the 2002 sets the benchmark may learn and score from are read:
// easy-ham-1, spam-1 and hard-ham-1 up to its file 00125, each a file named
// by its five-digit number as the script extracts it. A manifest that names
// anything else is refused before any message is opened.
bool MayRead(const std::string& path) {
    static const std::regex permitted(R"((^|/)(easy-ham-1|spam-1|hard-ham-1)/(\d{5})$)");
    std::smatch match;
    if (!std::regex_search(path, match, permitted)) return false;
    return match[2] != "hard-ham-1" || std::stoi(match[3]) <= 125;
}

std::vector<Message> ReadManifest(const std::string& manifest) {
    std::ifstream in(manifest);
    if (!in) {
        std::cerr << "cannot read " << manifest << "\n";
        std::exit(2);
    }
    std::vector<std::pair<MailKind, std::string>> entries;
    std::string kind, path;
    while (in >> kind >> path) {
        if (!MayRead(path)) {
            std::cerr << "refused: " << path << " is not one of the sets this benchmark reads\n";
            std::exit(2);
        }
        entries.emplace_back(kind == "spam" ? MailKind::kSpam : MailKind::kGood, path);
    }
    std::vector<Message> messages;
    for (auto& [k, p] : entries) {
        const Status read = ForEachMessage(p, [&](std::string_view message) {
            messages.push_back({k, StoredTextOf(message, kBodyLines)});
        });
        if (!read) std::cerr << read.message() << "\n";
    }
    return messages;
}

LearnItem ItemOf(const Message& m, const std::string& salt = {}) {
    LearnItem item = LearnItemOf(m.stored, m.kind);
    item.key ^= TokenDigest(salt);
    return item;
}

CombiningParameters ParametersFromEnvironment() {
    CombiningParameters p;
    if (const char* v = std::getenv("LEARN_STRENGTH")) p.strength = std::atof(v);
    if (const char* v = std::getenv("LEARN_PRIOR")) p.prior = std::atof(v);
    if (const char* v = std::getenv("LEARN_MINDEV")) p.minDeviation = std::atof(v);
    return p;
}

std::string TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "bench-learn-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::exit(2);
    return pattern;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// For tuning by hand: the tokens that pulled a missed spam each way.
void Explain(const LearnedFilter& filter, const std::string& stored, double score) {
    const LearnedSnapshot& snap = filter.snapshot();
    std::vector<std::pair<double, std::string>> fs;
    for (const std::string& token : MessageTokens(stored)) {
        const TokenCount* c = snap.Find(TokenDigest(token));
        if (!c) continue;
        const double a = c->spam / double(snap.spamMessages), b = c->good / double(snap.goodMessages);
        fs.emplace_back(a / (a + b), token + "(" + std::to_string(c->spam) + "/" + std::to_string(c->good) + ")");
    }
    std::sort(fs.begin(), fs.end());
    std::cerr << "MISSED " << score << " n=" << fs.size() << "\n  good:";
    for (std::size_t i = 0; i < fs.size() && i < 12; ++i) std::cerr << ' ' << fs[i].second;
    std::cerr << "\n  spam:";
    for (std::size_t i = 0; i < fs.size() && i < 12; ++i) std::cerr << ' ' << fs[fs.size() - 1 - i].second;
    std::cerr << "\n";
}

// The sender value as the header scan takes it: the first "From:" line
// from its seventh character on.
std::string SenderValue(const std::string& stored) {
    const std::size_t at = stored.find("\r\nFrom:");
    if (at == std::string::npos) return std::string();
    const std::size_t begin = at + 2 + 6;
    const std::size_t end = stored.find("\r\n", at + 2);
    return begin < end ? stored.substr(begin, end - begin) : std::string();
}

// The block list as users build it: the senders of deleted spam learned,
// once without the guard and once with it. Sorted and kept once each, as
// the delete action keeps the file.
struct BlockLists {
    std::vector<std::string> plain, guarded;
    SpamFilter plainFilter, guardedFilter;
    int skipped = 0;

    void Rebuild() {
        plainFilter.Build(plain);
        guardedFilter.Build(guarded);
    }
    static void Add(std::vector<std::string>& list, const std::string& entry) {
        if (entry.empty()) return;
        if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
    }
    void LearnCheck(const std::vector<const Message*>& check) {
        std::vector<std::string> kept;
        for (const Message* m : check)
            if (m->kind == MailKind::kGood) kept.push_back(SenderValue(m->stored));
        for (const Message* m : check) {
            if (m->kind != MailKind::kSpam) continue;
            const std::string sender = SenderValue(m->stored);
            if (sender.empty()) continue;
            const std::string entry = LearnedEntry(sender);
            Add(plain, entry);
            if (CheckSender(sender, m->stored, kept) == SenderSkip::kNone)
                Add(guarded, entry);
            else
                ++skipped;
        }
    }
};

int Simulate(const std::string& manifest, int checkSize, const std::string& scoresOut,
             const std::string& dumpDir) {
    const std::vector<Message> messages = ReadManifest(manifest);
    const std::string folder = TempFolder();
    LearnedCounts counts(folder + "/" + LearnedCounts::kFileName);
    std::ofstream out(scoresOut);
    const CombiningParameters parameters = ParametersFromEnvironment();
    if (!dumpDir.empty()) fs::create_directories(dumpDir);
    BlockLists blockLists;
    for (std::size_t begin = 0; begin < messages.size(); begin += static_cast<std::size_t>(checkSize)) {
        const std::size_t end = std::min(messages.size(), begin + static_cast<std::size_t>(checkSize));
        Result<LearnedSnapshot> snapshot = counts.Snapshot();
        if (!snapshot) {
            std::cerr << snapshot.status().message() << "\n";
            return 1;
        }
        const LearnedFilter filter(std::move(snapshot.value()), parameters);
        blockLists.Rebuild();
        std::vector<LearnItem> learn;
        std::vector<const Message*> check;
        for (std::size_t i = begin; i < end; ++i) {
            const Message& m = messages[i];
            const std::optional<LearnedScore> score = filter.Score(m.stored);
            // "-" for a message scored before the filter had learned enough.
            out << (m.kind == MailKind::kSpam ? "spam " : "good ") << (begin / static_cast<std::size_t>(checkSize)) << ' ';
            if (score)
                out << score->score;
            else
                out << '-';
            // Whether the block list ticks it, built without and with the guard.
            out << ' ' << blockLists.plainFilter.IsSpam(m.stored) << ' '
                << blockLists.guardedFilter.IsSpam(m.stored) << '\n';
            check.push_back(&m);
            if (std::getenv("LEARN_DEBUG") && score && m.kind == MailKind::kSpam && score->score < 0.5)
                Explain(filter, m.stored, score->score);
            if (!dumpDir.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "/%05zu.%s", i, m.kind == MailKind::kSpam ? "spam" : "good");
                std::ofstream(dumpDir + name, std::ios::binary) << m.stored;
            }
            learn.push_back(ItemOf(m));
        }
        blockLists.LearnCheck(check);
        if (Result<LearnOutcome> learned = counts.Learn(learn); !learned) {
            std::cerr << learned.status().message() << "\n";
            return 1;
        }
    }
    std::cerr << "block list: " << blockLists.plain.size() << " senders learned without the guard, "
              << blockLists.guarded.size() << " with it (" << blockLists.skipped << " left out)\n";
    fs::remove_all(folder);
    return 0;
}

// K-fold cross-validation: each fold scored by a filter that learned all
// the other folds at once (a user who imported a large archive first).
int CrossValidate(const std::string& manifest, int folds, const std::string& scoresOut) {
    const std::vector<Message> messages = ReadManifest(manifest);
    std::ofstream out(scoresOut);
    const CombiningParameters parameters = ParametersFromEnvironment();
    for (int fold = 0; fold < folds; ++fold) {
        const std::string folder = TempFolder();
        LearnedCounts counts(folder + "/" + LearnedCounts::kFileName);
        std::vector<LearnItem> learn;
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (static_cast<int>(i % static_cast<std::size_t>(folds)) != fold) learn.push_back(ItemOf(messages[i]));
        if (!counts.Learn(learn)) return 1;
        Result<LearnedSnapshot> snapshot = counts.Snapshot();
        if (!snapshot) return 1;
        const LearnedFilter filter(std::move(snapshot.value()), parameters);
        for (std::size_t i = static_cast<std::size_t>(fold); i < messages.size(); i += static_cast<std::size_t>(folds)) {
            const auto score = filter.Score(messages[i].stored);
            out << (messages[i].kind == MailKind::kSpam ? "spam " : "good ") << fold << ' '
                << (score ? score->score : 0.5) << " 0 0\n";
        }
        fs::remove_all(folder);
    }
    return 0;
}

int Cost(const std::string& manifest) {
    const std::vector<Message> messages = ReadManifest(manifest);
    if (messages.empty()) return 1;
    const std::string folder = TempFolder();
    const std::string path = folder + "/" + LearnedCounts::kFileName;

    // Learning 3,000 messages, as an import does (transactions of 250).
    {
        LearnedCounts counts(path);
        const auto start = std::chrono::steady_clock::now();
        std::vector<LearnItem> batch;
        for (std::size_t i = 0; i < 3000; ++i) {
            batch.push_back(ItemOf(messages[i % messages.size()], i < messages.size() ? "" : "again"));
            if (batch.size() == 250) {
                if (!counts.Learn(batch)) return 1;
                batch.clear();
            }
        }
        if (!batch.empty() && !counts.Learn(batch)) return 1;
        std::printf("learn 3000 messages: %.2f s\n", Seconds(start));
    }

    // Scoring a check of 20,480 messages: the snapshot read once, then
    // every stored text tokenized and scored.
    {
        LearnedCounts counts(path);
        const auto start = std::chrono::steady_clock::now();
        Result<LearnedSnapshot> snapshot = counts.Snapshot();
        if (!snapshot) return 1;
        const LearnedFilter filter(std::move(snapshot.value()));
        const double load = Seconds(start);
        double sum = 0;
        const std::clock_t cpu = std::clock();
        std::size_t tokens = 0;
        for (std::size_t i = 0; i < 20480; ++i)
            tokens += MessageTokens(messages[i % messages.size()].stored).size();
        std::printf("tokenize 20480 messages: %.2f s CPU (%zu tokens)\n",
                    double(std::clock() - cpu) / CLOCKS_PER_SEC, tokens);
        const std::clock_t cpu2 = std::clock();
        for (std::size_t i = 0; i < 20480; ++i) {
            if (auto score = filter.Score(messages[i % messages.size()].stored)) sum += score->score;
        }
        std::printf("score 20480 messages: %.2f s CPU (counts read in %.3f s; mean score %.3f)\n",
                    double(std::clock() - cpu2) / CLOCKS_PER_SEC, load, sum / 20480);

        // The mailbox that bench_check checks, for the share scoring adds
        // to that check.
        std::vector<std::string> generated;
        for (const auto& m : testsupport::GenerateMessages(20480, 1))
            generated.push_back(StoredTextOf(m.text, kBodyLines));
        const std::clock_t cpu3 = std::clock();
        for (const std::string& text : generated)
            if (auto score = filter.Score(text)) sum += score->score;
        std::printf("score the 20480 messages of bench_check's mailbox: %.2f s CPU\n",
                    double(std::clock() - cpu3) / CLOCKS_PER_SEC);
    }

    // The counts file after 10,000 messages learned, one learning per check
    // of 50: the corpus, then the corpus again with every word of each
    // message made new (the worst case for growth: nothing repeats).
    {
        fs::remove(path);
        LearnedCounts counts(path);
        std::vector<LearnItem> batch;
        for (std::size_t i = 0; i < 10000; ++i) {
            const std::size_t round = i / messages.size();
            LearnItem item = ItemOf(messages[i % messages.size()], std::to_string(round));
            if (round > 0)
                for (std::uint64_t& token : item.tokens) token ^= TokenDigest(std::to_string(round));
            batch.push_back(std::move(item));
            if (batch.size() == 50) {
                if (!counts.Learn(batch)) return 1;
                batch.clear();
            }
        }
        if (!batch.empty() && !counts.Learn(batch)) return 1;
    }
    std::uintmax_t size = 0;
    for (const auto& entry : fs::directory_iterator(folder)) size += entry.file_size();
    std::printf("counts file after 10000 messages: %.1f MB\n", static_cast<double>(size) / 1e6);
    fs::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "simulate")
        return Simulate(args[1], std::atoi(args[2].c_str()), args[3], args.size() > 4 ? args[4] : "");
    if (args.size() == 2 && args[0] == "cost") return Cost(args[1]);
    if (args.size() == 4 && args[0] == "crossval")
        return CrossValidate(args[1], std::max(2, std::atoi(args[2].c_str())), args[3]);
    if (args.size() == 2 && args[0] == "tokens") {
        // Tokenizing alone, for a profiler.
        const std::vector<Message> messages = ReadManifest(args[1]);
        std::size_t tokens = 0;
        const std::clock_t cpu = std::clock();
        for (std::size_t i = 0; i < 20480; ++i)
            tokens += MessageTokens(messages[i % messages.size()].stored).size();
        std::printf("tokenize 20480 messages: %.2f s CPU (%zu tokens)\n",
                    double(std::clock() - cpu) / CLOCKS_PER_SEC, tokens);
        return 0;
    }
    std::cerr << "usage: bench_learn simulate MANIFEST CHECK_SIZE SCORES_OUT [DUMP_DIR]\n"
                 "       bench_learn crossval MANIFEST FOLDS SCORES_OUT\n"
                 "       bench_learn cost MANIFEST\n";
    return 2;
}
