// The block cipher and key schedule against the published test vectors, and
// the key rules and status codes of the engine.

#include <gtest/gtest.h>

#include <algorithm>

#include "Blowfish.h"
#include "TestBytes.h"

namespace skarrow {
namespace {

using test::FromHex;
using test::ToHex;

// One published case: the key, one 8-byte plain block and its enciphered block, all as hex text.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Eric Young's ECB set (keys of 8 bytes) followed by the variable key length
// set (keys of 1 to 24 bytes), as published with the cipher.
constexpr Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    {"0131d9619dc1376e", "5cd54ca83def57da", "b1b8cc0b250f09a0"},
    {"07a1133e4a0b2686", "0248d43806f67172", "1730e5778bea1da4"},
    {"3849674c2602319e", "51454b582ddf440a", "a25e7856cf2651eb"},
    {"04b915ba43feb5b6", "42fd443059577fa2", "353882b109ce8f1a"},
    {"0113b970fd34f2ce", "059b5e0851cf143a", "48f4d0884c379918"},
    {"0170f175468fb5e6", "0756d8e0774761d2", "432193b78951fc98"},
    {"43297fad38e373fe", "762514b829bf486a", "13f04154d69d1ae5"},
    {"07a7137045da2a16", "3bdd119049372802", "2eedda93ffd39c79"},
    {"04689104c2fd3b2f", "26955f6835af609a", "d887e0393c2da6e3"},
    {"37d06bb516cb7546", "164d5e404f275232", "5f99d04f5b163969"},
    {"1f08260d1ac2465e", "6b056e18759f5cca", "4a057a3b24d3977b"},
    {"584023641aba6176", "004bd6ef09176062", "452031c1e4fada8e"},
    {"025816164629b007", "480d39006ee762f2", "7555ae39f59b87bd"},
    {"49793ebc79b3258f", "437540c8698f3cfa", "53c55f9cb49fc019"},
    {"4fb05e1515ab73a7", "072d43a077075292", "7a8e7bfa937e89a3"},
    {"49e95d6d4ca229bf", "02fe55778117f12a", "cf9c5d7a4986adb5"},
    {"018310dc409b26d6", "1d9d5c5018f728c2", "d1abb290658bc778"},
    {"1c587f1c13924fef", "305532286d6f295a", "55cb3774d13ef201"},
    {"0101010101010101", "0123456789abcdef", "fa34ec4847b268b2"},
    {"1f1f1f1f0e0e0e0e", "0123456789abcdef", "a790795108ea3cae"},
    {"e0fee0fef1fef1fe", "0123456789abcdef", "c39e072d9fac631d"},
    {"0000000000000000", "ffffffffffffffff", "014933e0cdaff6e4"},
    {"ffffffffffffffff", "0000000000000000", "f21e9a77b71c49bc"},
    {"0123456789abcdef", "0000000000000000", "245946885754369a"},
    {"fedcba9876543210", "ffffffffffffffff", "6b5c5a9c5d9e0a5a"},
    {"f0", "fedcba9876543210", "f9ad597c49db005e"},
    {"f0e1", "fedcba9876543210", "e91d21c1d961a6d6"},
    {"f0e1d2", "fedcba9876543210", "e9c2b70a1bc65cf3"},
    {"f0e1d2c3", "fedcba9876543210", "be1e639408640f05"},
    {"f0e1d2c3b4", "fedcba9876543210", "b39e44481bdb1e6e"},
    {"f0e1d2c3b4a5", "fedcba9876543210", "9457aa83b1928c0d"},
    {"f0e1d2c3b4a596", "fedcba9876543210", "8bb77032f960629d"},
    {"f0e1d2c3b4a59687", "fedcba9876543210", "e87a244e2cc85e82"},
    {"f0e1d2c3b4a5968778", "fedcba9876543210", "15750e7a4f4ec577"},
    {"f0e1d2c3b4a596877869", "fedcba9876543210", "122ba70b3ab64ae0"},
    {"f0e1d2c3b4a5968778695a", "fedcba9876543210", "3a833c9affc537f6"},
    {"f0e1d2c3b4a5968778695a4b", "fedcba9876543210", "9409da87a90f6bf2"},
    {"f0e1d2c3b4a5968778695a4b3c", "fedcba9876543210", "884f80625060b8b4"},
    {"f0e1d2c3b4a5968778695a4b3c2d", "fedcba9876543210", "1f85031c19e11968"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e", "fedcba9876543210", "79d9373a714ca34f"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f", "fedcba9876543210", "93142887ee3be15c"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f00", "fedcba9876543210", "03429e838ce2d14b"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011", "fedcba9876543210", "a4299e27469ff67b"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f001122", "fedcba9876543210", "afd5aed1c1bc96a8"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f00112233", "fedcba9876543210", "10851c0e3858da9f"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344", "fedcba9876543210", "e6f51ed79b9db21f"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f001122334455", "fedcba9876543210", "64a6e14afd36b46f"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f00112233445566", "fedcba9876543210", "80c7d7d45a5479ad"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
};

// Overwrites the working block with bytes, which must be 8 long because the copy has no bound. It
// then runs one block in the chosen direction and returns the block as it stands; the status is
// checked, but the block is returned either way.
std::string RunBlock(Blowfish& engine, const std::string& bytes, bool encipher) {
    std::copy(bytes.begin(), bytes.end(), engine.Block().begin());
    EXPECT_EQ(encipher ? engine.EncryptBlock() : engine.DecryptBlock(), kStatusDone);
    return std::string(engine.Block().begin(), engine.Block().end());
}

// A fresh engine per vector keeps one key's schedule out of the next. Each vector is checked
// forward and then backward on the same engine, so deciphering must undo exactly what enciphering
// did. The 1- to 24-byte keys exercise how short and long keys are cycled.
TEST(BlowfishBlock, PublishedVectorsBothWays) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
        Blowfish engine;
        ASSERT_EQ(engine.SetKey(FromHex(v.key)), kStatusDone);
        EXPECT_EQ(ToHex(RunBlock(engine, FromHex(v.plain), true)), v.cipher);
        EXPECT_EQ(ToHex(RunBlock(engine, FromHex(v.cipher), false)), v.plain);
    }
}

// Raw enciphered bytes of one text, so two keys can be compared.
std::string Encipher(const std::string& key, const std::string& plain) {
    // smNormal hands back raw bytes, so two keys are compared on the ciphertext itself rather than
    // on its encoding; the output also carries the enciphered fill.
    Blowfish engine;
    engine.SetStringMode(StringMode::smNormal);
    EXPECT_EQ(engine.SetKey(key), kStatusDone);
    std::string out;
    EXPECT_EQ(engine.EncryptText(plain, out), kStatusDone);
    return out;
}

// With kMaxKeyBytes at 72, only key bytes 0..71 are used. So the 100-byte key and its first 72
// bytes must agree, flipping byte 80 must change nothing, and flipping byte 71, the last one used,
// must change the result. The plain is 35 bytes, so with a fill of 5 it spans five blocks.
TEST(BlowfishKey, BytesAfterThe72ndHaveNoEffect) {
    std::mt19937 rng(72);
    const std::string key = test::RandomBytes(rng, 100);
    const std::string plain = "a text of some length, three blocks";
    const std::string first72 = key.substr(0, 72);
    EXPECT_EQ(Encipher(key, plain), Encipher(first72, plain));

    std::string changedAfter = key;
    changedAfter[80] = static_cast<char>(changedAfter[80] ^ 1);
    EXPECT_EQ(Encipher(changedAfter, plain), Encipher(key, plain));

    std::string changedWithin = key;
    changedWithin[71] = static_cast<char>(changedWithin[71] ^ 1);
    EXPECT_NE(Encipher(changedWithin, plain), Encipher(key, plain));
}

// A short key is read round and round: "k" acts like 72 copies of itself, and "abc" like 24
// copies, since the loop stops at exactly 72 bytes. The last check shows that a one-letter change
// still matters.
TEST(BlowfishKey, ShortKeysAreRepeatedCyclically) {
    const std::string plain = "password";
    EXPECT_EQ(Encipher("k", plain), Encipher(std::string(72, 'k'), plain));
    std::string abc;
    while (abc.size() < 72) abc += "abc";
    EXPECT_EQ(Encipher("abc", plain), Encipher(abc, plain));
    EXPECT_NE(Encipher("abc", plain), Encipher("abd", plain));
}

// The key's length comes from the string, not from a terminating zero: "a\0b" is three bytes and
// differs from "a", and a single zero byte is a real key that differs from a single byte of 1.
TEST(BlowfishKey, ZeroBytesInTheKeyCount) {
    const std::string plain = "password";
    EXPECT_NE(Encipher(std::string("a\0b", 3), plain), Encipher("a", plain));
    EXPECT_NE(Encipher(std::string("\0", 1), plain), Encipher(std::string("\1", 1), plain));
}

// An empty key returns kStatusEmptyKey and leaves the engine as it was. A fresh engine stays
// without a key, and a keyed one still enciphers "secret" to the same text as before.
TEST(BlowfishKey, EmptyKeyIsRefusedAndChangesNothing) {
    Blowfish fresh;
    EXPECT_EQ(fresh.SetKey(""), kStatusEmptyKey);
    EXPECT_FALSE(fresh.KeyReady());

    Blowfish keyed;
    ASSERT_EQ(keyed.SetKey("volume"), kStatusDone);
    std::string before;
    ASSERT_EQ(keyed.EncryptText("secret", before), kStatusDone);
    EXPECT_EQ(keyed.SetKey(""), kStatusEmptyKey);
    EXPECT_TRUE(keyed.KeyReady());
    std::string after;
    ASSERT_EQ(keyed.EncryptText("secret", after), kStatusDone);
    EXPECT_EQ(after, before);
}

// Without a key every operation returns kStatusNoKey before doing anything. The text output keeps
// its old content, and the block keeps the 7s it was filled with.
TEST(BlowfishStatus, OperationsWithoutKeyRefuseAndLeaveOutputUntouched) {
    Blowfish engine;
    std::string out = "untouched";
    EXPECT_EQ(engine.EncryptText("plain", out), kStatusNoKey);
    EXPECT_EQ(engine.DecryptText("MK7X", out), kStatusNoKey);
    EXPECT_EQ(out, "untouched");
    engine.Block().fill(7);
    EXPECT_EQ(engine.EncryptBlock(), kStatusNoKey);
    EXPECT_EQ(engine.DecryptBlock(), kStatusNoKey);
    EXPECT_EQ(engine.Block()[0], 7);
}

// Each chaining mode is refused with kStatusNoInitVector even after a key is set. The file call
// uses paths that do not exist, so getting kStatusNoInitVector rather than kStatusFileError shows
// that the mode is checked before any file is opened.
TEST(BlowfishStatus, ChainingModesNeedAnInitialisationVector) {
    for (const auto mode : {CipherMode::CBC, CipherMode::CFB, CipherMode::OFB}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Blowfish engine;
        ASSERT_EQ(engine.SetKey("volume"), kStatusDone);
        engine.SetCipherMode(mode);
        std::string out = "untouched";
        EXPECT_EQ(engine.EncryptText("plain", out), kStatusNoInitVector);
        EXPECT_EQ(engine.DecryptText("MK7X", out), kStatusNoInitVector);
        EXPECT_EQ(out, "untouched");
        engine.Block().fill(7);
        EXPECT_EQ(engine.EncryptBlock(), kStatusNoInitVector);
        EXPECT_EQ(engine.Block()[7], 7);
        EXPECT_EQ(engine.EncryptFileData("/nonexistent/in", "/nonexistent/out"),
                  kStatusNoInitVector);
    }
}

// A new engine has no key, uses ECB and writes text in the 64-character encoding.
TEST(BlowfishStatus, FreshEngineDefaults) {
    Blowfish engine;
    EXPECT_FALSE(engine.KeyReady());
    EXPECT_EQ(engine.Cipher(), CipherMode::ECB);
    EXPECT_EQ(engine.Strings(), StringMode::smEncode);
}

}  // namespace
}  // namespace skarrow
