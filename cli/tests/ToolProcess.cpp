/*
 * Runs the skarrow-check binary at SKARROW_CHECK_PATH as a child process with the given arguments
 * and extra environment. It captures stdout and stderr into files and reads them back after the
 * child exits. TempDir makes a unique folder under the system temp directory and removes it, with
 * everything in it, when destroyed; RunTool uses one per run for the output files and the cache.
 * Lines splits the captured text for comparisons.
 */
#include "ToolProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace skarrow::test {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the bytes unchanged; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Example: "a\nb\n" gives {"a", "b"}. getline drops each '\n', and a trailing newline adds no
    // empty line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "skarrow-cli-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ChildResult RunTool(const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env) {
    TempDir dir;
    const fs::path outPath = dir.path() / "out";
    const fs::path errPath = dir.path() / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        FILE* out = std::fopen(outPath.c_str(), "w");
        FILE* err = std::fopen(errPath.c_str(), "w");
        // 127 signals that the child could not set up its output files.
        if (!out || !err) _exit(127);
        ::dup2(fileno(out), 1);
        ::dup2(fileno(err), 2);
        // Each run remembers in a folder of its own unless the test names
        // one: runs do not meet in the user's cache.
        ::setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        std::string tool = SKARROW_CHECK_PATH;
        argv.push_back(tool.data());
        // The copies keep the arguments alive and writable, since execv takes char*.
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        _exit(127);
    }
    ChildResult result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 when the child did not exit normally, for example when a signal killed it.
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

}  // namespace skarrow::test
