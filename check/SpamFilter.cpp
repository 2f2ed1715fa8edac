#include "check/SpamFilter.h"

#include <algorithm>
#include <deque>

namespace skarrow {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The pattern an entry stands for and whether it is a friend; nothing for
// entries that match nothing (empty, or a lone "*").
struct Pattern {
    std::string_view text;
    bool isFriend;
};

std::optional<Pattern> PatternOf(const std::string& entry) {
    if (entry.empty()) return std::nullopt;
    if (entry[0] == '*') {
        if (entry.size() == 1) return std::nullopt;
        return Pattern{std::string_view(entry).substr(1), true};
    }
    return Pattern{entry, false};
}

}  // namespace

bool IsSpamNaive(const std::vector<std::string>& entries, std::string_view text) {
    bool spam = false;
    bool isFriend = false;
    for (const std::string& entry : entries) {
        const auto pattern = PatternOf(entry);
        if (!pattern) continue;
        if (text.find(pattern->text) == std::string_view::npos) continue;
        if (pattern->isFriend)
            isFriend = true;
        else
            spam = true;
    }
    return spam && !isFriend;
}

std::optional<std::size_t> SpamEntryNaive(const std::vector<std::string>& entries,
                                          std::string_view text) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto pattern = PatternOf(entries[i]);
        if (!pattern) continue;
        if (text.find(pattern->text) == std::string_view::npos) continue;
        if (pattern->isFriend) return std::nullopt;
        if (!first) first = i;
    }
    return first;
}

SpamFilter::SpamFilter() {
    Build({});
}

void SpamFilter::Update(const std::vector<std::string>& entries, std::uint64_t generation) {
    if (generation_ && *generation_ == generation) return;
    Build(entries);
    generation_ = generation;
}

void SpamFilter::Build(const std::vector<std::string>& entries) {
    // First a plain trie with per-node child lists, then breadth-first
    // renumbering into flat arrays so that the states near the root, which
    // the search visits most, sit together in memory.
    struct TrieNode {
        std::vector<std::pair<std::uint8_t, std::uint32_t>> children;
        std::uint8_t flags = 0;
        std::uint32_t blockEntry = kNone;
    };
    std::vector<TrieNode> trie(1);
    anyBlock_ = false;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto pattern = PatternOf(entries[index]);
        if (!pattern) continue;
        std::uint32_t at = 0;
        for (const char ch : pattern->text) {
            const auto byte = static_cast<std::uint8_t>(ch);
            auto& kids = trie[at].children;
            auto it = std::find_if(kids.begin(), kids.end(),
                                   [byte](const auto& kid) { return kid.first == byte; });
            if (it != kids.end()) {
                at = it->second;
            } else {
                const auto next = static_cast<std::uint32_t>(trie.size());
                trie[at].children.emplace_back(byte, next);
                trie.emplace_back();
                at = next;
            }
        }
        trie[at].flags |= pattern->isFriend ? kFriend : kBlock;
        if (!pattern->isFriend)
            trie[at].blockEntry = std::min(trie[at].blockEntry, static_cast<std::uint32_t>(index));
        if (!pattern->isFriend) anyBlock_ = true;
    }

    // Breadth-first order: new number of each trie node.
    std::vector<std::uint32_t> order;
    order.reserve(trie.size());
    std::vector<std::uint32_t> renumber(trie.size(), kNone);
    order.push_back(0);
    renumber[0] = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto& kids = trie[order[i]].children;
        std::sort(kids.begin(), kids.end());
        for (const auto& kid : kids) {
            renumber[kid.second] = static_cast<std::uint32_t>(order.size());
            order.push_back(kid.second);
        }
    }

    nodes_.assign(trie.size(), Node{});
    blockEntry_.assign(trie.size(), kNone);
    edges_.clear();
    edges_.reserve(trie.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TrieNode& t = trie[order[i]];
        Node& node = nodes_[i];
        node.flags = t.flags;
        blockEntry_[i] = t.blockEntry;
        node.edgeBegin = static_cast<std::uint32_t>(edges_.size());
        node.edgeCount = static_cast<std::uint32_t>(t.children.size());
        for (const auto& kid : t.children) edges_.push_back(Edge{kid.first, renumber[kid.second]});
    }

    rootNext_.fill(0);
    for (std::uint32_t e = 0; e < nodes_[0].edgeCount; ++e)
        rootNext_[edges_[e].byte] = edges_[e].target;

    // Failure links in breadth-first order (the new numbering already is one).
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
        const Node& node = nodes_[i];
        for (std::uint32_t e = node.edgeBegin; e < node.edgeBegin + node.edgeCount; ++e) {
            const std::uint8_t byte = edges_[e].byte;
            const std::uint32_t child = edges_[e].target;
            std::uint32_t f = node.fail;
            std::uint32_t next = kNone;
            while (true) {
                next = f == 0 ? rootNext_[byte] : Child(f, byte);
                if (next != kNone || f == 0) break;
                f = nodes_[f].fail;
            }
            nodes_[child].fail = (next == kNone || next == child) ? 0 : next;
            nodes_[child].flags |= nodes_[nodes_[child].fail].flags;
            blockEntry_[child] = std::min(blockEntry_[child], blockEntry_[nodes_[child].fail]);
        }
    }
    // Children of the root fail to the root.
    for (std::uint32_t e = 0; e < nodes_[0].edgeCount; ++e) nodes_[edges_[e].target].fail = 0;

    // Full transition rows for the root and its children, which breadth-first
    // numbering has made states 1 to rootChildren: a mismatch there falls
    // back to the root's row, so no failure walk is left to do.
    const std::uint32_t rootChildren = nodes_[0].edgeCount;
    denseStates_ = rootChildren + 1;
    dense_.assign(static_cast<std::size_t>(denseStates_) * 256, 0);
    for (std::uint32_t state = 0; state < denseStates_; ++state) {
        std::uint32_t* cells = dense_.data() + static_cast<std::size_t>(state) * 256;
        std::copy(rootNext_.begin(), rootNext_.end(), cells);
        const Node& node = nodes_[state];
        if (state != 0)
            for (std::uint32_t k = node.edgeBegin; k < node.edgeBegin + node.edgeCount; ++k)
                cells[edges_[k].byte] = edges_[k].target;
    }
    flags_.resize(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) flags_[i] = nodes_[i].flags;
    generation_.reset();
}

std::uint32_t SpamFilter::Child(std::uint32_t node, std::uint8_t byte) const {
    const Node& n = nodes_[node];
    const Edge* begin = edges_.data() + n.edgeBegin;
    const Edge* end = begin + n.edgeCount;
    if (n.edgeCount <= 8) {
        for (const Edge* e = begin; e != end; ++e)
            if (e->byte == byte) return e->target;
        return kNone;
    }
    const Edge* it = std::lower_bound(begin, end, byte,
                                      [](const Edge& e, std::uint8_t b) { return e.byte < b; });
    return (it != end && it->byte == byte) ? it->target : kNone;
}

bool SpamFilter::IsSpam(std::string_view text) const {
    if (!anyBlock_) return false;
    std::uint8_t found = 0;
    std::uint32_t state = 0;
    for (const char ch : text) {
        const auto byte = static_cast<std::uint8_t>(ch);
        while (true) {
            if (state < denseStates_) {
                state = dense_[static_cast<std::size_t>(state) * 256 + byte];
                break;
            }
            const std::uint32_t next = Child(state, byte);
            if (next != kNone) {
                state = next;
                break;
            }
            state = nodes_[state].fail;
        }
        found |= flags_[state];
        if (found & kFriend) return false;  // a friend wins over any block match
    }
    return (found & kBlock) != 0;
}

std::optional<std::size_t> SpamFilter::SpamEntry(std::string_view text) const {
    if (!anyBlock_) return std::nullopt;
    std::uint32_t first = kNone;
    std::uint32_t state = 0;
    for (const char ch : text) {
        const auto byte = static_cast<std::uint8_t>(ch);
        while (true) {
            if (state < denseStates_) {
                state = dense_[static_cast<std::size_t>(state) * 256 + byte];
                break;
            }
            const std::uint32_t next = Child(state, byte);
            if (next != kNone) {
                state = next;
                break;
            }
            state = nodes_[state].fail;
        }
        if (flags_[state] & kFriend) return std::nullopt;  // a friend wins
        first = std::min(first, blockEntry_[state]);
    }
    if (first == kNone) return std::nullopt;
    return first;
}

}  // namespace skarrow
