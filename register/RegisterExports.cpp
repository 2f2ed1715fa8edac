// The four exports: counted strings (length byte + bytes) in and out, one
// engine per call, every failure absorbed here so that none reaches the caller.

#include "RegisterExports.h"

#include <cstring>
#include <memory>
#include <string>

#include "Blowfish.h"

namespace {

using skarrow::Blowfish;

constexpr std::size_t kMaxCounted = 255;

std::string FromCounted(const unsigned char* counted) {
    if (counted == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]);
}

void ToCounted(const std::string& text, unsigned char* result) {
    const std::size_t n = text.size() < kMaxCounted ? text.size() : kMaxCounted;
    if (n > 0) std::memcpy(result + 1, text.data(), n);
    result[0] = static_cast<unsigned char>(n);
}

using TextOperation = int (Blowfish::*)(const std::string&, std::string&);
using FileOperation = int (Blowfish::*)(const std::string&, const std::string&);

// Copies the inputs first, so result may be one of them.
void RunText(TextOperation operation, unsigned char* result, const unsigned char* text,
             const unsigned char* key) noexcept {
    if (result == nullptr) return;
    std::string out;
    try {
        const std::string input = FromCounted(text);
        const std::string keyText = FromCounted(key);
        auto engine = std::make_unique<Blowfish>();
        engine->SetKey(keyText);
        ((*engine).*operation)(input, out);
    } catch (...) {
        // Whatever was produced before the failure is the result.
    }
    ToCounted(out, result);
}

void RunFile(FileOperation operation, const unsigned char* inPath, const unsigned char* outPath,
             const unsigned char* key) noexcept {
    try {
        const std::string in = FromCounted(inPath);
        const std::string out = FromCounted(outPath);
        const std::string keyText = FromCounted(key);
        auto engine = std::make_unique<Blowfish>();
        engine->SetKey(keyText);
        ((*engine).*operation)(in, out);
    } catch (...) {
        // The output stays as far as it got.
    }
}

}  // namespace

extern "C" {

void REGISTER_CALL EncryptString(unsigned char* result, const unsigned char* plain,
                                 const unsigned char* key) {
    RunText(&Blowfish::EncryptText, result, plain, key);
}

void REGISTER_CALL DecryptString(unsigned char* result, const unsigned char* encoded,
                                 const unsigned char* key) {
    RunText(&Blowfish::DecryptText, result, encoded, key);
}

void REGISTER_CALL EncryptFile(unsigned char* /*result*/, const unsigned char* inPath,
                               const unsigned char* outPath, const unsigned char* key) {
    RunFile(&Blowfish::EncryptFileData, inPath, outPath, key);
}

void REGISTER_CALL DecryptFile(unsigned char* /*result*/, const unsigned char* inPath,
                               const unsigned char* outPath, const unsigned char* key) {
    RunFile(&Blowfish::DecryptFileData, inPath, outPath, key);
}

}  // extern "C"
