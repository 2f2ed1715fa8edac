#pragma once
// Proof Key for Code Exchange (RFC 7636) with the S256 method: the verifier
// stays with the program, the authorize address carries its SHA-256, and the
// token request the verifier itself, so a code caught on the way back is of
// no use to anyone else.

#include <string>

namespace skarrow {

/// A fresh verifier: 32 random bytes as 43 characters of base64url.
std::string NewCodeVerifier();
/// base64url without padding of the SHA-256 of verifier.
std::string CodeChallenge(const std::string& verifier);
/// A fresh random state for one sign-in (base64url of 16 random bytes).
std::string NewSignInState();

}  // namespace skarrow
