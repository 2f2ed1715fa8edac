/*
 * Checks the mail date parser against a table of header date texts, together with the ISO UTC
 * formatter it pairs with. Each text must either fail to parse or, once formatted, equal the
 * expected UTC instant. The table covers zone offsets, obsolete years, named and single-letter
 * zones, parenthesised comments (nested, unclosed and ending in a backslash), and texts that must
 * be rejected. A second test pins both functions at and just before the epoch.
 */
#include <gtest/gtest.h>

#include "check/MailDate.h"

namespace skarrow {
namespace {

// Accepted forms include extra whitespace, lower case, full day and month names, and a 60th
// second, which comes out as 59. They also include obsolete years, where 26 becomes 2026, 99
// becomes 1999 and 100 becomes 2000, and named zones such as EST, which is five hours behind UTC.
TEST(MailDate, ParsesCurrentAndObsoleteFormsIntoUtc) {
    struct Case {
        const char* text;
        const char* utc;  // nullptr: does not parse
    };
    // Each expected value is the local time shifted by its zone: 12:00 at +0200 gives 10:00Z, and
    // 23:30 at -0100 on the last day of 2023 rolls over into 2024. Rejected texts include 29 Feb
    // of the non-leap 2026, an offset with minutes over 59 such as +0960, trailing words and ISO
    // text.
    const Case cases[] = {
        {"Mon, 01 Jun 2026 10:00:00 +0000", "2026-06-01T10:00:00Z"},
        {" Mon, 1 Jun 2026 12:00:00 +0200", "2026-06-01T10:00:00Z"},
        {"1 Jun 2026 05:30 -0430", "2026-06-01T10:00:00Z"},
        {"Sun, 31 Dec 2023 23:30:00 -0100", "2024-01-01T00:30:00Z"},
        {"Thu, 29 Feb 2024 12:00:00 +0000", "2024-02-29T12:00:00Z"},
        {"Mon, 01 Jun 2026 10:00:00 +0000 (UTC)", "2026-06-01T10:00:00Z"},
        {"Mon, 01 Jun 2026 10:00:00 +0000 (Coordinated (Universal) Time)", "2026-06-01T10:00:00Z"},
        {"  Mon,  01   Jun 2026\t10:00:00   +0000  ", "2026-06-01T10:00:00Z"},
        {"mon, 01 jun 2026 10:00:00 +0000", "2026-06-01T10:00:00Z"},
        {"Monday, 01-Jun-2026 10:00:00 GMT", "2026-06-01T10:00:00Z"},
        {"Mon, 01 June 2026 10:00:00 +0000", "2026-06-01T10:00:00Z"},
        {"Mon, 01 Jun 2026 10:00:60 +0000", "2026-06-01T10:00:59Z"},
        // Obsolete years: two digits, three digits.
        {"Mon, 01 Jun 26 10:00:00 GMT", "2026-06-01T10:00:00Z"},
        {"Tue, 01 Jun 99 10:00:00 EST", "1999-06-01T15:00:00Z"},
        {"Sat, 01 Jan 100 00:00:00 UT", "2000-01-01T00:00:00Z"},
        // Named and military zones; none at all.
        {"Mon, 01 Jun 2026 10:00:00 PDT", "2026-06-01T17:00:00Z"},
        {"Mon, 01 Jun 2026 10:00:00 CST", "2026-06-01T16:00:00Z"},
        {"Mon, 01 Jun 2026 10:00:00 edt", "2026-06-01T14:00:00Z"},
        {"Mon, 01 Jun 2026 10:00:00 A", "2026-06-01T10:00:00Z"},
        {"Mon, 01 Jun 2026 10:00:00", "2026-06-01T10:00:00Z"},
        // Garbage.
        {"", nullptr},
        {"garbage", nullptr},
        {"Mon, 30 Feb 2026 10:00:00 +0000", nullptr},
        {"Mon, 29 Feb 2026 10:00:00 +0000", nullptr},
        {"Mon, 01 Foo 2026 10:00:00 +0000", nullptr},
        {"Mon, 01 Jun 2026 25:00:00 +0000", nullptr},
        {"Mon, 01 Jun 2026 10:61:00 +0000", nullptr},
        {"Mon, 01 Jun 2026 10:00:00 +0000 and more", nullptr},
        {"Mon, 01 Jun 2026 10:00:00 +0960", nullptr},
        {"Mon, 01 Jun 2026 10:00:00 XYZ", nullptr},
        {"Mon, 01 Jun 2026", nullptr},
        {"Xyz, 01 Jun 2026 10:00:00 +0000", nullptr},
        {"2026-06-01T10:00:00Z", nullptr},
        {"Mon, 00 Jun 2026 10:00:00 +0000", nullptr},
        {"Mon, 01 Jun 20266 10:00:00 +0000", nullptr},
        {"Mon, 01 Jun 2026 10:00:00 +00000", nullptr},
        {"Mon, 01 Jun 2026 10:00:00 +0000 (unclosed", "2026-06-01T10:00:00Z"},
        // A comment that ends in a quoting backslash quotes nothing past the end.
        {"Mon, 01 Jun 2026 10:00:00 +0000 (a\\", "2026-06-01T10:00:00Z"},
        {"1 (com\\", nullptr},
        {"1 (com\\\\\\", nullptr},
    };
    for (const Case& c : cases) {
        // Tags any failure with the date text, so a failing case names itself.
        SCOPED_TRACE(c.text);
        const auto parsed = ParseMailDate(c.text);
        // A null expectation means parsing must fail, and continue skips the formatting step.
        if (!c.utc) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        // ASSERT rather than EXPECT: the dereference below needs a value, so a failed parse ends
        // the whole test here and skips the remaining cases.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(FormatIsoUtc(*parsed), c.utc);
    }
}

// FormatIsoUtc takes seconds since the epoch, so -1 must come out as the last second of 1969
// rather than wrap around.
TEST(MailDate, IsoFormAroundTheEpoch) {
    EXPECT_EQ(FormatIsoUtc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(FormatIsoUtc(-1), "1969-12-31T23:59:59Z");
    // The parser and formatter agree here: this 1969 header text yields the same -1 that the line
    // above formats.
    EXPECT_EQ(*ParseMailDate("Wed, 31 Dec 1969 23:59:59 +0000"), -1);
}

}  // namespace
}  // namespace skarrow
