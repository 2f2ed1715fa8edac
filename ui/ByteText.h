#pragma once
// The engine keeps text as 8-bit bytes; the windows show it as QString. One
// rule for every window, so that an account name, a filter entry and a mail
// header look the same wherever they appear.

#include <QString>
#include <string>
#include <string_view>

namespace skarrow {

/// The bytes as UTF-8 when they are valid UTF-8 (a leading byte-order mark
/// kept as U+FEFF), else as Latin-1, so that every byte shows as some
/// character and ToBytes gives valid UTF-8 input back unchanged. Never fails.
QString FromBytes(std::string_view bytes);

/// The text as UTF-8 bytes.
std::string ToBytes(const QString& text);

}  // namespace skarrow
