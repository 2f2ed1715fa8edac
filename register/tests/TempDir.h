/*
 * Each test gets a fresh folder made by mkdtemp, and TearDown removes it. Helpers build paths
 * inside that folder and write or read whole files as raw bytes. PathOf relies on SetUp having
 * succeeded, because dir_ is empty until then.
 */
#pragma once
// A fresh folder per test under the system's temporary folder, removed after.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace skarrow::test {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skarrow-reg-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer that
        // string::data() gives. On failure the ASSERT ends the test before dir_ is set.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Inside this static helper, a failed ASSERT only returns from Write. The calling test
        // carries on, marked failed.
        ASSERT_TRUE(out.good());
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
};

}  // namespace skarrow::test
