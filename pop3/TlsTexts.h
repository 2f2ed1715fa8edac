#pragma once
// The sentences a connection that could not be made secure ends with, in one
// place. "%s" stands for a reason, which never ends with a full stop of its own.

namespace skarrow::tlstexts {

inline constexpr char kUnavailable[] =
    "This computer cannot make secure connections: Qt's TLS support (OpenSSL) is missing.";
inline constexpr char kCaFileUnusable[] = "The CA certificates in %s cannot be read.";
// Why a CA file was not read, after "Cannot open file <path>: ".
inline constexpr char kNotRegularFile[] = "it is not a regular file";
inline constexpr char kCaFileTooLarge[] = "it is larger than 16 MiB";
inline constexpr char kStlsNotOffered[] = "The server does not offer a secure connection (STLS).";
inline constexpr char kStlsRefused[] = "The server refused to start a secure connection (STLS).";
inline constexpr char kHandshakeFailed[] = "The secure connection could not be made: %s.";
inline constexpr char kCertificateUntrusted[] = "The server's certificate is not trusted: %s.";
inline constexpr char kCertificateChanged[] =
    "The server's certificate has changed since it was trusted: %s.";

// Reasons for kHandshakeFailed found before TLS begins.
inline constexpr char kServerClosed[] = "the server closed the connection";
inline constexpr char kServerSilent[] = "the server did not answer in time";
inline constexpr char kReplyTooLong[] = "the server's reply is too long";
inline constexpr char kDataBeforeTls[] = "the server sent data before the secure connection began";

}  // namespace skarrow::tlstexts
