#pragma once
// Characters that change how the text around them is shown without showing
// themselves: the bidirectional embeddings, overrides and isolates (U+202A to
// U+202E, U+2066 to U+2069), the direction marks (U+200E, U+200F, U+061C),
// the zero-width characters (U+200B to U+200D, U+FEFF) and the line and
// paragraph separators (U+2028, U+2029). In a sender they turn what the reader
// sees around ("evil", U+202E, "moc.knab" reads "evilbank.com") or hide a
// difference, so every place that shows mail text to a person replaces them.

#include <cstddef>
#include <string_view>

namespace skarrow {

/// True for the characters above.
bool IsFormatCharacter(char32_t c);

/// The length of the UTF-8 sequence at text[at] when it encodes one of them
/// (2 or 3 bytes), else 0.
std::size_t FormatCharacterAt(std::string_view text, std::size_t at);

}  // namespace skarrow
