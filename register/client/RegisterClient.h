#pragma once
// The program's side of libregister.so: ordinary strings in and out of the
// length-prefixed buffers that its exports take.

#include <array>
#include <string>

namespace skarrow::reg {

/// One length byte (0..255) followed by that many 8-bit characters.
using CountedString = std::array<unsigned char, 256>;

/// The buffer form of text, cut to its first 255 characters.
CountedString ToCounted(const std::string& text);
/// The text a buffer holds.
std::string FromCounted(const CountedString& counted);

/// EncryptString of libregister under key; never fails (an empty key gives "").
std::string EncryptString(const std::string& plain, const std::string& key);
/// DecryptString of libregister under key; never fails (an empty key gives "").
std::string DecryptString(const std::string& encoded, const std::string& key);

}  // namespace skarrow::reg
