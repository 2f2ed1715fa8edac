#include "check/MessageNumbers.h"

#include <algorithm>
#include <string>

namespace skarrow {

namespace {

// A number of at most 9 digits, or -1.
int Number(std::string_view text) {
    if (text.empty() || text.size() > 9) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

Result<std::vector<int>> ParseMessageNumbers(std::string_view text, int highest) {
    std::vector<int> numbers;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        const std::size_t dash = piece.find('-');
        const int first = Number(piece.substr(0, dash));
        const int last = dash == std::string_view::npos ? first : Number(piece.substr(dash + 1));
        if (first < 1 || last < first || last > highest)
            return Status::Error("Not a message number or range of 1 to " + std::to_string(highest) +
                                 ": \"" + std::string(piece) + "\"");
        for (int n = first; n <= last; ++n) numbers.push_back(n);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

}  // namespace skarrow
