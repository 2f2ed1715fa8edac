/*
 * Checks the PKCE helpers: a fixed verifier's challenge against a known result, and that fresh
 * verifiers and states differ between calls and keep to the allowed characters and lengths.
 */
#include <gtest/gtest.h>

#include "oauth/Pkce.h"

namespace skarrow {
namespace {

TEST(Pkce, ChallengeIsTheS256OfTheVerifier) {
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(CodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, VerifiersAndStatesAreFreshUnreservedText) {
    const std::string a = NewCodeVerifier();
    const std::string b = NewCodeVerifier();
    EXPECT_NE(a, b);
    // RFC 7636: 43 to 128 characters of [A-Z a-z 0-9 - . _ ~].
    EXPECT_GE(a.size(), 43u);
    EXPECT_LE(a.size(), 128u);
    EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
              std::string::npos);
    EXPECT_NE(NewSignInState(), NewSignInState());
    // 16 random bytes in unpadded base64url give 22 characters.
    EXPECT_GE(NewSignInState().size(), 22u);
}

}  // namespace
}  // namespace skarrow
