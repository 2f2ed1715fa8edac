// Deciphers arbitrary stored password texts under arbitrary keys, and checks
// that whatever enciphers also deciphers back. The first byte splits the input
// into a key and a text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Blowfish.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t keyLength = data[0] % 80;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string key = rest.substr(0, keyLength);
    const std::string text = rest.size() > keyLength ? rest.substr(keyLength) : std::string();

    skarrow::Blowfish engine;
    const int keyStatus = engine.SetKey(key);

    std::string plain;
    engine.DecryptText(text, plain);
    if (keyStatus != skarrow::kStatusDone) return 0;

    std::string cipher;
    std::string back;
    engine.EncryptText(text, cipher);
    engine.DecryptText(cipher, back);
    if (back != text) std::abort();
    for (const char c : cipher) {
        if (std::string(skarrow::kAlphabet).find(c) == std::string::npos) std::abort();
    }
    return 0;
}
