#pragma once
// The engine keeps text as 8-bit bytes; the window shows it as QString.

#include <QString>
#include <string>
#include <string_view>

namespace skarrow {

/// The bytes as UTF-8 when they are valid UTF-8, else as Latin-1, so that
/// every byte of a raw mail header shows as some character. Never fails.
QString FromBytes(std::string_view bytes);

/// The text as UTF-8 bytes.
std::string ToBytes(const QString& text);

}  // namespace skarrow
