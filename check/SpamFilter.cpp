#include "check/SpamFilter.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

namespace skarrow {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The pattern an entry stands for and whether it is a friend; nothing for
// entries that match nothing (empty, or a lone "*").
struct Pattern {
    std::string_view text;
    bool isFriend;
};

std::optional<Pattern> PatternOf(std::string_view entry) {
    if (entry.empty()) return std::nullopt;
    if (entry[0] == '*') {
        if (entry.size() == 1) return std::nullopt;
        return Pattern{entry.substr(1), true};
    }
    return Pattern{entry, false};
}

}  // namespace

bool IsSpamNaive(const EntryList& entries, std::string_view text) {
    bool spam = false;
    bool isFriend = false;
    for (const std::string_view entry : entries) {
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

std::optional<std::size_t> SpamEntryNaive(const EntryList& entries, std::string_view text) {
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

SpamFilter::SpamFilter(std::uint32_t bucketSize)
    : bucketSize_(std::max<std::uint32_t>(1, bucketSize)) {
    Build({});
}

void SpamFilter::Update(const EntryList& entries, std::uint64_t generation) {
    if (generation_ && *generation_ == generation) return;
    Build(entries);
    generation_ = generation;
}

void SpamFilter::Build(const EntryList& entries) {
    // Pattern p is entry p; an entry that matches nothing is an empty
    // pattern of no kind, which the trie never takes in.
    patterns_.clear();
    patterns_.reserve(entries.TextBytes());
    patternBegin_.clear();
    patternBegin_.reserve(entries.size() + 1);
    patternKind_.assign(entries.size(), 0);
    anyBlock_ = false;
    anyFriend_ = false;
    std::vector<std::uint32_t> ids;
    ids.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        patternBegin_.push_back(static_cast<std::uint32_t>(patterns_.size()));
        const auto pattern = PatternOf(entries[index]);
        if (!pattern) continue;
        ids.push_back(static_cast<std::uint32_t>(index));
        patterns_.append(pattern->text);
        patternKind_[index] = pattern->isFriend ? kFriend : kBlock;
        if (!pattern->isFriend) anyBlock_ = true;
        if (pattern->isFriend) anyFriend_ = true;
    }
    const auto patternCount = static_cast<std::uint32_t>(ids.size());
    patternBegin_.push_back(static_cast<std::uint32_t>(patterns_.size()));
    auto length = [this](std::uint32_t p) { return patternBegin_[p + 1] - patternBegin_[p]; };
    auto byteAt = [this](std::uint32_t p, std::uint32_t i) {
        return static_cast<std::uint8_t>(patterns_[patternBegin_[p] + i]);
    };

    firstChild_.assign(1, 0);
    childCount_.assign(1, 0);
    label_.assign(1, 0);
    depth_.assign(1, 0);
    flags_.assign(1, 0);
    blockEntry_.assign(1, kNone);
    std::vector<std::uint32_t> bucketOf = {kNone};  // per state: where its bucket begins
    std::vector<std::uint32_t> bucketEnd = {kNone};

    // The trie, breadth first: each task is a state with the patterns that
    // pass through it, ids[begin, end). Children are made in byte order, and
    // a whole level before the next, so the children of a state are
    // consecutive states. A bucket is the range of ids its task ends with,
    // which no later task touches: ids becomes the buckets' store.
    struct Task {
        std::uint32_t state, begin, end;
    };
    std::deque<Task> tasks;
    tasks.push_back({0, 0, patternCount});
    while (!tasks.empty()) {
        const Task task = tasks.front();
        tasks.pop_front();
        const std::uint32_t depth = depth_[task.state];
        // Patterns that end here mark the state; the others go on.
        std::uint32_t on = task.begin;
        for (std::uint32_t i = task.begin; i < task.end; ++i) {
            const std::uint32_t p = ids[i];
            if (length(p) == depth) {
                flags_[task.state] |= patternKind_[p];
                if (patternKind_[p] == kBlock)
                    blockEntry_[task.state] = std::min(blockEntry_[task.state], p);
            } else {
                ids[on++] = p;
            }
        }
        if (on == task.begin) continue;
        // A bucket holds its patterns in the order of their next byte, so
        // that a text finds the few that may match by a binary search.
        auto makeBucket = [&] {
            bucketOf[task.state] = task.begin;
            bucketEnd[task.state] = on;
        };
        if (on - task.begin <= bucketSize_ && task.state != 0) {
            std::sort(ids.begin() + task.begin, ids.begin() + on,
                      [&](std::uint32_t a, std::uint32_t b) {
                          return std::pair(byteAt(a, depth), a) < std::pair(byteAt(b, depth), b);
                      });
            makeBucket();
            continue;
        }
        // Group by the next byte: counted, then put in place by swaps.
        std::array<std::uint32_t, 257> start{};
        for (std::uint32_t i = task.begin; i < on; ++i) ++start[byteAt(ids[i], depth) + 1u];
        std::uint32_t largest = 0;
        for (int b = 0; b < 256; ++b) largest = std::max(largest, start[b + 1]);
        for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
        std::array<std::uint32_t, 256> fill{};
        for (int b = 0; b < 256; ++b) fill[b] = start[b];
        for (int b = 0; b < 256; ++b) {
            while (fill[b] < start[b + 1]) {
                std::uint32_t& id = ids[task.begin + fill[b]];
                const std::uint8_t c = byteAt(id, depth);
                if (c == b)
                    ++fill[b];
                else
                    std::swap(id, ids[task.begin + fill[c]++]);
            }
        }
        // Many patterns but few behind each next byte (a list of millions of
        // short words): one bucket here in place of a state per pattern.
        if (largest <= bucketSize_ && task.state != 0) {
            makeBucket();
            continue;
        }
        firstChild_[task.state] = static_cast<std::uint32_t>(depth_.size());
        for (int b = 0; b < 256; ++b) {
            if (start[b] == start[b + 1]) continue;
            const auto child = static_cast<std::uint32_t>(depth_.size());
            firstChild_.push_back(0);
            childCount_.push_back(0);
            label_.push_back(static_cast<std::uint8_t>(b));
            depth_.push_back(depth + 1);
            flags_.push_back(0);
            blockEntry_.push_back(kNone);
            bucketOf.push_back(kNone);
            bucketEnd.push_back(kNone);
            ++childCount_[task.state];
            tasks.push_back({child, task.begin + start[b], task.begin + start[b + 1]});
        }
    }
    bucket_ = std::move(ids);
    const auto states = static_cast<std::uint32_t>(depth_.size());
    bucketRange_.assign(static_cast<std::size_t>(states) * 2, 0);
    for (std::uint32_t s = 0; s < states; ++s) {
        bucketRange_[2 * s] = bucketOf[s] == kNone ? 0 : bucketOf[s];
        bucketRange_[2 * s + 1] = bucketOf[s] == kNone ? 0 : bucketEnd[s];
    }

    rootNext_.fill(0);
    for (std::uint32_t c = 0; c < childCount_[0]; ++c)
        rootNext_[label_[firstChild_[0] + c]] = firstChild_[0] + c;

    // Failure links, flags of suffixes and bucket links, breadth first.
    fail_.assign(states, 0);
    bucketLink_.assign(states, kNone);
    auto hasBucket = [this](std::uint32_t s) {
        return bucketRange_[2 * s] != bucketRange_[2 * s + 1];
    };
    for (std::uint32_t s = 0; s < states; ++s) {
        for (std::uint32_t c = 0; c < childCount_[s]; ++c) {
            const std::uint32_t child = firstChild_[s] + c;
            const std::uint8_t byte = label_[child];
            std::uint32_t f = 0;
            if (s != 0) {
                std::uint32_t at = fail_[s];
                for (;;) {
                    const std::uint32_t next = at == 0 ? rootNext_[byte] : Child(at, byte);
                    if (next != kNone && next != 0) {
                        f = next;
                        break;
                    }
                    if (at == 0) break;
                    at = fail_[at];
                }
            }
            fail_[child] = f;
            flags_[child] |= flags_[f];
            blockEntry_[child] = std::min(blockEntry_[child], blockEntry_[f]);
            bucketLink_[child] = f != 0 && hasBucket(f) ? f : bucketLink_[f];
        }
    }
    generation_.reset();
}

std::uint32_t SpamFilter::Child(std::uint32_t state, std::uint8_t byte) const {
    const std::uint8_t* begin = label_.data() + firstChild_[state];
    const std::uint8_t* end = begin + childCount_[state];
    const std::uint8_t* it = std::lower_bound(begin, end, byte);
    return (it != end && *it == byte) ? firstChild_[state] + static_cast<std::uint32_t>(it - begin)
                                      : kNone;
}

std::uint32_t SpamFilter::Next(std::uint32_t state, std::uint8_t byte) const {
    for (;;) {
        if (state == 0) return rootNext_[byte];
        const std::uint32_t next = Child(state, byte);
        if (next != kNone) return next;
        state = fail_[state];
    }
}

// Each bucket on the suffix chain of state: its patterns begin with the
// state's path, which the text has just matched; the rest is compared in
// place. match returns false to stop the walk.
template <class Match>
void SpamFilter::ForEachBucketMatch(std::string_view text, std::size_t i, std::uint32_t state,
                                    Match&& match) const {
    const bool own = bucketRange_[2 * state] != bucketRange_[2 * state + 1];
    if (i + 1 >= text.size()) return;  // every bucket pattern needs a byte more
    const auto nextByte = static_cast<std::uint8_t>(text[i + 1]);
    for (std::uint32_t s = own ? state : bucketLink_[state]; s != kNone; s = bucketLink_[s]) {
        const std::size_t matched = depth_[s];
        auto byteAfter = [&](std::uint32_t p) {
            return static_cast<std::uint8_t>(patterns_[patternBegin_[p] + matched]);
        };
        const std::uint32_t* end = bucket_.data() + bucketRange_[2 * s + 1];
        const std::uint32_t* k = std::partition_point(
            bucket_.data() + bucketRange_[2 * s], end,
            [&](std::uint32_t p) { return byteAfter(p) < nextByte; });
        for (; k != end && byteAfter(*k) == nextByte; ++k) {
            const std::uint32_t p = *k;
            const std::size_t rest = patternBegin_[p + 1] - patternBegin_[p] - matched;
            if (text.size() - (i + 1) < rest) continue;
            if (std::memcmp(patterns_.data() + patternBegin_[p] + matched, text.data() + i + 1,
                            rest) != 0)
                continue;
            if (!match(p)) return;
        }
    }
}

bool SpamFilter::IsSpam(std::string_view text) const {
    if (!anyBlock_) return false;
    std::uint8_t found = 0;
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        state = Next(state, static_cast<std::uint8_t>(text[i]));
        found |= flags_[state];
        ForEachBucketMatch(text, i, state, [&](std::uint32_t p) {
            found |= patternKind_[p];
            return true;
        });
        if (found & kFriend) return false;  // a friend wins over any block match
    }
    return (found & kBlock) != 0;
}

std::optional<std::size_t> SpamFilter::SpamEntry(std::string_view text) const {
    if (!anyBlock_) return std::nullopt;
    const Found found = Find(text);
    return found.block;
}

SpamFilter::Found SpamFilter::Find(std::string_view text) const {
    // The search of IsSpam, keeping the lowest entry position of the block
    // patterns met on the way.
    Found found;
    if (!anyBlock_ && !anyFriend_) return found;
    std::uint32_t first = kNone;
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        state = Next(state, static_cast<std::uint8_t>(text[i]));
        if (flags_[state] & kFriend) {
            found.trusted = true;
            return found;
        }
        first = std::min(first, blockEntry_[state]);
        ForEachBucketMatch(text, i, state, [&](std::uint32_t p) {
            if (patternKind_[p] == kFriend) {
                found.trusted = true;
                return false;
            }
            first = std::min(first, p);
            return true;
        });
        if (found.trusted) return found;
    }
    if (first != kNone) found.block = first;
    return found;
}

}  // namespace skarrow
