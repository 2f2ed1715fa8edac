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

bool LineCursor::Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const std::size_t start = pos_;
    std::size_t i = start;
    while (i < text_.size() && text_[i] != '\r' && text_[i] != '\n') ++i;
    line = text_.substr(start, i - start);
    if (i < text_.size()) i += (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ? 2 : 1;
    pos_ = i;
    return true;
}

std::vector<std::string_view> SplitLines(std::string_view text, std::size_t maxLines) {
    std::vector<std::string_view> lines;
    LineCursor cursor(text);
    std::string_view line;
    while (lines.size() < maxLines && cursor.Next(line)) lines.push_back(line);
    return lines;
}

}  // namespace skarrow
