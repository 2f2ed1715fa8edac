#pragma once
// A secure connection that could not be made. The connection raises it from
// Open instead of going on in plain text: by then nothing has been sent but
// the STLS negotiation (CAPA, STLS), and the connection is closed. It carries
// a plain sentence for the user and, when the server showed a certificate,
// that certificate's description, so that the user can decide to trust it.

#include <optional>
#include <string>

#include "Connection.h"

namespace skarrow {

/// The server's certificate as the user is shown it. Every text has been made
/// safe to show (no control characters, bounded length).
struct CertificateDetails {
    std::string subject;
    std::string issuer;
    std::string validFrom;  // "2026-01-31 12:00 UTC"
    std::string validUntil;
    std::string sha256;  // "AB:CD:...", the stored form
};

class SecureConnectionError : public SocketError {
public:
    enum class Reason {
        kUnavailable,      // this machine has no TLS support, or the CA file is unusable
        kNotOffered,       // CAPA does not list STLS
        kRefused,          // STLS answered with anything but +OK
        kHandshakeFailed,  // the TLS handshake did not complete
        kUntrusted,        // the certificate does not verify and is not the trusted one
        kChanged,          // as kUntrusted, while another certificate is the trusted one
    };

    SecureConnectionError(Reason reason, const std::string& sentence,
                          std::optional<CertificateDetails> certificate = std::nullopt)
        : SocketError(sentence), reason_(reason), certificate_(std::move(certificate)) {}

    Reason reason() const { return reason_; }
    /// The server's certificate, when the handshake got as far as receiving one.
    const std::optional<CertificateDetails>& certificate() const { return certificate_; }
    /// True when the user may settle the refusal by trusting the certificate.
    bool CanTrust() const {
        return certificate_ && (reason_ == Reason::kUntrusted || reason_ == Reason::kChanged);
    }

private:
    Reason reason_;
    std::optional<CertificateDetails> certificate_;
};

}  // namespace skarrow
