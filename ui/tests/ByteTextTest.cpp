#include <gtest/gtest.h>

#include <string>

#include "ui/ByteText.h"

namespace skarrow {
namespace {

struct Case {
    const char* name;
    std::string bytes;
    QString shown;
};

TEST(ByteText, ShowsUtf8AsUtf8AndEverythingElseByteForByte) {
    const Case cases[] = {
        {"ascii", "bob@example.test", QStringLiteral("bob@example.test")},
        {"utf-8", "Gr\xC3\xBC\xC3\x9F" "e", QString::fromUtf8("Gr\u00FC\u00DFe")},
        {"byte-order mark kept", "\xEF\xBB\xBFname", QString(QChar(0xFEFF)) + QStringLiteral("name")},
        {"latin-1", "Gr\xFC\xDF" "e", QString::fromUtf8("Gr\u00FC\u00DFe")},
        {"cut utf-8 sequence", "ab\xC3", QStringLiteral("ab") + QChar(0xC3)},
        {"overlong slash", "\xC0\xAF", QString(QChar(0xC0)) + QChar(0xAF)},
        {"encoded surrogate", "\xED\xA0\x80", QString(QChar(0xED)) + QChar(0xA0) + QChar(0x80)},
        {"empty", "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromBytes(c.bytes), c.shown);
    }
}

TEST(ByteText, ValidUtf8ComesBackAsTheSameBytes) {
    for (const std::string bytes : {std::string("plain"), std::string("\xEF\xBB\xBF" "bom"),
                                    std::string("\xF0\x9F\x8E\x81 gift")}) {
        EXPECT_EQ(ToBytes(FromBytes(bytes)), bytes);
    }
}

}  // namespace
}  // namespace skarrow
