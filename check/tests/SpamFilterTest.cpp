#include <gtest/gtest.h>

#include <algorithm>

#include <random>

#include "check/SpamFilter.h"

using namespace std::string_literals;

namespace skarrow {
namespace {

TEST(SpamFilter, DecisionCases) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::string text;
        bool spam;
    };
    const Case cases[] = {
        {"block entry anywhere", {"example.com"}, "To: x@example.com\r\n", true},
        {"case-sensitive", {"viagra"}, "Subject: VIAGRA\r\n", false},
        {"friend wins", {"example.com", "*boss@example.com"}, "From: boss@example.com", false},
        {"friend wins whatever order",
         {"*boss@example.com", "example.com"},
         "boss@example.com",
         false},
        {"friend absent", {"example.com", "*boss@example.com"}, "From: a@example.com", true},
        {"lone star protects nothing", {"spam", "*"}, "spam *", true},
        {"empty entry matches nothing", {"", "*"}, "anything", false},
        {"empty list", {}, "anything", false},
        {"friend alone ticks nothing", {"*a"}, "a", false},
        {"pattern with star inside", {"**x"}, "*x", false},
        {"block with star later", {"a*"}, "a*", true},
        {"zero bytes count", {"a\0b"s}, "xa\0by"s, true},
        {"zero byte not matched by prefix", {"a\0b"s}, "a"s, false},
        {"same text block and friend", {"x", "*x"}, "x", false},
        {"entry longer than text", {"abcdef"}, "abc", false},
        {"suffix of longer pattern", {"abcd", "bc"}, "abce", true},
        {"friend found through a failure link", {"ab", "*bce"}, "abce", false},
        {"high bytes", {"\xff\xfe"}, "\x01\xff\xfe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpamFilter filter;
        filter.Build(c.entries);
        EXPECT_EQ(IsSpamNaive(c.entries, c.text), c.spam);
        EXPECT_EQ(filter.IsSpam(c.text), c.spam);
    }
}

// The automaton must give exactly the entry-by-entry answer. Small alphabets
// make overlaps, shared prefixes and patterns inside patterns common.
TEST(SpamFilter, AgreesWithEntryByEntrySearch) {
    std::mt19937 rng(20480);
    const std::string alphabet = "ab*\0c"s;
    auto randomText = [&](std::size_t maxLen) {
        std::string s(std::uniform_int_distribution<std::size_t>(0, maxLen)(rng), ' ');
        for (char& ch : s) ch = alphabet[std::uniform_int_distribution<std::size_t>(0, 4)(rng)];
        return s;
    };
    // Buckets of one and two patterns make the trie grow deep; the default
    // keeps most of these small lists in buckets at the first level.
    for (const std::uint32_t bucketSize : {1u, 2u, SpamFilter::kDefaultBucketSize}) {
        SCOPED_TRACE(bucketSize);
        SpamFilter filter(bucketSize);
        int spamSeen = 0, cleanSeen = 0;
        for (int round = 0; round < 3000; ++round) {
            std::vector<std::string> entries;
            const int count = std::uniform_int_distribution<int>(0, 12)(rng);
            for (int i = 0; i < count; ++i) entries.push_back(randomText(5));
            // Prefixes and suffixes of other entries, with and without the star.
            if (!entries.empty() && !entries[0].empty()) {
                entries.push_back(entries[0].substr(0, entries[0].size() / 2 + 1));
                entries.push_back("*" + entries[0].substr(entries[0].size() / 2));
            }
            filter.Update(entries, static_cast<std::uint64_t>(round));
            for (int t = 0; t < 8; ++t) {
                const std::string text = randomText(40);
                const bool expected = IsSpamNaive(entries, text);
                (expected ? spamSeen : cleanSeen)++;
                ASSERT_EQ(filter.IsSpam(text), expected)
                    << "text " << testing::PrintToString(text) << " entries "
                    << testing::PrintToString(entries);
                ASSERT_EQ(filter.SpamEntry(text), SpamEntryNaive(entries, text))
                    << "text " << testing::PrintToString(text) << " entries "
                    << testing::PrintToString(entries);
            }
        }
        // Both answers must have been exercised for the comparison to mean much.
        EXPECT_GT(spamSeen, 1000);
        EXPECT_GT(cleanSeen, 1000);
    }
}

// Thousands of distinct short words over a wide alphabet: below the first
// levels the patterns behind each next byte are few, and they are kept in
// buckets searched by that byte. Texts of the same letters meet many of them.
TEST(SpamFilter, AgreesWithEntryByEntrySearchOnManyShortWords) {
    std::mt19937 rng(4);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEF0123456789.@-*";
    auto word = [&](std::size_t minLen, std::size_t maxLen) {
        std::string s(std::uniform_int_distribution<std::size_t>(minLen, maxLen)(rng), ' ');
        for (char& ch : s)
            ch = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        return s;
    };
    for (const std::uint32_t bucketSize : {1u, SpamFilter::kDefaultBucketSize}) {
        SCOPED_TRACE(bucketSize);
        std::vector<std::string> entries;
        for (int i = 0; i < 6000; ++i) entries.push_back(word(3, 5));
        // A few friends, so that some texts are spared.
        for (int i = 0; i < 20; ++i) entries.push_back("*" + word(3, 4));
        std::shuffle(entries.begin(), entries.end(), rng);
        const EntryList list = entries;
        SpamFilter filter(bucketSize);
        filter.Build(list);
        int spamSeen = 0, cleanSeen = 0;
        for (int t = 0; t < 1000; ++t) {
            const std::string text = word(0, 24);
            const bool expected = IsSpamNaive(list, text);
            (expected ? spamSeen : cleanSeen)++;
            ASSERT_EQ(filter.IsSpam(text), expected) << testing::PrintToString(text);
            ASSERT_EQ(filter.SpamEntry(text), SpamEntryNaive(list, text))
                << testing::PrintToString(text);
        }
        EXPECT_GT(spamSeen, 100);
        EXPECT_GT(cleanSeen, 100);
    }
}

TEST(SpamFilter, NamesTheFirstBlockEntryInListOrderThatOccurs) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::string text;
        std::optional<std::size_t> entry;
    };
    const Case cases[] = {
        {"the only entry", {"prize.example"}, "From: win@prize.example", 0},
        {"list order, not text order", {"zzz", "aaa"}, "aaa then zzz", 0},
        {"an entry ending inside a longer one", {"abcd", "bc"}, "xabcx", 1},
        {"a suffix found through a failure link", {"xbc", "c"}, "abc", 1},
        {"duplicates name the first", {"dup", "other", "dup"}, "a dup", 0},
        {"empty entries are skipped", {"", "hit"}, "hit", 1},
        {"a friend leaves nothing to name", {"spam", "*boss"}, "spam from boss", std::nullopt},
        {"no match", {"spam"}, "ham", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpamFilter filter;
        filter.Build(c.entries);
        EXPECT_EQ(SpamEntryNaive(c.entries, c.text), c.entry);
        EXPECT_EQ(filter.SpamEntry(c.text), c.entry);
    }
}

TEST(SpamFilter, RebuildsOnlyWhenGenerationChanges) {
    SpamFilter filter;
    filter.Update({"spam"}, 1);
    EXPECT_TRUE(filter.IsSpam("spam"));
    filter.Update({"other"}, 1);  // same generation: the old list stays
    EXPECT_TRUE(filter.IsSpam("spam"));
    filter.Update({"other"}, 2);
    EXPECT_FALSE(filter.IsSpam("spam"));
    EXPECT_TRUE(filter.IsSpam("other"));
}

}  // namespace
}  // namespace skarrow
