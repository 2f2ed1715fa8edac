/*
 * Parses a CAPA reply into trimmed capability lines and answers lookups on them. FromReplyText
 * splits the text at LF, trims each line, stops at the line "." and passes the rest to AddLine,
 * which drops empty lines. Has and Arguments split each stored line into blank-separated words on
 * every call and match the first word against the name without regard to ASCII case; the first
 * matching line wins.
 */
#include "Capabilities.h"

namespace skarrow {

namespace {

bool IsBlank(char c) {
    // Every control character and the space count as blank, so a CR left before an LF is trimmed
    // too.
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The blank-separated words of a line.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        // Only non-empty runs become words, so several blanks in a row yield no empty words.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

}  // namespace

Capabilities Capabilities::FromReplyText(std::string_view text) {
    Capabilities capabilities;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        // Lines after the terminating "." are ignored.
        if (line == ".") break;
        capabilities.AddLine(line);
    }
    return capabilities;
}

void Capabilities::AddLine(std::string_view line) {
    line = Trimmed(line);
    if (!line.empty()) lines_.emplace_back(line);
}

bool Capabilities::Has(std::string_view name) const {
    for (const std::string& line : lines_) {
        const std::vector<std::string_view> words = Words(line);
        if (!words.empty() && SameName(words.front(), name)) return true;
    }
    return false;
}

std::vector<std::string> Capabilities::Arguments(std::string_view name) const {
    for (const std::string& line : lines_) {
        const std::vector<std::string_view> words = Words(line);
        if (words.empty() || !SameName(words.front(), name)) continue;
        return std::vector<std::string>(words.begin() + 1, words.end());
    }
    return {};
}

}  // namespace skarrow
