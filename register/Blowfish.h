#pragma once
// The cipher engine of libregister: Blowfish in electronic-codebook mode with a
// byte-value fill, a 64-character text encoding, and whole files in chunks.
//
// Enciphered text: the blocks of the plain bytes followed by p bytes of value p
// (p = 1..8, a whole block of 8 when the length is a multiple of 8), written in
// the alphabet kAlphabet, three bytes to four characters, no fill characters.
// Enciphered file: the same blocks as raw bytes, no header and no trailer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "BlowfishInit.h"

namespace skarrow {

/// How blocks are chained. Only ECB is built; the others need an
/// initialisation vector, which this engine has no way to receive, so
/// selecting one makes every cipher operation refuse with kStatusNoInitVector.
enum class CipherMode : std::uint8_t { ECB, CBC, CFB, OFB };

/// Whether enciphered text is written in the 64-character encoding (smEncode)
/// or handed over as raw bytes (smNormal).
enum class StringMode : std::uint8_t { smEncode, smNormal };

/// Status codes of the engine operations.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusNoKey = -1;
inline constexpr int kStatusEmptyKey = -2;
inline constexpr int kStatusNoInitVector = -4;
inline constexpr int kStatusShortWrite = -5;
/// A file could not be opened, read or closed, or a path holds a zero byte or
/// names the input as the output.
inline constexpr int kStatusFileError = -6;
/// An enciphered file is empty, not a multiple of 8 bytes long, or its fill
/// value is larger than its last chunk.
inline constexpr int kStatusDamagedInput = -7;

/// The 64 characters of the text encoding; position v stands for the value v.
inline constexpr char kAlphabet[] =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

class Blowfish {
public:
    static constexpr std::size_t kBlockSize = 8;
    static constexpr std::size_t kChunkSize = 4096;
    /// The most key bytes that reach the key schedule; later ones have no effect.
    static constexpr std::size_t kMaxKeyBytes = 72;

    Blowfish();

    /// Installs key; kStatusEmptyKey (and nothing changed) for an empty key.
    int SetKey(const std::string& key);
    /// Whether a key has been installed.
    bool KeyReady() const { return keyReady_; }

    CipherMode Cipher() const { return cipherMode_; }
    void SetCipherMode(CipherMode mode) { cipherMode_ = mode; }
    StringMode Strings() const { return stringMode_; }
    void SetStringMode(StringMode mode) { stringMode_ = mode; }

    /// Enciphers plain with the fill into out; kStatusNoKey or
    /// kStatusNoInitVector leave out untouched. An empty plain gives "".
    int EncryptText(const std::string& plain, std::string& out);
    /// Deciphers text into out and drops the fill (p bytes for a last byte p
    /// of 1..8, one byte otherwise). A partial last block is dropped before
    /// the fill is looked at. kStatusNoKey or kStatusNoInitVector leave out
    /// untouched.
    int DecryptText(const std::string& text, std::string& out);

    /// Enciphers the file at inPath into outPath, chunk by chunk; kStatusNoKey
    /// touches no file, an input that cannot be opened leaves the output
    /// untouched, kStatusShortWrite or kStatusFileError stop where they were.
    int EncryptFileData(const std::string& inPath, const std::string& outPath);
    /// Deciphers the file at inPath into outPath and drops the fill;
    /// kStatusDamagedInput for damaged input (output then left empty, or not
    /// created when the damage shows before it is opened); other failures as
    /// for EncryptFileData.
    int DecryptFileData(const std::string& inPath, const std::string& outPath);

    /// bytes in the 64-character encoding; never fails.
    static std::string EncodeText(const std::string& bytes);
    /// The bytes that text encodes; a character outside the alphabet counts as
    /// "+" and a single left-over character gives nothing. Never fails.
    static std::string DecodeText(const std::string& text);

    /// Enciphers the working block; kStatusNoInitVector outside ECB.
    int EncryptBlock();
    /// Deciphers the working block; kStatusNoInitVector outside ECB.
    int DecryptBlock();
    /// The working block (bytes 0..3 the left half, most significant first).
    std::array<std::uint8_t, kBlockSize>& Block() { return block_; }

private:
    using SBoxes = std::array<std::array<std::uint32_t, blowfish::kSBoxSize>, blowfish::kSBoxCount>;

    /// Status for a cipher operation: kStatusNoKey, kStatusNoInitVector or done.
    int ReadyStatus() const;
    void Encipher(std::uint32_t& left, std::uint32_t& right) const;
    void Decipher(std::uint32_t& left, std::uint32_t& right) const;
    void EncipherBytes(std::uint8_t* data, std::size_t size) const;
    void DecipherBytes(std::uint8_t* data, std::size_t size) const;

    // Field order is that of the engine's record: key state, the chaining
    // registers, the tables, the working block, the chunk buffer, the modes.
    bool keyReady_ = false;
    bool ivReady_ = false;
    std::array<std::uint8_t, kBlockSize> chainIn_{};
    std::array<std::uint8_t, kBlockSize> chainOut_{};
    SBoxes sBox_{};
    std::array<std::uint32_t, blowfish::kPArraySize> pArray_{};
    std::array<std::uint8_t, kBlockSize> block_{};
    std::array<std::uint8_t, kChunkSize + kBlockSize> data_{};
    CipherMode cipherMode_ = CipherMode::ECB;
    StringMode stringMode_ = StringMode::smEncode;
};

}  // namespace skarrow
