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
/// scoring a check of thousands of messages hashes each token once.
struct TokenList {
    std::vector<std::string> words;
    std::vector<std::uint64_t> digests;
};
TokenList MessageTokenList(std::string_view storedText);

/// A stable 64-bit digest of a token (FNV-1a folded through a mixer), the
/// same on every machine and in every version of the program: the counts
/// file keeps digests, not words.
std::uint64_t TokenDigest(std::string_view token);

/// What keys a learned message: its Message-ID when it has one, else a
/// digest of its text. Learning the same message twice finds the same key.
std::uint64_t MessageKey(std::string_view storedText);

}  // namespace skarrow
