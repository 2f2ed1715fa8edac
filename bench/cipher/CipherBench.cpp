// Enciphers a 64 MiB file with libregister's EncryptFile and with
// `openssl enc -bf-ecb -nopad` under the same 16-byte key, each in a process of
// its own, and prints the throughputs, their ratio, whether the enciphered
// bytes agree, and the peak memory (max RSS of the child) for 1 MiB and 64 MiB.
//
// Usage: bench_cipher [work folder]   (default: the system's temporary folder)
//        bench_cipher --encrypt <in> <out>   (the child's part; internal)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "RegisterExports.h"

namespace {

// Both tools get these same bytes: EncryptFile as a counted buffer, openssl as hex through -K.
constexpr char kKey[] = "00A1B2C3D4E5F607";  // 16 bytes: openssl's Blowfish key size
constexpr std::size_t kMiB = 1024 * 1024;
// Each measurement is the best of this many child runs.
constexpr int kRounds = 3;

using Counted = std::array<unsigned char, 256>;

// Builds a length-prefixed buffer: byte 0 holds the length and the text follows, with zeros after.
// "ab" gives {2, 'a', 'b', 0, ...}.
Counted MakeCounted(const std::string& text) {
    Counted c{};
    c[0] = static_cast<unsigned char>(text.size());
    std::memcpy(c.data() + 1, text.data(), text.size());
    return c;
}

// Each byte is cast to unsigned char before widening, so a byte of 0x80 or more prints as two
// digits and not as a sign-extended value.
std::string HexOf(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (const char c : bytes) {
        std::snprintf(two, sizeof two, "%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += two;
    }
    return hex;
}

// Writes size random bytes in 1 MiB pieces, so the parent stays small.
void MakeInput(const std::string& path, std::size_t size) {
    // Seeding with the size makes each file's content repeat from run to run.
    std::mt19937_64 rng(size);
    std::vector<std::uint64_t> piece(kMiB / 8);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The last piece is cut to what remains, so a size that is not a whole number of MiB still
    // comes out exact.
    for (std::size_t done = 0; done < size; done += kMiB) {
        for (auto& w : piece) w = rng();
        out.write(reinterpret_cast<const char*>(piece.data()),
                  static_cast<std::streamsize>(std::min(kMiB, size - done)));
    }
}

// ok stays false unless the child is reaped and exits with 0.
struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system time of the child
    long maxRssKiB = 0;
    bool ok = false;
};

// Runs argv in a child process; wall time and the child's peak resident size.
Run RunChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // execvp needs a null-terminated array of writable char pointers; the strings in argv outlive
    // the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // The child silences its standard error and runs the command. If exec fails, _exit(127) leaves
    // at once without flushing stdio buffers copied from the parent.
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    Run run;
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    // wait4 reaps this child and returns its resource usage alone; on Linux ru_maxrss is in KiB.
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    // Wall time runs from before the fork, so it includes process start-up.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKiB = usage.ru_maxrss;
    const auto toSeconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    run.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run Best(const std::vector<std::string>& argv) {
    Run best;
    for (int i = 0; i < kRounds; ++i) {
        const Run run = RunChild(argv);
        if (!run.ok) return run;
        if (!best.ok || run.seconds < best.seconds) {
            const double cpu = best.ok ? std::min(best.cpuSeconds, run.cpuSeconds) : run.cpuSeconds;
            best = run;
            best.cpuSeconds = cpu;
        } else {
            best.cpuSeconds = std::min(best.cpuSeconds, run.cpuSeconds);
        }
    }
    return best;
}

// Whether the first size bytes of both files are equal.
bool SamePrefix(const std::string& a, const std::string& b, std::size_t size) {
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    std::vector<char> ba(kMiB), bb(kMiB);
    // Reads one MiB at a time. A file shorter than size makes read fail, which returns false.
    for (std::size_t done = 0; done < size; done += kMiB) {
        const auto n = static_cast<std::streamsize>(std::min(kMiB, size - done));
        if (!fa.read(ba.data(), n) || !fb.read(bb.data(), n)) return false;
        if (!std::equal(ba.begin(), ba.begin() + n, bb.begin())) return false;
    }
    return true;
}

// The result buffer is filled by EncryptFile, and the child's exit status does not depend on it.
int EncryptChild(const char* in, const char* out) {
    const Counted inPath = MakeCounted(in);
    const Counted outPath = MakeCounted(out);
    const Counted key = MakeCounted(kKey);
    Counted result{};
    EncryptFile(result.data(), inPath.data(), outPath.data(), key.data());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark starts itself again with --encrypt, so each EncryptFile run has a process, and
    // a peak memory, of its own.
    if (argc == 4 && std::strcmp(argv[1], "--encrypt") == 0) return EncryptChild(argv[2], argv[3]);

    const std::filesystem::path work =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    // On Linux this link names the running executable.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string small = (work / "skarrow-bench-1m.bin").string();
    const std::string large = (work / "skarrow-bench-64m.bin").string();
    const std::string ours = (work / "skarrow-bench-ours.bin").string();
    const std::string theirs = (work / "skarrow-bench-openssl.bin").string();
    MakeInput(small, 1 * kMiB);
    MakeInput(large, 64 * kMiB);

    // Blowfish lives in OpenSSL 3's legacy provider, and default is named too for the other
    // algorithms. -nopad keeps the output the input's size, since 64 MiB is a whole number of
    // 8-byte blocks.
    const std::vector<std::string> openssl = {
        "openssl", "enc",       "-bf-ecb", "-nopad", "-K",  HexOf(kKey), "-provider",
        "legacy",  "-provider", "default", "-in",    large, "-out",      theirs};
    const Run oursLarge = Best({self, "--encrypt", large, ours});
    const Run ref = Best(openssl);
    // The small run writes to a file of its own, so ours still holds the 64 MiB output for the
    // comparison below.
    const Run oursSmall = Best({self, "--encrypt", small, ours + ".1m"});
    if (!oursLarge.ok || !oursSmall.ok) {
        std::printf("EncryptFile child failed\n");
        return 1;
    }
    if (!ref.ok) {
        std::printf("openssl enc -bf-ecb failed (is the legacy provider installed?)\n");
        return 1;
    }

    const double mib = 64.0;
    const double oursRate = mib / oursLarge.seconds;
    const double refRate = mib / ref.seconds;
    std::printf("64 MiB, best of %d runs, each in its own process; by wall time:\n", kRounds);
    std::printf("  EncryptFile (libregister)   %8.1f MiB/s  (%.3f s)\n", oursRate,
                oursLarge.seconds);
    std::printf("  openssl enc -bf-ecb -nopad  %8.1f MiB/s  (%.3f s)\n", refRate, ref.seconds);
    std::printf("  ratio libregister/openssl   %8.2f\n", oursRate / refRate);
    std::printf("by CPU time of the child (user + system), steadier on a busy machine:\n");
    std::printf("  EncryptFile (libregister)   %8.1f MiB/s\n", mib / oursLarge.cpuSeconds);
    std::printf("  openssl enc -bf-ecb -nopad  %8.1f MiB/s\n", mib / ref.cpuSeconds);
    // Both rates divide the same 64 MiB, so the ratio of rates is openssl's CPU time over ours.
    std::printf("  ratio libregister/openssl   %8.2f\n", ref.cpuSeconds / oursLarge.cpuSeconds);
    std::printf("  enciphered bytes agree      %s\n",
                SamePrefix(ours, theirs, 64 * kMiB) ? "yes" : "NO");
    std::printf("  output sizes                %ju and %ju bytes\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(ours)),
                static_cast<std::uintmax_t>(std::filesystem::file_size(theirs)));
    std::printf("peak memory (max RSS of the child):\n");
    std::printf("  EncryptFile  1 MiB file     %8ld KiB\n", oursSmall.maxRssKiB);
    std::printf("  EncryptFile 64 MiB file     %8ld KiB\n", oursLarge.maxRssKiB);
    std::printf("  openssl     64 MiB file     %8ld KiB\n", ref.maxRssKiB);

    for (const auto& f : {small, large, ours, ours + ".1m", theirs}) std::filesystem::remove(f);
    return 0;
}
