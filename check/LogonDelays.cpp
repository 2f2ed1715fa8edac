#include "LogonDelays.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace skarrow {

namespace {

struct Line {
    LogonDelayKey key;
    LogonDelayRecord record;
};

bool SameKey(const LogonDelayKey& a, const LogonDelayKey& b) {
    return a.host == b.host && a.port == b.port && a.user == b.user;
}

// A field that would break the line format is not written.
bool Writable(const std::string& field) {
    return field.find_first_of("\t\r\n") == std::string::npos;
}

std::vector<Line> ReadLines(const std::string& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(text.substr(start, tab - start));
        fields.push_back(text.substr(start));
        if (fields.size() != 5) continue;
        try {
            Line line{{fields[0], std::stoi(fields[1]), fields[2]},
                      {std::stoi(fields[3]), std::stoll(fields[4])}};
            if (line.record.delaySeconds > 0) lines.push_back(std::move(line));
        } catch (const std::exception&) {
            // A damaged line is dropped.
        }
    }
    return lines;
}

}  // namespace

LogonDelayFile::LogonDelayFile(std::string path) : path_(std::move(path)) {}

std::string LogonDelayFile::DefaultPath() {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/.cache";
    return base.empty() ? std::string() : base + "/Quorvane/Skarrow/logon-delays";
}

std::optional<LogonDelayRecord> LogonDelayFile::Find(const LogonDelayKey& key) {
    if (unwritten_ && SameKey(unwritten_->first, key)) {
        if (unwritten_->second.delaySeconds <= 0) return std::nullopt;
        return unwritten_->second;
    }
    if (path_.empty()) return std::nullopt;
    for (const Line& line : ReadLines(path_))
        if (SameKey(line.key, key)) return line.record;
    return std::nullopt;
}

void LogonDelayFile::Remember(const LogonDelayKey& key, const LogonDelayRecord& record) {
    unwritten_ = std::make_pair(key, record);
    if (path_.empty() || !Writable(key.host) || !Writable(key.user)) return;
    std::vector<Line> lines = ReadLines(path_);
    std::erase_if(lines, [&](const Line& line) { return SameKey(line.key, key); });
    if (record.delaySeconds > 0) lines.push_back({key, record});

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path_);
    if (file.has_parent_path() && !fs::exists(file.parent_path(), ec)) {
        fs::create_directories(file.parent_path(), ec);
        ::chmod(file.parent_path().c_str(), 0700);
    }
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const Line& line : lines) {
            out << line.key.host << '\t' << line.key.port << '\t' << line.key.user << '\t'
                << line.record.delaySeconds << '\t' << line.record.lastLogon << '\n';
        }
        out.flush();
        if (!out) {
            fs::remove(temporary, ec);
            return;
        }
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return;
    }
    unwritten_.reset();
}

}  // namespace skarrow
