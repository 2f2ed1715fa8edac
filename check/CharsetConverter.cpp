#include "check/CharsetConverter.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>

namespace skarrow {

namespace {

// MIME names that glibc does not know, or knows only as a narrower charset
// than senders actually use: GB2312 mail routinely holds GBK characters, and
// Korean mail names CP949 as ks_c_5601-1987.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"GB2312", "GBK"},          {"X-GBK", "GBK"},
    {"KS_C_5601-1987", "CP949"}, {"KS_C_5601", "CP949"},
    {"X-SJIS", "SHIFT_JIS"},    {"UNICODE-1-1-UTF-7", "UTF-7"},
    {"X-EUC-JP", "EUC-JP"},     {"X-UNKNOWN", ""},
};

std::string CanonicalName(std::string_view charset) {
    // RFC 2231 lets an encoded word carry a language after a "*".
    if (const auto star = charset.find('*'); star != std::string_view::npos)
        charset = charset.substr(0, star);
    std::string name;
    name.reserve(charset.size());
    for (const char c : charset) {
        const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                           c == ':' || c == '+';
        // Anything else could reach iconv_open as a "//" suffix or a path.
        if (!token) return std::string();
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const auto& [from, to] : kAliases)
        if (name == from) return std::string(to);
    return name;
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

thread_local std::uint64_t converterOpens = 0;

// Open converters kept per thread. Opening one loads the charset's module and
// its tables, which costs far more than converting a header; a hostile
// mailbox may name a new charset in every word, which the callers bound.
constexpr std::size_t kCachedConverters = 64;

struct CachedConverter {
    Converter converter;  // nullptr: iconv knows no such charset
    std::uint64_t lastUse = 0;
};

// The converter to UTF-8 for a canonical name; nullptr when iconv knows no
// such charset (remembered, so an unknown name costs one iconv_open), or when
// it is not open and `opensLeft` allows no more opens.
void* ConverterFor(const std::string& name, std::uint64_t* opensLeft) {
    thread_local std::map<std::string, CachedConverter, std::less<>> cache;
    thread_local std::uint64_t uses = 0;
    ++uses;
    if (const auto it = cache.find(name); it != cache.end()) {
        it->second.lastUse = uses;
        return it->second.converter.get();
    }
    if (opensLeft) {
        if (*opensLeft == 0) return nullptr;
        --*opensLeft;
    }
    ++converterOpens;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    Converter converter(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : static_cast<void*>(cd));
    if (cache.size() >= kCachedConverters) {
        // Evict the one used longest ago: the charsets of everyday mail stay.
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        cache.erase(oldest);
    }
    CachedConverter& entry = cache[name];
    entry.converter = std::move(converter);
    entry.lastUse = uses;
    return entry.converter.get();
}

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 at 0x80..0x9F; 0 where the charset defines nothing.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::uint64_t ConverterOpens() {
    return converterOpens;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string RawToUtf8(std::string_view bytes) {
    if (IsAscii(bytes) || IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else if (c < 0xA0) {
            const char16_t mapped = kCp1252High[c - 0x80];
            AppendUtf8(out, mapped ? mapped : 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::optional<std::string> ConvertToUtf8(std::string_view charset, std::string_view bytes,
                                         std::uint64_t* opensLeft) {
    const std::string name = CanonicalName(charset);
    if (name.empty()) return std::nullopt;
    // ASCII reads the same in every charset a mail header names, bar the
    // stateful and 16-bit ones; skip iconv for the common case.
    const bool asciiCompatible = name != "UTF-7" && name.rfind("UTF-16", 0) != 0 &&
                                 name.rfind("UTF-32", 0) != 0 && name.rfind("UCS", 0) != 0 &&
                                 name.rfind("ISO-2022", 0) != 0 && name.rfind("HZ", 0) != 0;
    if (name == "UTF-8" || name == "UTF8") {
        if (!IsValidUtf8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    void* converter = ConverterFor(name, opensLeft);
    if (!converter) return std::nullopt;
    if (asciiCompatible && IsAscii(bytes)) return std::string(bytes);
    const auto cd = static_cast<iconv_t>(converter);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state

    std::string out;
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write there
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (true) {
        const std::size_t done = iconv(cd, inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        if (done != static_cast<std::size_t>(-1) && inLeft == 0) {
            // Flush a stateful charset's return to its initial state.
            if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
                return std::nullopt;
            break;
        }
        if (done == static_cast<std::size_t>(-1) && errno == E2BIG) {
            const std::size_t used = out.size() - outLeft;
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        return std::nullopt;  // EILSEQ, EINVAL (truncated), or anything else
    }
    out.resize(out.size() - outLeft);
    // glibc writes code points past U+10FFFF (from UCS-4, say) as the long
    // sequences of old UTF-8, which nothing downstream can show: such a text
    // counts as undecodable and stays raw.
    if (!IsValidUtf8(out)) return std::nullopt;
    return out;
}

}  // namespace skarrow
