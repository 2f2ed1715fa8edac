// The four exports called through their C signatures from libregister.so.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "RegisterExports.h"
#include "TempDir.h"
#include "TestBytes.h"

namespace skarrow {
namespace {

using Counted = std::array<unsigned char, 256>;

// Nothing is cut here, so callers keep text to 255 bytes; the length byte is the size as it
// stands.
Counted MakeCounted(const std::string& text) {
    Counted c{};
    c[0] = static_cast<unsigned char>(text.size());
    std::memcpy(c.data() + 1, text.data(), text.size());
    return c;
}

std::string Text(const Counted& c) {
    return std::string(reinterpret_cast<const char*>(c.data() + 1), c[0]);
}

using StringExport = void(REGISTER_CALL*)(unsigned char*, const unsigned char*,
                                          const unsigned char*);
using FileExport = void(REGISTER_CALL*)(unsigned char*, const unsigned char*, const unsigned char*,
                                        const unsigned char*);

// The result is filled with 0xAA first, so an export that left it alone would read back as 170
// bytes of 0xAA instead of passing for an empty result.
std::string Call(StringExport fn, const std::string& text, const std::string& key) {
    const Counted in = MakeCounted(text);
    const Counted k = MakeCounted(key);
    Counted result;
    result.fill(0xAA);
    fn(result.data(), in.data(), k.data());
    return Text(result);
}

// Keys run from 1 to 255 bytes and plains from 0 to 183 bytes, the range whose encoded text fits
// in 255 characters, so each plain must come back whole.
TEST(Exports, StringsRoundTripAndStayInTheAlphabet) {
    std::mt19937 rng(99);
    for (int i = 0; i < 100; ++i) {
        const std::string key = test::RandomBytes(rng, 1 + rng() % 255);
        const std::string plain = test::RandomBytes(rng, rng() % 184);
        SCOPED_TRACE(test::ToHex(plain));
        const std::string text = Call(&EncryptString, plain, key);
        EXPECT_EQ(text.find_first_not_of(
                      "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                  std::string::npos);
        EXPECT_EQ(Call(&DecryptString, text, key), plain);
    }
}

// With an empty key the engine stays without a key and produces nothing, so both exports write a
// length of 0.
TEST(Exports, EmptyKeyGivesEmptyResultBothWays) {
    EXPECT_EQ(Call(&EncryptString, "password", ""), "");
    EXPECT_EQ(Call(&DecryptString, "MK7XMK7XMK7", ""), "");
}

// RunText copies every input before it writes, so the result buffer may be the plain, the encoded
// text or the key. Each of these forms must give the same text as separate buffers.
TEST(Exports, ResultMayBeAnInput) {
    Counted buffer = MakeCounted("password");
    const Counted key = MakeCounted("00A1B2C3");
    EncryptString(buffer.data(), buffer.data(), key.data());
    const std::string text = Text(buffer);
    EXPECT_EQ(text, Call(&EncryptString, "password", "00A1B2C3"));
    DecryptString(buffer.data(), buffer.data(), key.data());
    EXPECT_EQ(Text(buffer), "password");

    Counted keyAndResult = MakeCounted("00A1B2C3");
    const Counted plain = MakeCounted("password");
    EncryptString(keyAndResult.data(), plain.data(), keyAndResult.data());
    EXPECT_EQ(Text(keyAndResult), text);
}

// A plain of n bytes is filled to 8*(n/8+1) bytes and written as 4 characters per 3 bytes, with a
// partial group of 1 or 2 bytes taking 2 or 3 characters. So 7 gives 8 bytes and 11 characters,
// and 24 gives 32 bytes and 43 characters. From 184 the 192 bytes need 256 characters and are cut
// to 255. Those decode to 191 bytes; dropping the partial block leaves a plain byte in the last
// position to be read as the fill.
TEST(Exports, LengthsOfStoredTexts) {
    struct Case {
        std::size_t plain;
        std::size_t text;
        bool decipheresBack;
    };
    const Case cases[] = {{0, 0, true},      {1, 11, true},    {7, 11, true},    {8, 22, true},
                          {15, 22, true},    {16, 32, true},   {23, 32, true},   {24, 43, true},
                          {31, 43, true},    {176, 246, true}, {183, 246, true}, {184, 255, false},
                          {200, 255, false}, {255, 255, false}};
    std::mt19937 rng(183);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const std::string plain = test::RandomBytes(rng, c.plain);
        const std::string text = Call(&EncryptString, plain, "00A1B2C3");
        EXPECT_EQ(text.size(), c.text);
        EXPECT_EQ(Call(&DecryptString, text, "00A1B2C3") == plain, c.decipheresBack);
    }
}

// Bytes outside the alphabet, zero bytes and odd lengths go through both exports. Only the 4-byte
// input is short enough, at 183 bytes or less, to be required to come back whole.
TEST(Exports, HostileTextsNeverCrash) {
    const std::string inputs[] = {std::string(255, '\xff'), std::string(255, '\0'),
                                  std::string(255, '~'), std::string("\0a\0b", 4)};
    for (const auto& input : inputs) {
        for (const auto& key : {std::string(1, '\0'), std::string(255, '\xff'), std::string("k")}) {
            EXPECT_LE(Call(&DecryptString, input, key).size(), 255u);
            const std::string text = Call(&EncryptString, input, key);
            const std::string back = Call(&DecryptString, text, key);
            if (input.size() <= 183) {
                EXPECT_EQ(back, input);
            }
        }
    }
}

// A fixture built on TempDirTest, whose PathOf, Write and Read the file tests use.
class ExportFiles : public test::TempDirTest {
protected:
    // Calls a file export and checks that it left its result buffer alone.
    void CallFile(FileExport fn, const std::string& in, const std::string& out,
                  const std::string& key) {
        const Counted inPath = MakeCounted(in);
        const Counted outPath = MakeCounted(out);
        const Counted k = MakeCounted(key);
        Counted result;
        // A pattern of i*7, wrapping past 255, makes any write to the buffer show up in the
        // comparison.
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = static_cast<unsigned char>(i * 7);
        const Counted before = result;
        fn(result.data(), inPath.data(), outPath.data(), k.data());
        EXPECT_EQ(result, before);
    }
};

// The sizes are none, exactly one 4096-byte chunk, and two chunks plus 3 bytes. The enciphered
// file always carries a fill, so 0, 4096 and 8195 give 8, 4104 and 8200 bytes.
TEST_F(ExportFiles, RoundTripLeavesResultUnchanged) {
    std::mt19937 rng(5);
    for (const std::size_t size : {0u, 4096u, 8195u}) {
        SCOPED_TRACE(size);
        const std::string plain = test::RandomBytes(rng, size);
        Write(PathOf("plain"), plain);
        CallFile(&EncryptFile, PathOf("plain"), PathOf("enc"), "00A1B2C3");
        EXPECT_EQ(Read(PathOf("enc")).size(), 8 * (size / 8 + 1));
        CallFile(&DecryptFile, PathOf("enc"), PathOf("back"), "00A1B2C3");
        EXPECT_EQ(Read(PathOf("back")), plain);
    }
}

// Each call must fail before writing "out": an empty key, a missing input, a path holding a zero
// byte, and a 3-byte input. The 3-byte input is not a multiple of 8, so it counts as damaged
// before the output is opened.
TEST_F(ExportFiles, RefusalsTouchNothing) {
    Write(PathOf("plain"), "abc");
    Write(PathOf("out"), "old");
    CallFile(&EncryptFile, PathOf("plain"), PathOf("out"), "");  // empty key
    CallFile(&EncryptFile, PathOf("missing"), PathOf("out"), "k");
    // A zero byte inside a path must not cut it short to another file's name.
    CallFile(&EncryptFile, PathOf("plain") + std::string(1, '\0') + "x", PathOf("out"), "k");
    CallFile(&EncryptFile, PathOf("plain"), PathOf("out") + std::string(1, '\0') + "x", "k");
    CallFile(&DecryptFile, PathOf("plain"), PathOf("out"), "k");  // 3 bytes: damaged
    EXPECT_EQ(Read(PathOf("out")), "old");
}

}  // namespace
}  // namespace skarrow
