#pragma once
// Filter entries are 8-bit bytes; the windows show them as QString. A file
// written by another program may hold bytes of a single-byte code page, so
// bytes that are not valid UTF-8 show as Latin-1 (the same rule as the main
// window's lists) rather than as replacement characters.

#include <QString>
#include <string>
#include <string_view>

namespace skarrow {

/// The bytes as UTF-8 when they are valid UTF-8, else as Latin-1. Never fails.
QString EntryToDisplay(std::string_view bytes);

/// Typed text as the bytes stored in the filter list (UTF-8).
std::string EntryFromDisplay(const QString& text);

}  // namespace skarrow
