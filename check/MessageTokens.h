#pragma once
// The words the learned filter counts in a stored text. Each header field
// gives its words under its own name ("subject:cheap", "received:relay.net"),
// From and Subject decoded first; the body preview gives its words decoded
// (quoted-printable, base64, charsets) with HTML tags left out, and every
// link gives its host ("url:shop.example"). A token is lower case and at most
// 40 bytes; longer runs (base64 blobs, hashes) give a token of their kind and
// length only, so noise does not fill the counts file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skarrow {

/// The distinct tokens of a stored text (its first 256 KiB), in the order
/// first met. Never fails.
std::vector<std::string> MessageTokens(std::string_view storedText);

/// The same tokens with their digests (TokenDigest), side by side, so that
/// scoring a check of thousands of messages hashes each token once. The
/// words lie back to back in one string: a message of hundreds of tokens
/// costs a few allocations, not one a token, and a list filled again (as a
/// check does for every message) reuses what it holds.
struct TokenList {
    std::string text;                  // the words, back to back
    std::vector<std::uint32_t> ends;   // where each word ends in text
    std::vector<std::uint64_t> digests;

    std::size_t size() const { return digests.size(); }
    std::string_view word(std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(begin, ends[i] - begin);
    }
    void clear() {
        text.clear();
        ends.clear();
        digests.clear();
    }
};
TokenList MessageTokenList(std::string_view storedText);
/// Fills `out` (cleared first) with the tokens of storedText.
void MessageTokenList(std::string_view storedText, TokenList& out);

/// A stable 64-bit digest of a token (FNV-1a folded through a mixer), the
/// same on every machine and in every version of the program: the counts
/// file keeps digests, not words.
std::uint64_t TokenDigest(std::string_view token);

/// What keys a learned message: its Message-ID when it has one, else a
/// digest of its text. Learning the same message twice finds the same key.
std::uint64_t MessageKey(std::string_view storedText);

}  // namespace skarrow
