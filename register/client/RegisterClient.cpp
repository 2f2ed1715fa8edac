// Ordinary strings to and from the counted strings of libregister's exports.

#include "RegisterClient.h"

#include <algorithm>

#include "RegisterExports.h"

namespace skarrow::reg {

namespace {
// The largest length one length byte can hold; longer text is cut to this many characters.
constexpr std::size_t kMaxCounted = 255;
}

// The array starts all zero, so bytes past n stay zero. copy_n carries zero bytes like any other,
// and 300 characters give a length byte of 255 with only the first 255 copied.
CountedString ToCounted(const std::string& text) {
    CountedString counted{};
    const std::size_t n = std::min(text.size(), kMaxCounted);
    std::copy_n(text.begin(), n, counted.begin() + 1);
    counted[0] = static_cast<unsigned char>(n);
    return counted;
}

std::string FromCounted(const CountedString& counted) {
    return std::string(reinterpret_cast<const char*>(counted.data() + 1), counted[0]);
}

// Plain and key each reach the library cut to 255 bytes; the zeroed result reads as "" unless the
// export writes a length into it.
std::string EncryptString(const std::string& plain, const std::string& key) {
    const CountedString plainCounted = ToCounted(plain);
    const CountedString keyCounted = ToCounted(key);
    CountedString result{};
    ::EncryptString(result.data(), plainCounted.data(), keyCounted.data());
    return FromCounted(result);
}

std::string DecryptString(const std::string& encoded, const std::string& key) {
    const CountedString encodedCounted = ToCounted(encoded);
    const CountedString keyCounted = ToCounted(key);
    CountedString result{};
    ::DecryptString(result.data(), encodedCounted.data(), keyCounted.data());
    return FromCounted(result);
}

}  // namespace skarrow::reg
