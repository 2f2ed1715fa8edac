/*
 * Turns the display lines of a fetched message into readable lines by decoding the body of its
 * text parts and leaving everything else as received. DecodeBodyLines splits off the header at the
 * first empty line and hands the body to DecodePart. DecodePart sends a multipart body to
 * DecodeMultipart, a text body to DecodeText and copies any other body unchanged. DecodeMultipart
 * walks the boundary lines, copies each part's header and calls DecodePart again for that part's
 * body, one level deeper. All of them append to one output vector in message order.
 */
#include "check/BodyDecoder.h"

#include <string_view>

#include "check/AsciiText.h"
#include "check/CharsetConverter.h"
#include "check/HeaderDecoder.h"
#include "check/StoredText.h"

namespace skarrow {

namespace {

// DecodePart opens a multipart only while depth is at most 4. The top body is depth 0, so any
// multipart nested deeper is copied line for line.
constexpr int kMaxDepth = 4;

// A parameter of a Content-Type value ("charset", "boundary"), quoted or not.
std::string Parameter(std::string_view value, std::string_view name) {
    // The name is searched in the lowered copy, but positions found there index the original
    // value, so a returned boundary keeps its case; delimiters are later matched case-sensitively.
    const std::string low = AsciiLowered(value);
    std::size_t at = 0;
    while ((at = low.find(name, at)) != std::string::npos) {
        // The match must open the value or follow ';' or a blank, so "charset" inside "xcharset="
        // is skipped.
        const bool startsWord = at == 0 || low[at - 1] == ';' || low[at - 1] == ' ' ||
                                low[at - 1] == '\t';
        std::size_t k = at + name.size();
        while (k < low.size() && (low[k] == ' ' || low[k] == '\t')) ++k;
        // A match with no '=' after it (blanks allowed) is stepped over and the search goes on.
        if (!startsWord || k >= low.size() || low[k] != '=') {
            at += name.size();
            continue;
        }
        ++k;
        while (k < value.size() && (value[k] == ' ' || value[k] == '\t')) ++k;
        // A quoted value runs to the next quote, or to the end of the value when none closes it.
        if (k < value.size() && value[k] == '"') {
            const std::size_t close = value.find('"', k + 1);
            return std::string(value.substr(k + 1, close == std::string_view::npos
                                                       ? std::string_view::npos
                                                       : close - k - 1));
        }
        // An unquoted value ends at ';' or a blank, e.g. "charset=utf-8; format=flowed" gives
        // "utf-8".
        std::size_t end = k;
        while (end < value.size() && value[end] != ';' && value[end] != ' ' && value[end] != '\t')
            ++end;
        return std::string(value.substr(k, end - k));
    }
    return std::string();
}

struct PartHeader {
    // Kept when the header has no Content-Type field.
    std::string type = "text/plain";  // lower case, without parameters
    std::string charset;
    std::string boundary;
    std::string encoding;  // lower case
};

PartHeader ReadHeader(const std::vector<std::string>& lines, std::size_t begin, std::size_t end) {
    std::vector<std::string_view> views(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                                        lines.begin() + static_cast<std::ptrdiff_t>(end));
    PartHeader header;
    if (auto type = FindHeaderField(views, 0, views.size(), "Content-Type")) {
        const std::string value(TrimBlanks(*type));
        header.type = AsciiLowered(TrimBlanks(value.substr(0, value.find(';'))));
        header.charset = Parameter(value, "charset");
        header.boundary = Parameter(value, "boundary");
    }
    if (auto encoding = FindHeaderField(views, 0, views.size(), "Content-Transfer-Encoding"))
        header.encoding = AsciiLowered(TrimBlanks(*encoding));
    return header;
}

// The text of a part's body lines, decoded, as lines.
std::vector<std::string> DecodeText(const PartHeader& header,
                                    const std::vector<std::string>& lines, std::size_t begin,
                                    std::size_t end) {
    // The lines are joined with CRLF again so the transfer decoders see the line ends.
    std::string text;
    for (std::size_t i = begin; i < end; ++i) {
        text += lines[i];
        text += "\r\n";
    }
    std::string bytes;
    if (header.encoding == "quoted-printable") {
        bytes = DecodeQuotedPrintable(text);
    } else if (header.encoding == "base64") {
        bytes = DecodeBase64(text);
    } else {
        // 7bit, 8bit, binary, an unknown or absent encoding: the bytes pass as they are.
        bytes = std::move(text);
    }
    std::optional<std::string> utf8;
    if (!header.charset.empty()) {
        // The preview may end inside a character: drop up to three bytes of
        // an unfinished one before giving up on the charset.
        for (std::size_t cut = 0; cut <= 3 && cut <= bytes.size() && !utf8; ++cut)
            utf8 = ConvertToUtf8(header.charset, std::string_view(bytes).substr(0, bytes.size() - cut));
    }
    // Used when no charset is named or every cut failed to convert.
    const std::string shown = utf8 ? std::move(*utf8) : RawToUtf8(bytes);
    std::vector<std::string> out;
    for (const std::string_view line : SplitLines(shown)) {
        std::string clean(line);
        // Control bytes other than tab, and DEL, become spaces, so each output line holds only
        // printable text and tabs.
        for (char& c : clean)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = ' ';
        out.push_back(std::move(clean));
    }
    return out;
}

bool IsText(const PartHeader& header) {
    return header.type.rfind("text/", 0) == 0;
}

// Declared ahead because DecodeMultipart and DecodePart call each other.
void DecodePart(const PartHeader& header, const std::vector<std::string>& lines,
                std::size_t begin, std::size_t end, int depth, std::vector<std::string>& out);

void DecodeMultipart(const PartHeader& header, const std::vector<std::string>& lines,
                     std::size_t begin, std::size_t end, int depth,
                     std::vector<std::string>& out) {
    const std::string delimiter = "--" + header.boundary;
    // A prefix test, so both "--b" and the closing "--b--" count as delimiters.
    auto isDelimiter = [&](const std::string& line) { return line.rfind(delimiter, 0) == 0; };
    std::size_t i = begin;
    // The preamble stays as it is.
    while (i < end && !isDelimiter(lines[i])) out.push_back(lines[i++]);
    while (i < end) {
        out.push_back(lines[i]);  // the boundary line
        // Only "--" right after the delimiter closes; a line that is just the delimiter compares
        // an empty tail and does not.
        const bool closing = lines[i].compare(delimiter.size(), 2, "--") == 0;
        ++i;
        if (closing) {
            while (i < end) out.push_back(lines[i++]);
            return;
        }
        const std::size_t headerBegin = i;
        while (i < end && !lines[i].empty() && !isDelimiter(lines[i])) ++i;
        for (std::size_t k = headerBegin; k < i; ++k) out.push_back(lines[k]);
        // A part with no empty line before the next delimiter or the end has its header lines kept
        // and no body decoded.
        if (i >= end || isDelimiter(lines[i])) continue;
        out.push_back(lines[i++]);  // the empty line after the part's header
        // The range includes the empty line; the header fields are looked up within it.
        const PartHeader part = ReadHeader(lines, headerBegin, i);
        const std::size_t bodyBegin = i;
        while (i < end && !isDelimiter(lines[i])) ++i;
        DecodePart(part, lines, bodyBegin, i, depth + 1, out);
    }
}

void DecodePart(const PartHeader& header, const std::vector<std::string>& lines,
                std::size_t begin, std::size_t end, int depth, std::vector<std::string>& out) {
    // A multipart with no boundary, or nested too deep, is not text/ either, so it lands in the
    // raw copy below.
    if (depth <= kMaxDepth && header.type.rfind("multipart/", 0) == 0 && !header.boundary.empty()) {
        DecodeMultipart(header, lines, begin, end, depth, out);
    } else if (IsText(header)) {
        std::vector<std::string> text = DecodeText(header, lines, begin, end);
        out.insert(out.end(), std::make_move_iterator(text.begin()),
                   std::make_move_iterator(text.end()));
    } else {
        out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(begin),
                   lines.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

}  // namespace

std::vector<std::string> DecodeBodyLines(const std::vector<std::string>& displayLines) {
    // The first empty line ends the message header; a message without one is returned unchanged.
    std::size_t blank = 0;
    while (blank < displayLines.size() && !displayLines[blank].empty()) ++blank;
    if (blank == displayLines.size()) return displayLines;
    // The closing "." of the reply is no part of the body.
    std::size_t end = displayLines.size();
    // The '.' must come after the empty line. For lines "H", "", ".": end 3 > 2, so the body range
    // is empty and the '.' is appended back at the end.
    const bool dot = end > blank + 1 && displayLines[end - 1] == ".";
    if (dot) --end;

    // The message header and its empty line are copied unchanged; the body follows them.
    std::vector<std::string> out(displayLines.begin(),
                                 displayLines.begin() + static_cast<std::ptrdiff_t>(blank + 1));
    DecodePart(ReadHeader(displayLines, 0, blank), displayLines, blank + 1, end, 0, out);
    if (dot) out.emplace_back(".");
    return out;
}

}  // namespace skarrow
