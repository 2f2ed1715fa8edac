#pragma once
// Running skarrow-check as a user does, in a child process, for the tests that
// look at its exit status and its two output streams.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace skarrow::test {

struct ChildResult {
    int exit = -1;
    std::string out;
    std::string err;
};

/// The whole file, bytes as they are; empty when it cannot be read.
std::string Slurp(const std::filesystem::path& path);

/// The text split at LF (no line ends kept).
std::vector<std::string> Lines(const std::string& text);

/// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Runs the tool with args; env entries are set in the child.
ChildResult RunTool(const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env);

}  // namespace skarrow::test
