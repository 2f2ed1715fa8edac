/*
 * Makes random URL-safe texts for the PKCE code verifier and the sign-in state, and derives the
 * S256 challenge from a verifier.
 */
#include "Pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace skarrow {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The bytes come from the system generator and are encoded as unpadded base64url, so every
// character is safe in a query string.
std::string RandomText(int bytes) {
    QByteArray random;
    for (int i = 0; i < bytes; ++i)
        random.append(static_cast<char>(QRandomGenerator::system()->bounded(256)));
    return random.toBase64(kBase64Url).toStdString();
}

}  // namespace

// 32 bytes encode to 43 characters, the shortest verifier length the PKCE standard allows. For
// state, 16 bytes give 22 characters.
std::string NewCodeVerifier() { return RandomText(32); }

std::string NewSignInState() { return RandomText(16); }

std::string CodeChallenge(const std::string& verifier) {
    return QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
        .toBase64(kBase64Url)
        .toStdString();
}

}  // namespace skarrow
