#include "TerminalText.h"

#include <langinfo.h>

#include <cstring>

namespace skarrow {

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at text[at] (2 to 4), or 0.
std::size_t Utf8Sequence(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
    }
    return length;
}

}  // namespace

std::string ForTerminal(std::string_view text, bool utf8) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += kControlStandIn;
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (utf8) {
            if (const std::size_t length = Utf8Sequence(text, i)) {
                // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
                const bool c1 = c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
                if (c1) {
                    out += kControlStandIn;
                } else {
                    out.append(text.substr(i, length));
                }
                i += length;
                continue;
            }
        }
        out += c <= 0x9F ? kControlStandIn : static_cast<char>(c);
        ++i;
    }
    return out;
}

bool TerminalIsUtf8() {
    static const bool utf8 = [] {
        const char* codeset = ::nl_langinfo(CODESET);
        return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return utf8;
}

std::string Utf8ForTerminal(std::string_view text, std::string_view codeset) {
    return ForTerminal(text, codeset == "UTF-8");
}

std::string ForTerminal(std::string_view text) {
    return ForTerminal(text, TerminalIsUtf8());
}

std::string ForTerminalLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        out += ForTerminal(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

}  // namespace skarrow
