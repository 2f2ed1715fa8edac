#include "check/MailImport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "check/LearnedFilter.h"
#include "check/StoredText.h"

namespace skarrow {

namespace fs = std::filesystem;

namespace {

// Only the header and the first body lines are ever used; a message file
// is read up to this much.
constexpr std::size_t kReadBound = 512 * 1024;
constexpr std::size_t kBatch = 250;

bool Stopped(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool ReadHead(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.resize(kReadBound);
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

// An mbox separator: "From ", the envelope sender and a date with its
// time ("From a@b.test Mon Jan  1 00:00:00 2024"). A body line that merely
// begins with "From " has no such time.
bool IsFromLine(std::string_view line) {
    if (!StartsWith(line, "From ")) return false;
    for (std::size_t i = 5; i + 4 < line.size(); ++i) {
        auto digit = [&](std::size_t k) { return line[k] >= '0' && line[k] <= '9'; };
        if (digit(i) && digit(i + 1) && line[i + 2] == ':' && digit(i + 3) && digit(i + 4)) return true;
    }
    return false;
}

// The messages of an mbox file, one at a time, each with its "From " line
// dropped and its quoted ">From " lines unquoted one level.
Status ForEachInMbox(const fs::path& path, const std::function<void(std::string_view)>& each,
                     const std::atomic<bool>* stop) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Status::Error("Cannot read " + path.string() + ".");
    std::string message, line;
    bool inMessage = false;
    bool lastBlank = true;
    auto flush = [&] {
        if (inMessage) each(message);
        message.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lastBlank && IsFromLine(line)) {
            flush();
            if (Stopped(stop)) return {};
            inMessage = true;
            lastBlank = false;
            continue;
        }
        lastBlank = line.empty();
        if (!inMessage) continue;
        std::string_view text = line;
        std::size_t quotes = 0;
        while (quotes < text.size() && text[quotes] == '>') ++quotes;
        if (quotes > 0 && StartsWith(text.substr(quotes), "From ")) text.remove_prefix(1);
        if (message.size() < kReadBound) {
            message += text;
            message += '\n';
        }
    }
    flush();
    return {};
}

bool IsMbox(std::string_view head) {
    return IsFromLine(head.substr(0, head.find('\n')));
}

Status ForEachInFile(const fs::path& path, const std::function<void(std::string_view)>& each,
                     const std::atomic<bool>* stop) {
    std::string head;
    if (!ReadHead(path, head)) return Status::Error("Cannot read " + path.string() + ".");
    if (IsMbox(head)) return ForEachInMbox(path, each, stop);
    if (!head.empty()) each(head);
    return {};
}

}  // namespace

std::string StoredTextOf(std::string_view message, int bodyLines) {
    std::string top;
    top.reserve(std::min<std::size_t>(message.size(), 64 * 1024) + 8);
    top += "\r\n";
    LineCursor cursor(message);
    std::string_view line;
    bool inBody = false;
    int body = 0;
    while (cursor.Next(line)) {
        if (inBody && body++ >= bodyLines) break;
        top += line;
        top += "\r\n";
        if (!inBody && line.empty()) inBody = true;
    }
    top += ".\r\n";
    return MakeStoredText(top);
}

Status ForEachMessage(const std::string& path, const std::function<void(std::string_view)>& each,
                      const std::atomic<bool>* stop) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_regular_file(status)) return ForEachInFile(path, each, stop);
    if (!fs::is_directory(status)) return Status::Error("Cannot read " + path + ".");
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
    if (error) return Status::Error("Cannot read " + path + ".");
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error || Stopped(stop)) break;
        const std::string name = it->path().filename().string();
        // Hidden files, and a maildir's tmp/ (messages still being written)
        // and the mail server's own index files, are not mail.
        if (name.empty() || name[0] == '.' || StartsWith(name, "dovecot") ||
            StartsWith(name, "courier") || StartsWith(name, "maildirfolder")) {
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory(error)) {
            if (name == "tmp") it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(error)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        if (Stopped(stop)) break;
        // One unreadable file does not spoil a folder of thousands.
        (void)ForEachInFile(file, each, stop);
    }
    return {};
}

Result<ImportOutcome> ImportMail(LearnedCounts& counts, const std::vector<std::string>& paths,
                                 MailKind kind, int bodyLines,
                                 const std::function<void(std::size_t)>& progress,
                                 const std::atomic<bool>* stop) {
    ImportOutcome outcome;
    std::vector<LearnItem> batch;
    Status failed;
    auto learnBatch = [&]() -> bool {
        if (batch.empty()) return true;
        Result<LearnOutcome> learned = counts.Learn(batch);
        if (!learned) {
            failed = learned.status();
            return false;
        }
        outcome.messages += batch.size();
        outcome.learned.added += learned.value().added;
        outcome.learned.moved += learned.value().moved;
        outcome.learned.unchanged += learned.value().unchanged;
        batch.clear();
        if (progress) progress(outcome.messages);
        return true;
    };
    for (const std::string& path : paths) {
        Status read = ForEachMessage(
            path,
            [&](std::string_view message) {
                if (!failed.ok() || Stopped(stop)) return;
                const std::string stored = StoredTextOf(message, bodyLines);
                batch.push_back(LearnItemOf(stored, kind));
                if (batch.size() >= kBatch) learnBatch();
            },
            stop);
        if (!failed.ok()) return failed;
        if (Stopped(stop)) {
            outcome.stopped = true;
            return outcome;
        }
        if (!read) return read;
    }
    if (!learnBatch()) return failed;
    return outcome;
}

}  // namespace skarrow
