#pragma once
// The spam decision over a message's stored text: a block entry anywhere in
// the text makes it spam unless a friend entry ("*" + pattern) occurs too.
// Searching entry by entry costs one pass per entry; SpamFilter answers the
// same question in about one pass over the text with an Aho-Corasick
// automaton over all patterns, rebuilt only when the entries change.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarrow {

/// The decision by searching the text once per entry, in list order. Empty
/// entries and a lone "*" match nothing; the search is case-sensitive and
/// byte for byte. True when a block entry occurs and no friend pattern does.
bool IsSpamNaive(const std::vector<std::string>& entries, std::string_view text);

/// The entry that makes the text spam, by the same search: the position of
/// the first block entry in list order that occurs, when no friend pattern
/// does; nothing when the text is not spam.
std::optional<std::size_t> SpamEntryNaive(const std::vector<std::string>& entries,
                                          std::string_view text);

class SpamFilter {
public:
    SpamFilter();

    /// Builds the automaton from `entries`. Never fails (bar out of memory).
    void Build(const std::vector<std::string>& entries);
    /// Rebuilds only when `generation` differs from the one last built.
    void Update(const std::vector<std::string>& entries, std::uint64_t generation);

    /// Same result as IsSpamNaive over the entries last built.
    bool IsSpam(std::string_view text) const;
    /// Same result as SpamEntryNaive over the entries last built: the
    /// position of the entry that ticks the text, for telling the user why.
    std::optional<std::size_t> SpamEntry(std::string_view text) const;

    /// Number of automaton states (the root included).
    std::size_t StateCount() const { return nodes_.size(); }

private:
    enum : std::uint8_t { kBlock = 1, kFriend = 2 };
    struct Node {
        std::uint32_t fail = 0;
        std::uint32_t edgeBegin = 0;
        std::uint32_t edgeCount = 0;
        std::uint8_t flags = 0;  // patterns ending here or at any suffix state
    };
    struct Edge {
        std::uint8_t byte;
        std::uint32_t target;
    };

    std::uint32_t Child(std::uint32_t node, std::uint8_t byte) const;

    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    std::array<std::uint32_t, 256> rootNext_{};
    // Full transitions of the root and its children (states 0 to
    // denseStates_ - 1 in breadth-first numbering), 256 per state: the search
    // passes through them most, and a mismatch there needs no failure walk.
    std::vector<std::uint32_t> dense_;
    std::uint32_t denseStates_ = 1;
    std::vector<std::uint8_t> flags_;  // nodes_[i].flags, packed for the search
    // The lowest position of a block entry ending at each state or at any of
    // its suffix states (kNoEntry when none).
    std::vector<std::uint32_t> blockEntry_;
    bool anyBlock_ = false;
    std::optional<std::uint64_t> generation_;
};

}  // namespace skarrow
