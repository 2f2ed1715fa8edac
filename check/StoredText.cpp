#include "check/StoredText.h"

#include <algorithm>
#include <cstring>

namespace skarrow {

std::string MakeStoredText(std::string_view topText) {
    // Every line of the text followed by CR LF, except a last one that ended
    // the text without a break. A server sends CR LF, so the text usually
    // grows by the one CR before the LF that opens it.
    std::string out;
    out.reserve(topText.size() + 1);
    LineCursor cursor(topText);
    std::string_view line;
    while (cursor.Next(line)) {
        out.append(line);
        if (line.data() + line.size() != topText.data() + topText.size()) out.append("\r\n", 2);
    }
    // Lone line ends grew the text past its first guess; keep no slack.
    if (out.capacity() > out.size() + out.size() / 8) out.shrink_to_fit();
    return out;
}

bool LineCursor::Next(std::string_view& line) {
    const std::size_t size = text_.size();
    if (pos_ >= size) return false;
    const char* const base = text_.data();
    auto find = [&](char c) {
        const void* hit = std::memchr(base + pos_, c, size - pos_);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : size;
    };
    // A break already found at pos_ or later stands; a search finds it again
    // at once, which keeps the first call (both at 0) simple.
    if (cr_ != size && cr_ <= pos_) cr_ = find('\r');
    if (lf_ != size && lf_ <= pos_) lf_ = find('\n');
    const std::size_t brk = std::min(cr_, lf_);
    line = text_.substr(pos_, brk - pos_);
    pos_ = brk == size ? size : brk + ((base[brk] == '\r' && brk + 1 < size && base[brk + 1] == '\n') ? 2 : 1);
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
