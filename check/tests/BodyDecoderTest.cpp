#include <gtest/gtest.h>

#include "check/BodyDecoder.h"

namespace skarrow {
namespace {

using Lines = std::vector<std::string>;

Lines Body(const Lines& header, const Lines& body) {
    Lines lines = header;
    lines.emplace_back();
    lines.insert(lines.end(), body.begin(), body.end());
    lines.emplace_back(".");
    return lines;
}

TEST(BodyDecoder, DecodesTextPartsAndLeavesTheRest) {
    struct Case {
        const char* what;
        Lines in;
        Lines out;
    };
    const Lines qpHeader{"Subject: x", "Content-Type: text/plain; charset=\"utf-8\"",
                         "Content-Transfer-Encoding: quoted-printable"};
    const Case cases[] = {
        {"quoted-printable with a soft break",
         Body(qpHeader, {"Gr=C3=BC=C3=9Fe aus K=C3=B6ln, ein lan=", "ger Satz.", "=3D sign"}),
         Body(qpHeader, {"Grüße aus Köln, ein langer Satz.", "= sign"})},
        {"base64 cut in the middle of a character",
         Body({"Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: base64"},
              {"R3LDvMOfZSDigqw="}),
         Body({"Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: base64"},
              {"Grüße €"})},
        {"base64 whose last character was not fetched",
         Body({"Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: base64"},
              {"R3LDvMOfZSDi"}),
         Body({"Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: base64"},
              {"Grüße "})},
        {"8-bit Latin-1 named as such",
         Body({"Content-Type: text/plain; charset=iso-8859-1"}, {"Caf\xe9"}),
         Body({"Content-Type: text/plain; charset=iso-8859-1"}, {"Café"})},
        {"an unknown charset reads as raw 8-bit text",
         Body({"Content-Type: text/plain; charset=x-unheard-of"}, {"Caf\xe9"}),
         Body({"Content-Type: text/plain; charset=x-unheard-of"}, {"Café"})},
        {"no MIME header at all", Body({"Subject: hi"}, {"plain", "text"}),
         Body({"Subject: hi"}, {"plain", "text"})},
        {"a part that is not text stays",
         Body({"Content-Type: image/png", "Content-Transfer-Encoding: base64"}, {"iVBORw0KGgo="}),
         Body({"Content-Type: image/png", "Content-Transfer-Encoding: base64"}, {"iVBORw0KGgo="})},
        {"multipart: the text part decoded, the attachment as received",
         Body({"Content-Type: multipart/mixed; boundary=\"b1\""},
              {"preamble", "--b1", "Content-Type: text/plain; charset=utf-8",
               "Content-Transfer-Encoding: quoted-printable", "", "Sch=C3=B6n", "--b1",
               "Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "",
               "JVBERi0=", "--b1--"}),
         Body({"Content-Type: multipart/mixed; boundary=\"b1\""},
              {"preamble", "--b1", "Content-Type: text/plain; charset=utf-8",
               "Content-Transfer-Encoding: quoted-printable", "", "Schön", "--b1",
               "Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "",
               "JVBERi0=", "--b1--"})},
        {"nested multipart cut before its end",
         Body({"Content-Type: multipart/mixed; boundary=outer"},
              {"--outer", "Content-Type: multipart/alternative; boundary=inner", "", "--inner",
               "Content-Type: text/plain; charset=koi8-r", "Content-Transfer-Encoding: base64", "",
               "88vJxMvJ"}),
         Body({"Content-Type: multipart/mixed; boundary=outer"},
              {"--outer", "Content-Type: multipart/alternative; boundary=inner", "", "--inner",
               "Content-Type: text/plain; charset=koi8-r", "Content-Transfer-Encoding: base64", "",
               "Скидки"})},
        {"no empty line: nothing to decode", Lines{"Subject: x", "."}, Lines{"Subject: x", "."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeBodyLines(c.in), c.out);
    }
}

}  // namespace
}  // namespace skarrow
