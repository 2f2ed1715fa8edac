#pragma once
// Line handling of the texts the server sends: the stored text of a message
// (every line break made CR LF) and the split of a reply into lines.

#include <string>
#include <string_view>
#include <vector>

namespace skarrow {

/// The stored text of a TOP reply: a CR LF pair stays, every other CR and LF
/// becomes CR LF (so LF CR makes two line breaks). Never fails.
std::string MakeStoredText(std::string_view topText);

/// The lines of a text, split at CR, LF or CR LF (the pair counts once); the
/// empty piece after a final line break is not a line. The views point into
/// `text`. At most maxLines lines are taken. Never fails.
std::vector<std::string_view> SplitLines(std::string_view text,
                                         std::size_t maxLines = static_cast<std::size_t>(-1));

/// The same lines one at a time, with no list of them: a text of millions of
/// line breaks costs nothing more than its own bytes.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    /// The next line, or false after the last one.
    bool Next(std::string_view& line);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace skarrow
