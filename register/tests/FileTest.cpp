// Whole files through the engine: chunking, the fill at the very end, and
// refusals that must leave the output as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Blowfish.h"
#include "TempDir.h"
#include "TestBytes.h"

namespace skarrow {
namespace {

// Fixture for the whole-file tests. Every test runs in its own temporary folder from TempDirTest,
// and Keyed hands out an engine that already holds the same fixed key.
class FileCipher : public test::TempDirTest {
protected:
    // EXPECT_EQ is used rather than ASSERT_EQ because gtest's ASSERT macros can only sit in
    // functions that return void. A failed SetKey is recorded, and the engine is still returned.
    Blowfish Keyed() {
        Blowfish engine;
        EXPECT_EQ(engine.SetKey("00A1B2C3"), kStatusDone);
        return engine;
    }
};

// Sizes sit on both sides of the 8-byte block and of 4,096-byte multiples. The enciphered size is
// always the next multiple of 8 above the plain size: 0 gives 8, 8 gives 16 and 4097 gives 4104,
// so the fill is 1 to 8 bytes.
TEST_F(FileCipher, SizesRoundTripByteForByte) {
    // A fixed seed makes the random contents, and any failure, repeat from run to run.
    std::mt19937 rng(4096);
    for (const std::size_t size : {0u, 1u, 7u, 8u, 4095u, 4096u, 4097u, 8192u, 8195u, 12289u}) {
        SCOPED_TRACE(size);
        const std::string plain = test::RandomBytes(rng, size);
        Write(PathOf("plain"), plain);
        // A newly keyed engine for each size means one round cannot lean on what the previous
        // round left in the engine.
        Blowfish engine = Keyed();
        ASSERT_EQ(engine.EncryptFileData(PathOf("plain"), PathOf("enciphered")), kStatusDone);
        const std::string enciphered = Read(PathOf("enciphered"));
        EXPECT_EQ(enciphered.size(), 8 * (size / 8 + 1));
        ASSERT_EQ(engine.DecryptFileData(PathOf("enciphered"), PathOf("back")), kStatusDone);
        EXPECT_EQ(Read(PathOf("back")), plain);
    }
}

// Under smNormal, EncryptText gives raw enciphered bytes. Those can be compared with the file
// output directly.
TEST_F(FileCipher, FileMatchesTheTextCipherOfTheSameBytes) {
    // The last chunk of a 4,096-byte file is the full chunk and gets a whole
    // fill block; the enciphered bytes equal those of the text operation.
    std::mt19937 rng(1);
    for (const std::size_t size : {0u, 4096u, 5000u}) {
        SCOPED_TRACE(size);
        const std::string plain = test::RandomBytes(rng, size);
        Write(PathOf("plain"), plain);
        Blowfish engine = Keyed();
        engine.SetStringMode(StringMode::smNormal);
        ASSERT_EQ(engine.EncryptFileData(PathOf("plain"), PathOf("enciphered")), kStatusDone);
        std::string expected;
        // EncryptText turns empty text into an empty result, yet an empty file still gets one fill
        // block. The expected bytes are therefore built by hand: eight bytes of value 8,
        // enciphered as one block.
        if (size == 0) {
            std::memset(engine.Block().data(), 8, 8);
            ASSERT_EQ(engine.EncryptBlock(), kStatusDone);
            expected.assign(engine.Block().begin(), engine.Block().end());
        } else {
            ASSERT_EQ(engine.EncryptText(plain, expected), kStatusDone);
        }
        EXPECT_EQ(Read(PathOf("enciphered")), expected);
    }
}

// An existing, longer output is cut down. Three plain bytes give 8 enciphered bytes, and none of
// the 10,000 'z' bytes remain after them.
TEST_F(FileCipher, OutputIsEmptiedWhenItExists) {
    Write(PathOf("plain"), "abc");
    Write(PathOf("out"), std::string(10000, 'z'));
    Blowfish engine = Keyed();
    ASSERT_EQ(engine.EncryptFileData(PathOf("plain"), PathOf("out")), kStatusDone);
    EXPECT_EQ(Read(PathOf("out")).size(), 8u);
}

// An engine that never got SetKey refuses both ways with kStatusNoKey and does not open the
// output.
TEST_F(FileCipher, NoKeyTouchesNoFile) {
    Write(PathOf("plain"), "abc");
    Write(PathOf("out"), "old");
    Blowfish engine;
    EXPECT_EQ(engine.EncryptFileData(PathOf("plain"), PathOf("out")), kStatusNoKey);
    EXPECT_EQ(engine.DecryptFileData(PathOf("plain"), PathOf("out")), kStatusNoKey);
    EXPECT_EQ(Read(PathOf("out")), "old");
}

TEST_F(FileCipher, UnusableInputLeavesTheOutputUntouched) {
    Write(PathOf("plain"), "abc");
    Write(PathOf("out"), "old");
    // The length-taking constructor keeps the embedded NUL. A plain literal would end the string
    // before it.
    const std::string zeroInside = PathOf("plain") + std::string("\0x", 2);
    // The inputs are a missing file, a folder, a path with a NUL inside, an empty path, and the
    // output file itself. Each must be refused with kStatusFileError, with "old" still in the
    // output.
    const std::string inputs[] = {PathOf("missing"), dir_.string(), zeroInside, "", PathOf("out")};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        Blowfish engine = Keyed();
        EXPECT_EQ(engine.EncryptFileData(input, PathOf("out")), kStatusFileError);
        EXPECT_EQ(engine.DecryptFileData(input, PathOf("out")), kStatusFileError);
        EXPECT_EQ(Read(PathOf("out")), "old");
    }
}

TEST_F(FileCipher, UnusableOutputWritesNothing) {
    Write(PathOf("plain"), "abc");
    const std::string zeroInside = PathOf("out") + std::string("\0x", 2);
    // If the NUL-cut path were used, it would name PathOf("out"). The check after the loop shows
    // that no case created that file.
    for (const auto& output : {PathOf("no/such/folder/out"), zeroInside, std::string()}) {
        SCOPED_TRACE(output);
        Blowfish engine = Keyed();
        EXPECT_EQ(engine.EncryptFileData(PathOf("plain"), output), kStatusFileError);
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("out")));
}

TEST_F(FileCipher, WriteThatStoresLessStopsWithShortWrite) {
    // /dev/full opens for writing, but every write to it fails for lack of space. On systems
    // without it, the test is skipped.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    Write(PathOf("plain"), std::string(10000, 'a'));
    Blowfish engine = Keyed();
    EXPECT_EQ(engine.EncryptFileData(PathOf("plain"), "/dev/full"), kStatusShortWrite);
}

TEST_F(FileCipher, DamagedLengthIsRefusedBeforeTheOutputIsTouched) {
    // None of these lengths is a positive multiple of 8, including 0 and 4,100. Each is refused as
    // damaged before the output is opened, so "old" stays.
    for (const std::size_t size : {0u, 1u, 7u, 12u, 4097u, 4100u}) {
        SCOPED_TRACE(size);
        Write(PathOf("enciphered"), std::string(size, 'q'));
        Write(PathOf("out"), "old");
        Blowfish engine = Keyed();
        EXPECT_EQ(engine.DecryptFileData(PathOf("enciphered"), PathOf("out")), kStatusDamagedInput);
        EXPECT_EQ(Read(PathOf("out")), "old");
    }
}

// One or more chunks whose very last deciphered byte is `last`.
std::string WithLastByte(Blowfish& engine, std::size_t size, unsigned char last) {
    // The size must be a nonzero multiple of 8. Each 8-byte block is enciphered in place, so
    // DecryptFileData gives this plain string back, and its last byte is read as the fill value.
    std::string plain(size, 'p');
    plain.back() = static_cast<char>(last);
    for (std::size_t i = 0; i < size; i += 8) {
        std::memcpy(engine.Block().data(), plain.data() + i, 8);
        EXPECT_EQ(engine.EncryptBlock(), kStatusDone);
        std::memcpy(plain.data() + i, engine.Block().data(), 8);
    }
    return plain;
}

TEST_F(FileCipher, FillValueIsTakenAsItIsWithinTheLastChunk) {
    struct Case {
        std::size_t size;
        unsigned char last;
        std::size_t kept;
    };
    // The last chunk of 4,104 bytes is the 8 after the first full chunk.
    const Case cases[] = {{8, 0, 8}, {16, 12, 4}, {16, 16, 0}, {4096, 255, 3841}, {4104, 8, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Blowfish engine = Keyed();
        Write(PathOf("enciphered"), WithLastByte(engine, c.size, c.last));
        ASSERT_EQ(engine.DecryptFileData(PathOf("enciphered"), PathOf("out")), kStatusDone);
        EXPECT_EQ(Read(PathOf("out")).size(), c.kept);
    }
}

TEST_F(FileCipher, FillValueBeyondTheLastChunkEmptiesTheOutput) {
    // 4,104 bytes: the last chunk holds 8 bytes, so a fill of 9 cannot be.
    for (const std::size_t size : {8u, 4104u}) {
        SCOPED_TRACE(size);
        Blowfish engine = Keyed();
        Write(PathOf("enciphered"), WithLastByte(engine, size, 9));
        Write(PathOf("out"), "old");
        // Unlike the length check, this refusal comes after writing has begun. The output ends up
        // empty, not "old", even when a full first chunk comes before the bad one.
        EXPECT_EQ(engine.DecryptFileData(PathOf("enciphered"), PathOf("out")), kStatusDamagedInput);
        EXPECT_EQ(Read(PathOf("out")), "");
    }
}

}  // namespace
}  // namespace skarrow
