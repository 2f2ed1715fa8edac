// Blowfish (64-bit block, 16 rounds, big-endian halves) with the fill and text
// encoding described in Blowfish.h. Files are read and written through stdio
// in chunks of kChunkSize bytes, enciphered in place in data_, so memory use
// does not depend on the file size. The output stream is unbuffered, so a
// write that stores fewer bytes than asked shows up at that very chunk.

#include "Blowfish.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace skarrow {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline std::uint32_t LoadBig(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

inline void StoreBig(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// A path reaches fopen as a C string: a zero byte inside it would silently
// name another file, so such a path is refused.
bool UsablePath(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

// Opening the input as the output would empty it before it is read.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Opens the input, refusing what cannot serve as one before the output is
// touched: a folder opens for reading but gives no bytes, and the output
// itself would be emptied before it is read.
File OpenInput(const std::string& inPath, const std::string& outPath) {
    std::error_code ec;
    if (std::filesystem::is_directory(inPath, ec) || SameFile(inPath, outPath)) return nullptr;
    return File(std::fopen(inPath.c_str(), "rb"));
}

// The size of a regular file, or nothing for pipes, devices and the like.
std::optional<std::uintmax_t> RegularFileSize(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

// Reads up to one chunk; atEnd tells whether the input has no byte left after
// it (looked at by reading one byte ahead, so a full chunk at the very end of
// the input is known to be the last). Returns false on a read error.
bool ReadChunk(std::FILE* in, std::uint8_t* buffer, std::size_t& n, bool& atEnd) {
    n = std::fread(buffer, 1, Blowfish::kChunkSize, in);
    if (n < Blowfish::kChunkSize) {
        atEnd = true;
        return std::ferror(in) == 0;
    }
    const int next = std::fgetc(in);
    if (next == EOF) {
        atEnd = true;
        return std::ferror(in) == 0;
    }
    std::ungetc(next, in);
    atEnd = false;
    return true;
}

File OpenOutput(const std::string& path) {
    File out(std::fopen(path.c_str(), "wb"));
    if (out) std::setvbuf(out.get(), nullptr, _IONBF, 0);
    return out;
}

struct DecodeTable {
    std::array<std::uint8_t, 256> value{};  // characters outside the alphabet stay 0, like "+"
    constexpr DecodeTable() {
        for (std::size_t v = 0; v < 64; ++v)
            value[static_cast<unsigned char>(kAlphabet[v])] = static_cast<std::uint8_t>(v);
    }
};
constexpr DecodeTable kDecode;

}  // namespace

Blowfish::Blowfish() = default;

int Blowfish::ReadyStatus() const {
    if (!keyReady_) return kStatusNoKey;
    if (cipherMode_ != CipherMode::ECB && !ivReady_) return kStatusNoInitVector;
    return kStatusDone;
}

#define SKARROW_BF_F(x) \
    (((s0[(x) >> 24] + s1[((x) >> 16) & 0xFF]) ^ s2[((x) >> 8) & 0xFF]) + s3[(x)&0xFF])

// Two rounds: the left half takes round key i, the right half round key j.
#define SKARROW_BF_ROUNDS(l, r, i, j) \
    do {                              \
        (l) ^= p[i];                  \
        (r) ^= SKARROW_BF_F(l);       \
        (r) ^= p[j];                  \
        (l) ^= SKARROW_BF_F(r);       \
    } while (false)

void Blowfish::Encipher(std::uint32_t& left, std::uint32_t& right) const {
    const std::uint32_t* s0 = sBox_[0].data();
    const std::uint32_t* s1 = sBox_[1].data();
    const std::uint32_t* s2 = sBox_[2].data();
    const std::uint32_t* s3 = sBox_[3].data();
    const std::uint32_t* p = pArray_.data();
    std::uint32_t l = left;
    std::uint32_t r = right;
    // Fully unrolled, so the round keys are fixed offsets.
    SKARROW_BF_ROUNDS(l, r, 0, 1);
    SKARROW_BF_ROUNDS(l, r, 2, 3);
    SKARROW_BF_ROUNDS(l, r, 4, 5);
    SKARROW_BF_ROUNDS(l, r, 6, 7);
    SKARROW_BF_ROUNDS(l, r, 8, 9);
    SKARROW_BF_ROUNDS(l, r, 10, 11);
    SKARROW_BF_ROUNDS(l, r, 12, 13);
    SKARROW_BF_ROUNDS(l, r, 14, 15);
    left = r ^ p[17];
    right = l ^ p[16];
}

void Blowfish::Decipher(std::uint32_t& left, std::uint32_t& right) const {
    const std::uint32_t* s0 = sBox_[0].data();
    const std::uint32_t* s1 = sBox_[1].data();
    const std::uint32_t* s2 = sBox_[2].data();
    const std::uint32_t* s3 = sBox_[3].data();
    const std::uint32_t* p = pArray_.data();
    std::uint32_t l = left;
    std::uint32_t r = right;
    SKARROW_BF_ROUNDS(l, r, 17, 16);
    SKARROW_BF_ROUNDS(l, r, 15, 14);
    SKARROW_BF_ROUNDS(l, r, 13, 12);
    SKARROW_BF_ROUNDS(l, r, 11, 10);
    SKARROW_BF_ROUNDS(l, r, 9, 8);
    SKARROW_BF_ROUNDS(l, r, 7, 6);
    SKARROW_BF_ROUNDS(l, r, 5, 4);
    SKARROW_BF_ROUNDS(l, r, 3, 2);
    left = r ^ p[0];
    right = l ^ p[1];
}

#undef SKARROW_BF_ROUNDS
#undef SKARROW_BF_F

void Blowfish::EncipherBytes(std::uint8_t* data, std::size_t size) const {
    for (std::size_t i = 0; i + kBlockSize <= size; i += kBlockSize) {
        std::uint32_t l = LoadBig(data + i);
        std::uint32_t r = LoadBig(data + i + 4);
        Encipher(l, r);
        StoreBig(data + i, l);
        StoreBig(data + i + 4, r);
    }
}

void Blowfish::DecipherBytes(std::uint8_t* data, std::size_t size) const {
    for (std::size_t i = 0; i + kBlockSize <= size; i += kBlockSize) {
        std::uint32_t l = LoadBig(data + i);
        std::uint32_t r = LoadBig(data + i + 4);
        Decipher(l, r);
        StoreBig(data + i, l);
        StoreBig(data + i + 4, r);
    }
}

int Blowfish::SetKey(const std::string& key) {
    if (key.empty()) return kStatusEmptyKey;
    block_.fill(0);
    sBox_ = blowfish::kInitialS;
    pArray_ = blowfish::kInitialP;

    // The key bytes are taken cyclically, first byte most significant, so any
    // length from one byte on works and bytes after the 72nd are never read.
    std::size_t next = 0;
    for (auto& word : pArray_) {
        std::uint32_t keyWord = 0;
        for (int k = 0; k < 4; ++k) {
            keyWord = (keyWord << 8) | static_cast<std::uint8_t>(key[next]);
            next = (next + 1) % key.size();
        }
        word ^= keyWord;
    }

    std::uint32_t l = 0;
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < pArray_.size(); i += 2) {
        Encipher(l, r);
        pArray_[i] = l;
        pArray_[i + 1] = r;
    }
    for (auto& box : sBox_) {
        for (std::size_t i = 0; i < box.size(); i += 2) {
            Encipher(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
    keyReady_ = true;
    return kStatusDone;
}

int Blowfish::EncryptBlock() {
    if (const int status = ReadyStatus(); status != kStatusDone) return status;
    EncipherBytes(block_.data(), block_.size());
    return kStatusDone;
}

int Blowfish::DecryptBlock() {
    if (const int status = ReadyStatus(); status != kStatusDone) return status;
    DecipherBytes(block_.data(), block_.size());
    return kStatusDone;
}

int Blowfish::EncryptText(const std::string& plain, std::string& out) {
    if (const int status = ReadyStatus(); status != kStatusDone) return status;
    if (plain.empty()) {
        out.clear();
        return kStatusDone;
    }
    const std::size_t fill = kBlockSize - plain.size() % kBlockSize;
    std::string bytes;
    bytes.reserve(plain.size() + fill);
    bytes.append(plain);
    bytes.append(fill, static_cast<char>(fill));
    EncipherBytes(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    out = stringMode_ == StringMode::smEncode ? EncodeText(bytes) : std::move(bytes);
    return kStatusDone;
}

int Blowfish::DecryptText(const std::string& text, std::string& out) {
    if (const int status = ReadyStatus(); status != kStatusDone) return status;
    std::string bytes = stringMode_ == StringMode::smEncode ? DecodeText(text) : text;
    // A partial last block (a text cut short or damaged) cannot be deciphered;
    // it is dropped, and the fill is looked for in the last whole block.
    bytes.resize(bytes.size() - bytes.size() % kBlockSize);
    if (bytes.empty()) {
        out.clear();
        return kStatusDone;
    }
    DecipherBytes(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    const auto last = static_cast<std::uint8_t>(bytes.back());
    const std::size_t drop = (last >= 1 && last <= kBlockSize) ? last : 1;
    bytes.resize(bytes.size() - drop);
    out = std::move(bytes);
    return kStatusDone;
}

int Blowfish::EncryptFileData(const std::string& inPath, const std::string& outPath) {
    if (const int status = ReadyStatus(); status != kStatusDone) return status;
    if (!UsablePath(inPath) || !UsablePath(outPath)) return kStatusFileError;
    File in = OpenInput(inPath, outPath);
    if (!in) return kStatusFileError;
    File out = OpenOutput(outPath);
    if (!out) return kStatusFileError;

    bool atEnd = false;
    while (!atEnd) {
        std::size_t n = 0;
        if (!ReadChunk(in.get(), data_.data(), n, atEnd)) return kStatusFileError;
        if (atEnd) {
            const std::size_t fill = kBlockSize - n % kBlockSize;
            std::memset(data_.data() + n, static_cast<int>(fill), fill);
            n += fill;
        }
        EncipherBytes(data_.data(), n);
        if (std::fwrite(data_.data(), 1, n, out.get()) != n) return kStatusShortWrite;
    }
    if (std::fclose(out.release()) != 0) return kStatusFileError;
    return kStatusDone;
}

int Blowfish::DecryptFileData(const std::string& inPath, const std::string& outPath) {
    if (const int status = ReadyStatus(); status != kStatusDone) return status;
    if (!UsablePath(inPath) || !UsablePath(outPath)) return kStatusFileError;
    File in = OpenInput(inPath, outPath);
    if (!in) return kStatusFileError;
    // A regular file shows the most common damage by its size alone, before
    // the output is created.
    if (const auto size = RegularFileSize(inPath);
        size && (*size == 0 || *size % kBlockSize != 0)) {
        return kStatusDamagedInput;
    }
    File out = OpenOutput(outPath);
    if (!out) return kStatusFileError;

    // Damage found only on the way (a pipe, or a fill value larger than the
    // last chunk) empties the output: a plain file without its end must not
    // pass for the whole one.
    const auto refuse = [&]() {
        out.reset();
        File(std::fopen(outPath.c_str(), "wb"));
        return kStatusDamagedInput;
    };

    bool atEnd = false;
    while (!atEnd) {
        std::size_t n = 0;
        if (!ReadChunk(in.get(), data_.data(), n, atEnd)) return kStatusFileError;
        if (n == 0 || n % kBlockSize != 0) return refuse();
        DecipherBytes(data_.data(), n);
        if (atEnd) {
            const std::size_t fill = data_[n - 1];
            if (fill > n) return refuse();
            n -= fill;
        }
        if (std::fwrite(data_.data(), 1, n, out.get()) != n) return kStatusShortWrite;
    }
    if (std::fclose(out.release()) != 0) return kStatusFileError;
    return kStatusDone;
}

std::string Blowfish::EncodeText(const std::string& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t whole = bytes.size() - bytes.size() % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        text.push_back(kAlphabet[p[i] >> 2]);
        text.push_back(kAlphabet[((p[i] & 0x03) << 4) | (p[i + 1] >> 4)]);
        text.push_back(kAlphabet[((p[i + 1] & 0x0F) << 2) | (p[i + 2] >> 6)]);
        text.push_back(kAlphabet[p[i + 2] & 0x3F]);
    }
    const std::size_t rest = bytes.size() - whole;
    if (rest == 1) {
        text.push_back(kAlphabet[p[whole] >> 2]);
        text.push_back(kAlphabet[(p[whole] & 0x03) << 4]);
    } else if (rest == 2) {
        text.push_back(kAlphabet[p[whole] >> 2]);
        text.push_back(kAlphabet[((p[whole] & 0x03) << 4) | (p[whole + 1] >> 4)]);
        text.push_back(kAlphabet[(p[whole + 1] & 0x0F) << 2]);
    }
    return text;
}

std::string Blowfish::DecodeText(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    const auto v = [&](std::size_t i) {
        return kDecode.value[static_cast<unsigned char>(text[i])];
    };
    const auto put = [&](unsigned value) { bytes.push_back(static_cast<char>(value & 0xFF)); };
    const std::size_t whole = text.size() - text.size() % 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        put((v(i) << 2) | (v(i + 1) >> 4));
        put((v(i + 1) << 4) | (v(i + 2) >> 2));
        put((v(i + 2) << 6) | v(i + 3));
    }
    const std::size_t rest = text.size() - whole;
    if (rest >= 2) put((v(whole) << 2) | (v(whole + 1) >> 4));
    if (rest == 3) put((v(whole + 1) << 4) | (v(whole + 2) >> 2));
    return bytes;
}

}  // namespace skarrow
