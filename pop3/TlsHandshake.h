#pragma once
// The TLS handshake of a POP3 connection on a QSslSocket that is already
// connected: TLS 1.2 or newer, and the server's certificate verified against
// the system's CA certificates (with those of SecurityOptions::caFile) and the
// host name, unless it is exactly the certificate the user trusts. A trusted
// fingerprint is the only thing that overrides verification; a certificate
// that verifies is taken whatever fingerprint is trusted.

#include "SecureConnectionError.h"

class QSslCertificate;
class QSslSocket;
class QString;

namespace skarrow {

class OpenTurns;

/// True when this machine can make TLS connections (Qt's OpenSSL backend loads).
bool TlsAvailable();

/// Encrypts the socket, checking the certificate for peerName. Throws
/// SecureConnectionError: kUnavailable when this machine has no TLS support
/// or caFile holds no certificate; kUntrusted or kChanged (with the
/// certificate's details) when the certificate does not verify and is not the
/// trusted one; kHandshakeFailed for every other failure, a server that closes
/// or has not completed the handshake within timeoutMs included. The wait
/// gives the turns of `turns` (OpenStoppedError when they stop it).
void RunTlsHandshake(QSslSocket& socket, const SecurityOptions& options, const QString& peerName,
                     int timeoutMs, OpenTurns& turns);

/// What the user is shown of a certificate.
CertificateDetails DescribeCertificate(const QSslCertificate& certificate);

}  // namespace skarrow
