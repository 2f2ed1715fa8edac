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
/// `text`. Never fails.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace skarrow
