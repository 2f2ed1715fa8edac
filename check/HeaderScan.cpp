#include "check/HeaderScan.h"

#include <climits>

#include "check/CheckTexts.h"
#include "check/HeaderDecoder.h"
#include "check/MailDate.h"
#include "check/StoredText.h"
#include "check/ScanErrors.h"

namespace skarrow {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

void AsciiLowerInto(std::string_view in, std::string& out) {
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = AsciiLower(in[i]);
}

bool Contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// The text from the given 1-based character position to the end; empty when
// the text is shorter.
std::string_view From(std::string_view text, std::size_t position) {
    return text.size() >= position ? text.substr(position - 1) : std::string_view();
}

bool IsFoldBlank(char c) {
    return c == ' ' || c == '\t';
}

// The continuation lines that come next from `ahead` (those that begin with a
// blank or a tab), unfolded: the line breaks go, and so do the blanks before
// the first word. Nothing when the next line does not continue.
std::optional<std::string> ContinuedValue(LineCursor ahead) {
    std::optional<std::string> value;
    std::string_view line;
    for (std::size_t k = 0; k < kMaxContinuationLines && ahead.Next(line); ++k) {
        if (line.empty() || !IsFoldBlank(line.front())) break;
        if (!value) value.emplace();
        value->append(line.substr(0, kMaxScannedLine));
    }
    if (value) {
        std::size_t first = 0;
        while (first < value->size() && IsFoldBlank((*value)[first])) ++first;
        value->erase(0, first);
    }
    return value;
}

bool IsBlankText(std::string_view text) {
    for (const char c : text)
        if (!IsFoldBlank(c)) return false;
    return true;
}

}  // namespace

int ListingSize(std::string_view listingLine) {
    const auto blank = listingLine.find(' ');
    const std::string_view text =
        blank == std::string_view::npos ? std::string_view() : listingLine.substr(blank + 1);
    auto fail = [&]() -> int {
        std::string message(texts::kNotAnInteger);
        message.replace(message.find("%s"), 2, text);
        throw ConvertError(message);
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return fail();
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return fail();
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) return fail();
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return fail();
    return static_cast<int>(value);
}

std::string DisplayFrom(std::string_view value) {
    std::string_view display = value;
    if (const auto lt = display.find('<'); lt != std::string_view::npos)
        display = display.substr(0, lt);
    if (!display.empty() && display.front() == '"') display.remove_prefix(1);
    if (const auto quote = display.find('"'); quote != std::string_view::npos)
        display = display.substr(0, quote);
    if (display.empty()) display = value;
    return std::string(display);
}

bool HasMixedParts(std::string_view stored) {
    static constexpr std::string_view kNeedle = "multipart/mixed";
    if (stored.size() < kNeedle.size()) return false;
    const std::size_t last = stored.size() - kNeedle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (AsciiLower(stored[i]) != 'm') continue;
        std::size_t k = 1;
        while (k < kNeedle.size() && AsciiLower(stored[i + k]) == kNeedle[k]) ++k;
        if (k == kNeedle.size()) return true;
    }
    return false;
}

void MakeMessageRow(MessageTable& table, int n, std::string_view stored,
                    std::optional<std::string_view> listingLine, const ScanHooks& hooks) {
    MessageRow row;  // empty caption and sub-items, row picture 0, no cell pictures
    const int r = table.AppendRow(row);
    const int senderIndex = table.SenderCount();
    table.AppendSender(std::string());
    hooks.processMessages();
    hooks.processMessages();  // after clearing the cell pictures, which start clear

    // Shows the row as the scan has made it so far, keeping the user's tick.
    auto flush = [&] {
        row.checked = table.Row(r).checked;
        table.SetRow(r, row);
    };

    const bool mixed = HasMixedParts(stored);
    bool haveSender = false;
    std::optional<int> size;
    std::string low;
    // The lines that set the From and Subject cells last, for their readable forms.
    std::optional<std::size_t> fromLine;
    std::optional<std::size_t> subjectLine;
    // A Subject whose value starts on its continuation line, unfolded.
    std::optional<std::string> foldedSubject;
    // The stored text begins with an empty line; the header ends at the next one.
    bool inHeader = false;
    LineCursor cursor(stored);
    std::string_view line;
    for (std::size_t index = 0; cursor.Next(line); ++index) {
        line = line.substr(0, kMaxScannedLine);
        inHeader = !line.empty() && (index == 1 || inHeader);
        AsciiLowerInto(line, low);
        row.subjectPicture = kNoPicture;

        if (!line.empty() && line.front() == 'F' && Contains(low, "from:")) {
            const std::string_view value = From(line, 7);
            if (!haveSender) {
                haveSender = true;
                table.SetSender(senderIndex, std::string(value));
            }
            row.caption = DisplayFrom(value);
            fromLine = index;
        }
        if (Contains(low, "subject:")) {
            row.subItems[kSubject] = From(line, 10);
            subjectLine = index;
            foldedSubject.reset();
            // Mailers that fold a long subject before its first word leave
            // the line itself empty ("Subject: ", then " =?utf-8?q?...?="):
            // the value is then the continuation, unfolded. Only the field
            // itself: a continuation line is never the start of another.
            if (inHeader && low.rfind("subject:", 0) == 0 &&
                IsBlankText(row.subItems[kSubject])) {
                foldedSubject = ContinuedValue(cursor);
                if (foldedSubject) row.subItems[kSubject] = *foldedSubject;
            }
        }
        if (row.subItems[kSubject].empty()) row.subjectPicture = kPictureNoSubject;
        if (Contains(low, "date:")) row.subItems[kDate] = From(line, 6);
        row.subItems[kAttachment] = mixed ? texts::kAttachmentYes : texts::kAttachmentNo;
        if (mixed) row.attachmentPicture = kPictureAttachment;
        if (!size) {
            try {
                if (!listingLine)
                    throw Exception("List index out of bounds (" + std::to_string(n) + ")");
                size = ListingSize(*listingLine);
            } catch (...) {
                flush();
                throw;
            }
            row.subItems[kSize] = std::to_string(*size);
        }
        flush();
        hooks.setProgress(n);
        hooks.processMessages();
    }

    std::string decodedFrom;
    std::string decodedSubject;
    // Only the decoding needs the lines as a list, and only as far as the
    // header and the two lines it decodes; a header of more lines than
    // kMaxDecodedLines is hostile, and what lies beyond stays raw.
    const std::vector<std::string_view> lines =
        hooks.decode ? SplitLines(stored, kMaxDecodedLines) : std::vector<std::string_view>();
    if (hooks.decode && !lines.empty()) {
        std::size_t headerEnd = 1;
        while (headerEnd < lines.size() && !lines[headerEnd].empty()) ++headerEnd;
        // A header line continues on the lines that begin with a blank; a
        // body line that happened to win stands alone.
        auto value = [&](std::size_t index, std::size_t start) {
            if (index < headerEnd) return UnfoldFrom(lines, index, start, kMaxScannedLine);
            return std::string(From(lines[index].substr(0, kMaxScannedLine), start + 1));
        };
        // However many charsets the message names, it opens only so many
        // converters; the words past that stay as received.
        std::uint64_t opensLeft = kMaxConverterOpensPerMessage;
        // A line past the decoded ones shows as received.
        if (fromLine) {
            decodedFrom = *fromLine < lines.size() ? DecodeHeaderValue(value(*fromLine, 6), &opensLeft)
                                                   : RawHeaderText(row.caption);
            row.decodedCaption = DisplayFrom(decodedFrom);
        }
        if (subjectLine) {
            decodedSubject = foldedSubject ? DecodeHeaderValue(*foldedSubject, &opensLeft)
                             : *subjectLine < lines.size()
                                 ? DecodeHeaderValue(value(*subjectLine, 9), &opensLeft)
                                 : RawHeaderText(row.subItems[kSubject]);
            row.decodedSubject = decodedSubject;
        }
        if (auto date = FindHeaderField(lines, 1, headerEnd, "Date"))
            row.date = ParseMailDate(date->substr(0, kMaxScannedLine));
        row.decoded = true;
        flush();
    }

    if (!hooks.spamEntry) return;
    std::optional<std::string> entry;
    if (hooks.decode && hooks.matchDecoded) {
        std::string text;
        text.reserve(stored.size() + decodedFrom.size() + decodedSubject.size() + 4);
        text.append(stored).append("\r\n").append(decodedFrom).append("\r\n").append(decodedSubject);
        entry = hooks.spamEntry(text);
    } else {
        entry = hooks.spamEntry(stored);
    }
    if (!entry) return;
    row.checked = true;
    row.tickedBy = std::move(*entry);
    table.SetRow(r, row);
}

}  // namespace skarrow
