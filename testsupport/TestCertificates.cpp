#include "TestCertificates.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "pop3/ConnectionSecurity.h"

namespace skarrow::testsupport {

namespace fs = std::filesystem;

namespace {

// Runs openssl with args; its output (both streams) when it fails.
std::string RunOpenssl(const std::vector<std::string>& args, const std::string& dir) {
    const std::string log = dir + "/openssl.log";
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) {
            ::dup2(fileno(out), 1);
            ::dup2(fileno(out), 2);
        }
        std::vector<char*> argv;
        std::string name = "openssl";
        argv.push_back(name.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp("openssl", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("openssl failed: " + text.str());
    }
    return text.str();
}

std::vector<std::string> NewKey(const std::string& keyFile) {
    return {"-newkey", "ec",      "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes",  "-keyout", keyFile};
}

}  // namespace

TestCertificates::TestCertificates() {
    std::string pattern = (fs::temp_directory_path() / "skarrow-certs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
    // Dovecot reads the files as another user when the tests run as root.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    caFile_ = dir_ + "/ca.pem";
    caKey_ = dir_ + "/ca.key";
    std::vector<std::string> args = {"req", "-x509"};
    for (const auto& a : NewKey(caKey_)) args.push_back(a);
    for (const char* a : {"-days", "30", "-subj", "/O=Skarrow Tests/CN=Skarrow Test CA", "-addext",
                          "basicConstraints=critical,CA:TRUE", "-addext",
                          "keyUsage=critical,keyCertSign,cRLSign", "-out"})
        args.emplace_back(a);
    args.push_back(caFile_);
    RunOpenssl(args, dir_);

    server_ = Issue("server", "localhost", "DNS:localhost,IP:127.0.0.1");
    renewed_ = Issue("renewed", "localhost", "DNS:localhost,IP:127.0.0.1");
    otherHost_ = Issue("other", "mail.other.example", "DNS:mail.other.example");
}

TestCertificates::~TestCertificates() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

IssuedCertificate TestCertificates::Issue(const std::string& name, const std::string& commonName,
                                          const std::string& altNames) {
    IssuedCertificate issued;
    issued.key = dir_ + "/" + name + ".key";
    issued.certificate = dir_ + "/" + name + ".pem";
    const std::string request = dir_ + "/" + name + ".csr";
    const std::string extensions = dir_ + "/" + name + ".ext";
    {
        std::ofstream ext(extensions);
        ext << "basicConstraints=CA:FALSE\n"
            << "keyUsage=critical,digitalSignature\n"
            << "extendedKeyUsage=serverAuth\n"
            << "subjectAltName=" << altNames << "\n";
    }
    std::vector<std::string> args = {"req", "-new"};
    for (const auto& a : NewKey(issued.key)) args.push_back(a);
    for (const std::string& a :
         std::vector<std::string>{"-subj", "/O=Skarrow Tests/CN=" + commonName, "-out", request})
        args.push_back(a);
    RunOpenssl(args, dir_);
    RunOpenssl({"x509", "-req", "-in", request, "-CA", caFile_, "-CAkey", caKey_, "-set_serial",
                std::to_string(++serial_), "-days", "30", "-extfile", extensions, "-out",
                issued.certificate},
               dir_);
    ::chmod(issued.key.c_str(), 0644);

    // "sha256 Fingerprint=AB:CD:..." (OpenSSL 3), "SHA256 Fingerprint=..." before.
    const std::string printed =
        RunOpenssl({"x509", "-in", issued.certificate, "-noout", "-fingerprint", "-sha256"}, dir_);
    const auto normal = NormalizeFingerprint(printed.substr(printed.find('=') + 1));
    if (!normal) throw std::runtime_error("openssl printed no fingerprint: " + printed);
    issued.sha256 = *normal;
    return issued;
}

}  // namespace skarrow::testsupport
