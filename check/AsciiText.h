#pragma once
// Case folding and trimming by the ASCII rule, as mail headers are compared:
// bytes outside A-Z and the blanks space and tab are left as they are.

#include <string>
#include <string_view>

namespace skarrow {

inline std::string AsciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace skarrow
