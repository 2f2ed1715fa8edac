#include "ReplyReader.h"

#include <algorithm>
#include <cstring>

namespace skarrow {

void ReplyReader::DropTaken() {
    // Taken bytes are dropped only once they are at least as many as those
    // still waiting, so each byte is moved at most once on average and a long
    // line that grows read by read is never shifted.
    if (start_ > 0 && start_ >= end_ - start_) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        scanned_ -= start_;
        start_ = 0;
    }
}

char* ReplyReader::Room(std::size_t bytes) {
    DropTaken();
    // The buffer only grows (doubling), so that the room of every read is not
    // cleared again first; it is given back by Clear.
    if (buffer_.size() - end_ < bytes) buffer_.resize(std::max(end_ + bytes, 2 * buffer_.size()));
    roomAsked_ = bytes;
    return buffer_.data() + end_;
}

void ReplyReader::Commit(std::size_t filled) {
    end_ += std::min(filled, roomAsked_);
    roomAsked_ = 0;
}

void ReplyReader::Append(std::string_view bytes) {
    if (bytes.empty()) return;  // its data may be null, which memcpy must not see
    std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
    Commit(bytes.size());
}

std::optional<std::string_view> ReplyReader::NextLine() {
    const char* base = buffer_.data();
    const void* lf =
        scanned_ < end_ ? std::memchr(base + scanned_, '\n', end_ - scanned_) : nullptr;
    if (!lf) {
        scanned_ = end_;
        return std::nullopt;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
    const std::string_view line(base + start_, end - start_);
    start_ = end;
    scanned_ = end;
    return line;
}

ReplyReader::Text ReplyReader::TakeText(std::string& text, bool& afterCrLf,
                                        std::size_t budget) {
    // Line by line from the first waiting one, each found with one memchr:
    // the line "." CR LF after a line ended by CR LF ends the text.
    const char* base = buffer_.data();
    std::size_t line = start_;
    bool crLf = afterCrLf;
    std::size_t end = 0;  // one past the line ".", once found
    while (true) {
        if (crLf && end_ - line >= 3 && base[line] == '.' && base[line + 1] == '\r' &&
            base[line + 2] == '\n') {
            end = line + 3;
            break;
        }
        const void* lf = std::memchr(base + line, '\n', end_ - line);
        if (!lf) break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
        crLf = at > line && base[at - 1] == '\r';
        line = at + 1;
    }
    // Without the end, every whole line is taken now and the last one,
    // without its LF, waits; it counts against the budget all the same.
    const bool ended = end != 0;
    const std::size_t upTo = ended ? end : line;
    if ((ended ? end : end_) - start_ > budget) return Text::kTooLong;
    text.append(base + start_, upTo - start_);
    afterCrLf = ended || crLf;
    start_ = upTo;
    scanned_ = upTo;
    return ended ? Text::kEnded : Text::kMore;
}

void ReplyReader::Clear() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    start_ = 0;
    scanned_ = 0;
    end_ = 0;
}

}  // namespace skarrow
