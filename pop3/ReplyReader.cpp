#include "ReplyReader.h"

#include <cstring>

namespace skarrow {

void ReplyReader::Append(std::string_view bytes) {
    // Taken bytes are dropped only once they are at least as many as those
    // still waiting, so each byte is moved at most once on average and a long
    // line that grows read by read is never shifted.
    if (start_ > 0 && start_ >= buffer_.size() - start_) {
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string_view> ReplyReader::NextLine() {
    const char* base = buffer_.data();
    const void* lf = scanned_ < buffer_.size()
                         ? std::memchr(base + scanned_, '\n', buffer_.size() - scanned_)
                         : nullptr;
    if (!lf) {
        scanned_ = buffer_.size();
        return std::nullopt;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
    const std::string_view line(base + start_, end - start_);
    start_ = end;
    scanned_ = end;
    return line;
}

void ReplyReader::Clear() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    start_ = 0;
    scanned_ = 0;
}

}  // namespace skarrow
