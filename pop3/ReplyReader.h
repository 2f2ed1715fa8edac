#pragma once
// The bytes the server has sent and the client has not yet taken, handed out
// line by line. A reply is taken as whole lines, never as whatever one read
// returned: a status line split over several reads is joined, and bytes that
// follow a reply stay for the next one, which is what lets commands go out
// ahead of their replies. Every received byte is looked at once, however many
// reads a long line takes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace skarrow {

class ReplyReader {
public:
    /// Adds received bytes after those still waiting.
    void Append(std::string_view bytes);
    /// The next whole line with its LF (and the CR before it, if any), or
    /// nothing while no LF has arrived. The view stays valid until the next
    /// Append or Clear.
    std::optional<std::string_view> NextLine();
    /// Bytes received and not yet taken as lines.
    std::size_t Pending() const { return buffer_.size() - start_; }
    /// Forgets everything waiting (the connection it came from is gone).
    void Clear();

private:
    std::string buffer_;
    std::size_t start_ = 0;    // first byte not yet taken
    std::size_t scanned_ = 0;  // bytes before it hold no LF of the waiting line
};

}  // namespace skarrow
