#include "check/FormatCharacters.h"

namespace skarrow {

bool IsFormatCharacter(char32_t c) {
    return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

std::size_t FormatCharacterAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    // U+061C is D8 9C; the others are three bytes led by E2 or EF.
    if (lead == 0xD8)
        return at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x9C ? 2 : 0;
    if ((lead != 0xE2 && lead != 0xEF) || at + 2 >= text.size()) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) return 0;
    const char32_t c = (static_cast<char32_t>(lead & 0x0F) << 12) |
                       (static_cast<char32_t>(second & 0x3F) << 6) | (third & 0x3F);
    return IsFormatCharacter(c) ? 3 : 0;
}

}  // namespace skarrow
