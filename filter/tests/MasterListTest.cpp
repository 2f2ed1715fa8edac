#include <gtest/gtest.h>

#include <algorithm>

#include "filter/FilterListFile.h"
#include "filter/MasterList.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

using Entries = std::vector<std::string>;

MasterList English(Entries entries = {}) {
    MasterList list(EntryCollator::ForLocale("en_US"));
    list.Assign(std::move(entries));
    return list;
}

TEST(MasterList, SortsWithoutRegardToCaseKeepingTheOrderOfEqualOnes) {
    struct Case {
        Entries in, sorted;
    };
    const Case cases[] = {
        {{"b", "*a", "A"}, {"*a", "A", "b"}},
        {{"foo", "Foo", "bar", "FOO"}, {"bar", "foo", "Foo", "FOO"}},
        {{"Foo", "foo"}, {"Foo", "foo"}},
        {{"a0", "a", "c"}, {"a", "a0", "c"}},
        {{"zed", "1st", "*friend", "Alpha", ""}, {"", "*friend", "1st", "Alpha", "zed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(English(c.in).Entries(), c.sorted);
    }
}

TEST(MasterList, SortIsStableOnLongLists) {
    // Enough entries that an unstable sort would reorder equal ones.
    Entries in, as, bs;
    for (int i = 0; i < 64; ++i) {
        std::string b = (i * 7) % 3 ? "b" : "B";
        std::string a = (i * 5) % 4 ? "a" : "A";
        b += (i % 2) ? "x" : "X";
        a += (i % 5) ? "y" : "Y";
        in.push_back(b);
        in.push_back(a);
        bs.push_back(b);
        as.push_back(a);
    }
    Entries expected = as;
    expected.insert(expected.end(), bs.begin(), bs.end());
    EXPECT_EQ(English(in).Entries(), expected);
}

// The sort takes a short way for lists that are sorted or nearly so, and
// collation keys for others: every shape must give exactly what a stable sort
// by the comparison gives.
TEST(MasterList, EveryShapeOfListSortsAsAStableSortByTheComparison) {
    const EntryCollator collator = EntryCollator::ForLocale("en_US");
    unsigned x = 7;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    Entries base;
    for (int i = 0; i < 3000; ++i) {
        // Few distinct letters and mixed case, so that equal entries abound.
        std::string e = next() % 7 == 0 ? "*" : "";
        for (int k = 0, len = 1 + static_cast<int>(next() % 3); k < len; ++k)
            e += "aBbAc.-"[next() % 7];
        base.push_back(e);
    }
    Entries sorted = base;
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const auto& a, const auto& b) {
        return collator.Compare(a, b) < 0;
    });

    struct Case {
        const char* shape;
        Entries in;
    };
    Entries nearly = sorted;
    for (int i = 0; i < 40; ++i) std::swap(nearly[next() % nearly.size()], nearly[next() % nearly.size()]);
    Entries appended = sorted;
    appended.insert(appended.end(), base.begin(), base.begin() + 50);
    Entries reversed(sorted.rbegin(), sorted.rend());
    const Case cases[] = {
        {"sorted", sorted},
        {"a few swapped", nearly},
        {"lines added at the end", appended},
        {"reversed", reversed},
        {"any order", base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        Entries expected = c.in;
        std::stable_sort(expected.begin(), expected.end(), [&collator](const auto& a, const auto& b) {
            return collator.Compare(a, b) < 0;
        });
        EntryList got = c.in;
        collator.SortStable(got);
        EXPECT_TRUE(got == expected);
    }
}

// Lists in any order are sorted by collation keys made in runs and merged:
// whatever the locale and the bytes (controls, Latin-1 letters, the pairs
// that some languages sort as one letter, empty entries), the result is that
// of a stable sort by the comparison that Find uses.
TEST(MasterList, ListsInAnyOrderSortAsTheComparisonInEveryLocale) {
    struct Case {
        const char* locale;
        int entries;  // more than one run of keys for the first
    };
    const Case cases[] = {{"en_US", 70000}, {"sv_SE", 4000}, {"cs_CZ", 4000},
                          {"da_DK", 4000},  {"es_ES", 4000}, {"de_DE", 4000}};
    const std::string letters = std::string("aAbBcChHlLsS zZ*.-@019\x01\x1f\x7f") +
                                "\xe4\xc4\xe5\xc5\xf6\xdf\xe9\xff\xa0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const EntryCollator collator = EntryCollator::ForLocale(c.locale);
        unsigned x = 11;
        auto next = [&x] { return x = x * 1103515245u + 12345u; };
        Entries in;
        for (int i = 0; i < c.entries; ++i) {
            std::string e;
            for (int k = 0, len = static_cast<int>(next() % 6); k < len; ++k)
                e += letters[(next() >> 8) % letters.size()];
            in.push_back(e);
        }
        Entries expected = in;
        std::stable_sort(expected.begin(), expected.end(),
                         [&collator](const auto& a, const auto& b) {
                             return collator.Compare(a, b) < 0;
                         });
        EntryList got = in;
        collator.SortStable(got);
        EXPECT_TRUE(got == expected);
    }
}

TEST(MasterList, AddInsertsAtTheSortedPlaceAndKeepsDuplicates) {
    MasterList list = English({"a", "c"});
    EXPECT_EQ(list.Add("B"), 1);
    EXPECT_EQ(list.Add("news"), 3);
    EXPECT_EQ(list.Add("*x"), 0);
    EXPECT_EQ(list.Add("a"), 2);  // after the equal one already there
    EXPECT_EQ(list.Entries(), (Entries{"*x", "a", "a", "B", "c", "news"}));
}

TEST(MasterList, FindTakesTheFirstWholeEntryEqualWithoutRegardToCase) {
    MasterList list = English({"Foo", "foo", "food"});
    ASSERT_EQ(list.Entries(), (Entries{"Foo", "foo", "food"}));
    for (const char* wanted : {"Foo", "foo", "FOO"}) {
        SCOPED_TRACE(wanted);
        EXPECT_EQ(list.Find(wanted), 0);
    }
    EXPECT_EQ(list.Find("food"), 2);
    EXPECT_EQ(list.Find("fo"), -1);
    EXPECT_EQ(list.Find(""), -1);
}

TEST(MasterList, ReplaceAndDeleteAtAPosition) {
    MasterList list = English({"a0", "b", "c"});
    list.Replace(list.Find("b"), "a");
    EXPECT_EQ(list.Entries(), (Entries{"a0", "a", "c"})) << "no sorting on replace";
    list.Replace(-1, "z");
    EXPECT_EQ(list.Entries(), (Entries{"a0", "a", "c", "z"}));

    list.Delete(-1);
    list.Delete(4);
    EXPECT_EQ(list.Count(), 4);
    list.Delete(0);
    EXPECT_EQ(list.Entries(), (Entries{"a", "c", "z"}));
}

TEST(MasterList, GenerationMovesWithEveryChange) {
    MasterList list = English({"a"});
    std::uint64_t seen = list.Generation();
    auto changed = [&] {
        bool moved = list.Generation() != seen;
        seen = list.Generation();
        return moved;
    };
    list.Add("b");
    EXPECT_TRUE(changed());
    list.Replace(0, "c");
    EXPECT_TRUE(changed());
    list.Delete(0);
    EXPECT_TRUE(changed());
    list.Delete(-1);
    EXPECT_FALSE(changed());
    EXPECT_EQ(list.Find("b"), 0);
    EXPECT_FALSE(changed());
}

TEST(MasterList, LoadReplacesAndSortsOrKeepsTheListWhenTheFileIsMissing) {
    test::TempDir dir;
    const std::string path = dir / "Spamers.txt";
    MasterList list = English({"old"});
    const std::uint64_t generation = list.Generation();
    EXPECT_FALSE(list.LoadFromFile(path));
    EXPECT_EQ(list.Entries(), Entries{"old"});
    EXPECT_EQ(list.Generation(), generation);

    test::WriteBytes(path, "b\r\n*a\r\nA");
    ASSERT_TRUE(list.LoadFromFile(path));
    EXPECT_EQ(list.Entries(), (Entries{"*a", "A", "b"}));
}

TEST(EntryCollator, CAndPosixFallBackToOneFixedCollation) {
    for (const char* name : {"C", "POSIX"}) {
        SCOPED_TRACE(name);
        EntryCollator c = EntryCollator::ForLocale(name);
        EXPECT_NE(c.LocaleName(), "C");
        EXPECT_EQ(c.Compare("abc", "ABC"), 0);
        EXPECT_LT(c.Compare("*z", "a"), 0);
        EXPECT_LT(c.Compare("a", "B"), 0);
        EXPECT_LT(c.Compare("B", "c"), 0);
        EXPECT_GT(c.Compare("a0", "A"), 0);
    }
    // Whatever the machine's locale, sorting and finding use one comparison.
    MasterList list;
    list.Assign({"b", "*a", "A"});
    EXPECT_EQ(list.Entries(), (Entries{"*a", "A", "b"}));
    EXPECT_EQ(list.Find("a"), 1);
}

TEST(EntryCollator, FollowsTheLocale) {
    // Latin-1 a-umlaut: next to "a" in English, after "z" in Swedish.
    Entries words{"z\xe4", "\xe4pple", "zebra", "apple"};
    EntryList english = words, swedish = words;
    MasterList::Sort(english, EntryCollator::ForLocale("en_US"));
    MasterList::Sort(swedish, EntryCollator::ForLocale("sv_SE"));
    EXPECT_EQ(english, (Entries{"apple", "\xe4pple", "z\xe4", "zebra"}));
    EXPECT_EQ(swedish, (Entries{"apple", "zebra", "z\xe4", "\xe4pple"}));
}

}  // namespace
}  // namespace skarrow
