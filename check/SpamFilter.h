#pragma once
// The spam decision over a message's stored text: a block entry anywhere in
// the text makes it spam unless a friend entry ("*" + pattern) occurs too.
// Searching entry by entry costs one pass per entry; SpamFilter answers the
// same question in about one pass over the text, rebuilt only when the
// entries change.
//
// How: an Aho-Corasick automaton over the first bytes of the patterns only.
// The trie grows below a node only while more than a few patterns pass
// through it and more than a few of them share a next byte; there those
// patterns are kept as a bucket in the order of that byte, and a text that
// reaches the node finds the few that may match by its own next byte and
// has the rest of each compared in place. A list of a
// million entries then needs a few hundred thousand states or fewer instead of
// one per byte of the list (tens of millions, gigabytes), and the patterns
// themselves are kept once, in one buffer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/EntryList.h"

namespace skarrow {

/// The decision by searching the text once per entry, in list order. Empty
/// entries and a lone "*" match nothing; the search is case-sensitive and
/// byte for byte. True when a block entry occurs and no friend pattern does.
bool IsSpamNaive(const EntryList& entries, std::string_view text);

/// The entry that makes the text spam, by the same search: the position of
/// the first block entry in list order that occurs, when no friend pattern
/// does; nothing when the text is not spam.
std::optional<std::size_t> SpamEntryNaive(const EntryList& entries, std::string_view text);

class SpamFilter {
public:
    /// Patterns a state may hold before the trie grows below it.
    static constexpr std::uint32_t kDefaultBucketSize = 8;

    explicit SpamFilter(std::uint32_t bucketSize = kDefaultBucketSize);

    /// Builds the automaton from `entries`. Never fails (bar out of memory).
    void Build(const EntryList& entries);
    /// Rebuilds only when `generation` differs from the one last built.
    void Update(const EntryList& entries, std::uint64_t generation);

    /// Same result as IsSpamNaive over the entries last built.
    bool IsSpam(std::string_view text) const;
    /// Same result as SpamEntryNaive over the entries last built: the
    /// position of the entry that ticks the text, for telling the user why.
    std::optional<std::size_t> SpamEntry(std::string_view text) const;

    /// What the entries last built find in a text: the position of the first
    /// block entry in list order that occurs, and whether a friend pattern
    /// occurs. Once a friend is met the search stops and `block` is left
    /// empty: a friend wins over any block entry and over a learned score.
    struct Found {
        std::optional<std::size_t> block;
        bool trusted = false;
    };
    Found Find(std::string_view text) const;

    /// Number of automaton states (the root included).
    std::size_t StateCount() const { return depth_.size(); }

private:
    /// Calls match(p) for every bucket pattern p that ends in text once the
    /// automaton, in state after reading text[i], has matched its beginning.
    template <class Match>
    void ForEachBucketMatch(std::string_view text, std::size_t i, std::uint32_t state,
                            Match&& match) const;

    enum : std::uint8_t { kBlock = 1, kFriend = 2 };

    std::uint32_t Child(std::uint32_t state, std::uint8_t byte) const;
    std::uint32_t Next(std::uint32_t state, std::uint8_t byte) const;

    std::uint32_t bucketSize_;
    // The patterns, one after another, and where each begins (one more
    // offset for the end of the last); the kind of each (0 for an entry that
    // matches nothing). Pattern p is the entry at position p of the list.
    std::string patterns_;
    std::vector<std::uint32_t> patternBegin_;
    std::vector<std::uint8_t> patternKind_;

    // States in breadth-first order, so that the children of a state are
    // consecutive: firstChild_[s] .. firstChild_[s] + childCount_[s] - 1,
    // each entered by label_[child], ascending.
    std::vector<std::uint32_t> firstChild_;
    std::vector<std::uint16_t> childCount_;
    std::vector<std::uint8_t> label_;
    std::vector<std::uint32_t> fail_;
    std::vector<std::uint32_t> depth_;
    // Kinds of the patterns that end at the state or at any of its suffixes.
    std::vector<std::uint8_t> flags_;
    // The lowest entry position of a block pattern that ends at the state or
    // at any of its suffixes (kNone when none).
    std::vector<std::uint32_t> blockEntry_;
    // The state's bucket: bucket_[bucketRange_[2s] .. bucketRange_[2s + 1]),
    // in the order of each pattern's byte after the state's path.
    std::vector<std::uint32_t> bucketRange_;
    std::vector<std::uint32_t> bucket_;
    // The nearest proper suffix state that has a bucket, or kNone.
    std::vector<std::uint32_t> bucketLink_;
    std::array<std::uint32_t, 256> rootNext_{};
    bool anyBlock_ = false;
    bool anyFriend_ = false;
    std::optional<std::uint64_t> generation_;
};

}  // namespace skarrow
