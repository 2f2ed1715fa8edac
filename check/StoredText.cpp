#include "check/StoredText.h"

namespace skarrow {

std::string MakeStoredText(std::string_view topText) {
    std::string out;
    std::size_t size = topText.size();
    for (std::size_t i = 0; i < topText.size(); ++i) {
        // A lone CR or LF grows into two bytes.
        if (topText[i] == '\n' && (i == 0 || topText[i - 1] != '\r')) ++size;
        if (topText[i] == '\r' && (i + 1 == topText.size() || topText[i + 1] != '\n')) ++size;
    }
    out.reserve(size);
    for (std::size_t i = 0; i < topText.size(); ++i) {
        const char c = topText[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < topText.size() && topText[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace skarrow
