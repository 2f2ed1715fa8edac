// Text encoding, fill and the text operations of the engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Blowfish.h"
#include "TestBytes.h"

namespace skarrow {
namespace {

// Three bytes become four characters. A leftover of one byte gives two characters and a leftover
// of two bytes gives three, with no padding added.
TEST(TextEncoding, ExamplesBothWays) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {
        {"", ""}, {"a", "ME"}, {"ab", "MK6"}, {"abc", "MK7X"}, {"abcabc", "MK7XMK7X"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Blowfish::EncodeText(c.bytes), c.text);
        EXPECT_EQ(Blowfish::DecodeText(c.text), c.bytes);
    }
}

TEST(TextEncoding, EveryByteValueRoundTripsAndStaysInTheAlphabet) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (std::size_t cut = 0; cut < 3; ++cut) {  // leftovers of 0, 1 and 2 bytes
        const std::string bytes = all.substr(cut);
        const std::string text = Blowfish::EncodeText(bytes);
        // Every character of the encoded text must come from kAlphabet, whatever the byte values.
        EXPECT_EQ(text.find_first_not_of(kAlphabet), std::string::npos);
        EXPECT_EQ(Blowfish::DecodeText(text), bytes);
    }
}

TEST(TextEncoding, CharacterOutsideTheAlphabetCountsAsPlus) {
    // Each of these characters lies outside the alphabet, and each decodes exactly as '+' does in
    // the same place.
    for (const char outside : {'\0', '=', ' ', '/', '\xff', '\x80'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(outside)));
        const std::string text = std::string("MK") + outside + "X";
        EXPECT_EQ(Blowfish::DecodeText(text), Blowfish::DecodeText("MK+X"));
    }
}

TEST(TextEncoding, LeftOverCharactersGiveWhatTheyCan) {
    // A single leftover character gives no byte. Two characters give one byte and three give two,
    // as "ME" and "MK6" show after a whole group.
    EXPECT_EQ(Blowfish::DecodeText("M"), "");
    EXPECT_EQ(Blowfish::DecodeText("MK7XM"), "abc");
    EXPECT_EQ(Blowfish::DecodeText("MK7XME"), "abca");
    EXPECT_EQ(Blowfish::DecodeText("MK7XMK6"), "abcab");
}

// The engine starts in smEncode mode, so ciphertext travels as alphabet text. EXPECT_EQ is used
// because the helper returns a value.
Blowfish Keyed(const std::string& key, StringMode mode = StringMode::smEncode) {
    Blowfish engine;
    engine.SetStringMode(mode);
    EXPECT_EQ(engine.SetKey(key), kStatusDone);
    return engine;
}

TEST(TextCipher, EmptyTextGivesEmptyResultBothWays) {
    Blowfish engine = Keyed("00A1B2C3");
    // The output starts non-empty to show that both calls clear it rather than append to it.
    std::string out = "something";
    EXPECT_EQ(engine.EncryptText("", out), kStatusDone);
    EXPECT_EQ(out, "");
    out = "something";
    EXPECT_EQ(engine.DecryptText("", out), kStatusDone);
    EXPECT_EQ(out, "");
}

TEST(TextCipher, FillMakesWholeBlocksAndAnExtraOneForMultiplesOfEight) {
    for (std::size_t n = 1; n <= 24; ++n) {
        SCOPED_TRACE(n);
        Blowfish engine = Keyed("00A1B2C3", StringMode::smNormal);
        const std::string plain(n, 'x');
        std::string raw;
        ASSERT_EQ(engine.EncryptText(plain, raw), kStatusDone);
        // For example, 5 bytes give 8, with three fill bytes of value 3. Eight bytes give 16, with
        // a whole block of eight bytes of value 8.
        EXPECT_EQ(raw.size(), 8 * (n / 8 + 1));

        // Deciphering block by block shows the fill bytes themselves.
        const std::size_t fill = 8 - n % 8;
        std::string deciphered;
        for (std::size_t i = 0; i < raw.size(); i += 8) {
            std::memcpy(engine.Block().data(), raw.data() + i, 8);
            ASSERT_EQ(engine.DecryptBlock(), kStatusDone);
            deciphered.append(engine.Block().begin(), engine.Block().end());
        }
        EXPECT_EQ(deciphered, plain + std::string(fill, static_cast<char>(fill)));
    }
}

TEST(TextCipher, RandomTextsUnderRandomKeysRoundTrip) {
    // A fixed seed drives 300 rounds of keys of 1 to 100 bytes and texts of 0 to 600 bytes, tried
    // in both modes. The hex trace lets a failing pair be shown.
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<std::size_t> textLength(0, 600);
    std::uniform_int_distribution<std::size_t> keyLength(1, 100);
    for (int i = 0; i < 300; ++i) {
        const std::string key = test::RandomBytes(rng, keyLength(rng));
        const std::string plain = test::RandomBytes(rng, textLength(rng));
        SCOPED_TRACE(test::ToHex(key) + " / " + test::ToHex(plain));
        for (const auto mode : {StringMode::smEncode, StringMode::smNormal}) {
            Blowfish engine = Keyed(key, mode);
            std::string text;
            std::string back;
            ASSERT_EQ(engine.EncryptText(plain, text), kStatusDone);
            ASSERT_EQ(engine.DecryptText(text, back), kStatusDone);
            EXPECT_EQ(back, plain);
            if (mode == StringMode::smEncode) {
                EXPECT_EQ(text.find_first_not_of(kAlphabet), std::string::npos);
            }
        }
    }
}

// Enciphers one raw block, so its deciphered last byte can be anything.
std::string EncodedBlock(Blowfish& engine, const std::string& plainBlock) {
    std::memcpy(engine.Block().data(), plainBlock.data(), 8);
    EXPECT_EQ(engine.EncryptBlock(), kStatusDone);
    // The raw block is turned into alphabet text, which is the form DecryptText reads in the
    // default smEncode mode.
    return Blowfish::EncodeText(std::string(engine.Block().begin(), engine.Block().end()));
}

TEST(TextCipher, LastByteDecidesHowMuchIsDropped) {
    struct Case {
        unsigned char last;
        std::size_t kept;  // of the 8 deciphered bytes
    };
    // Values 1 to 8 drop that many bytes. Values 0, 9, 200 and 255 are not fill values, so only
    // the last byte is dropped and 7 are kept.
    const Case cases[] = {{1, 7}, {5, 3}, {8, 0}, {0, 7}, {9, 7}, {200, 7}, {255, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.last));
        Blowfish engine = Keyed("00A1B2C3");
        std::string block = "ABCDEFG";
        block.push_back(static_cast<char>(c.last));
        std::string out;
        ASSERT_EQ(engine.DecryptText(EncodedBlock(engine, block), out), kStatusDone);
        EXPECT_EQ(out, block.substr(0, c.kept));
    }
}

TEST(TextCipher, PartialLastBlockIsDroppedBeforeTheFill) {
    Blowfish engine = Keyed("00A1B2C3");
    const std::string plain = "twelve bytes";
    std::string text;
    ASSERT_EQ(engine.EncryptText(plain, text), kStatusDone);
    // 16 bytes make five groups of three (20 characters), plus one leftover byte (2 characters).
    ASSERT_EQ(text.size(), 22u);  // 16 bytes

    // Extra characters after the whole blocks (1 to 7 more bytes) are ignored.
    for (const char* tail : {"MK", "MK7", "MK7XMK7X"}) {
        SCOPED_TRACE(tail);
        std::string out;
        // The appended characters give 22+3, 22+4 and 22+9 characters. Those decode to 18, 19 and
        // 23 bytes: 2, 3 and 7 bytes past the two whole blocks.
        ASSERT_EQ(engine.DecryptText(text + "+" + tail, out), kStatusDone);
        EXPECT_EQ(out, plain);
    }
    // Less than one whole block gives nothing.
    for (std::size_t cut : {1u, 2u, 10u}) {
        std::string out = "x";
        // Cuts of 1, 2 and 10 characters decode to 0, 1 and 7 bytes, all short of one block.
        ASSERT_EQ(engine.DecryptText(text.substr(0, cut), out), kStatusDone);
        EXPECT_EQ(out, "");
    }
}

// The inputs are bytes that no encryption produced. In both modes, deciphering must still succeed,
// give no more bytes than it got, and leave any input that can be encrypted and decrypted back to
// itself.
TEST(TextCipher, HostileInputNeverCrashes) {
    std::mt19937 rng(7);
    const std::string inputs[] = {
        std::string(255, '\xff'), std::string(255, '\0'),      std::string(255, '='),
        std::string(1, '\0'),     test::RandomBytes(rng, 255), test::RandomBytes(rng, 1000),
    };
    for (const auto& input : inputs) {
        for (const auto mode : {StringMode::smEncode, StringMode::smNormal}) {
            Blowfish engine = Keyed(std::string("\0\0\0", 3), mode);
            std::string out;
            EXPECT_EQ(engine.DecryptText(input, out), kStatusDone);
            EXPECT_LE(out.size(), input.size());
            std::string text;
            EXPECT_EQ(engine.EncryptText(input, text), kStatusDone);
            std::string back;
            EXPECT_EQ(engine.DecryptText(text, back), kStatusDone);
            EXPECT_EQ(back, input);
        }
    }
}

}  // namespace
}  // namespace skarrow
