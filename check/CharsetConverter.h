#pragma once
// Turns text in a named charset into UTF-8 through the C library's iconv,
// which knows every charset mail uses (ISO-8859-x, Windows-125x, KOI8-R,
// GB2312/GBK/GB18030, Big5, Shift_JIS, EUC-JP, ISO-2022-JP, EUC-KR, UTF-7 …).
// The converters are opened once per charset and thread, and the most
// recently used of them kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skarrow {

/// The bytes converted from `charset` (a MIME charset name, any case, an RFC
/// 2231 language suffix "*lang" allowed) to UTF-8. Nothing when the charset is
/// unknown or the bytes are not valid in it (a truncated sequence included).
/// With `opensLeft`, a converter that is not open yet is opened only while
/// *opensLeft is above 0, and each open counts it down; nothing otherwise.
std::optional<std::string> ConvertToUtf8(std::string_view charset, std::string_view bytes,
                                         std::uint64_t* opensLeft = nullptr);

/// Raw 8-bit text as UTF-8: unchanged when it is valid UTF-8 (ASCII
/// included), else read as Windows-1252 (bytes that charset leaves undefined
/// become U+FFFD). Never fails.
std::string RawToUtf8(std::string_view bytes);

/// How many converters this thread has opened so far (each a call of
/// iconv_open, for a charset name not in the cache of open converters).
std::uint64_t ConverterOpens();

/// True when the bytes are valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

}  // namespace skarrow
