#pragma once
// Certificates for TLS tests, made with the openssl command in a temporary
// folder of their own: a private CA, a server certificate it signs for
// "localhost" and 127.0.0.1, a second one for the same names with a key of its
// own (a server whose certificate changed), and one for another host name.
// EC P-256 keys, so that making them takes milliseconds. The folder is
// removed with the object.

#include <string>

namespace skarrow::testsupport {

/// A certificate and its key as PEM files, with its SHA-256 fingerprint in
/// the stored form ("AB:CD:...").
struct IssuedCertificate {
    std::string certificate;
    std::string key;
    std::string sha256;
};

class TestCertificates {
public:
    /// Makes the CA and the three server certificates; throws
    /// std::runtime_error (with openssl's words) when openssl fails.
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    /// The CA certificate (PEM), for --cafile.
    const std::string& CaFile() const { return caFile_; }
    /// For localhost and 127.0.0.1, signed by the CA.
    const IssuedCertificate& Server() const { return server_; }
    /// For the same names as Server(), with another key: the server's certificate changed.
    const IssuedCertificate& Renewed() const { return renewed_; }
    /// For mail.other.example only, signed by the CA.
    const IssuedCertificate& OtherHost() const { return otherHost_; }

private:
    IssuedCertificate Issue(const std::string& name, const std::string& commonName,
                            const std::string& altNames);

    std::string dir_;
    std::string caFile_;
    std::string caKey_;
    IssuedCertificate server_;
    IssuedCertificate renewed_;
    IssuedCertificate otherHost_;
    int serial_ = 0x5ca0;
};

}  // namespace skarrow::testsupport
