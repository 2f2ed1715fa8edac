#include "check/HeaderScan.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "check/CheckTexts.h"
#include "check/LearnedTexts.h"
#include "check/HeaderDecoder.h"
#include "check/MailDate.h"
#include "check/StoredText.h"
#include "check/ScanErrors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skarrow {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// True when text, turned to lower case by the ASCII rule, equals lower.
bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (AsciiLower(text[i]) != lower[i]) return false;
    return true;
}

// Which field names followed by a colon a line holds anywhere, in any mix of
// ASCII case: the answer of searching the line turned to lower case for
// "from:", "subject:" and "date:", without making that copy.
struct FieldMarks {
    bool from = false;
    bool subject = false;
    bool date = false;
};

// The first colon in [p, end), or end: sixteen bytes at a time where the
// processor offers it. Inline: lines are short, and a call per line of every
// message would cost more than the search.
inline const char* FindColon(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i colon = _mm_set1_epi8(':');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, colon)));
        if (mask != 0) return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    while (p < end && *p != ':') ++p;
    return p;
}

// Only the colons are looked at, and a line has few.
FieldMarks FindFieldMarks(std::string_view line) {
    FieldMarks marks;
    const char* const base = line.data();
    const char* const end = base + line.size();
    std::size_t pos = 0;
    while (pos < line.size()) {
        const char* hit = FindColon(base + pos, end);
        if (hit == end) break;
        const std::size_t colon = static_cast<std::size_t>(hit - base);
        // The letter before the colon settles most colons (those of times,
        // of addresses, of other fields) at once.
        const char last = colon > 0 ? AsciiLower(base[colon - 1]) : '\0';
        auto before = [&](std::string_view name) {
            return last == name.back() && colon >= name.size() &&
                   EqualsLower(line.substr(colon - name.size(), name.size()), name);
        };
        marks.from = marks.from || before("from");
        marks.subject = marks.subject || before("subject");
        marks.date = marks.date || before("date");
        pos = colon + 1;
    }
    return marks;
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

std::string_view DisplayPart(std::string_view value) {
    std::string_view display = value;
    if (const auto lt = display.find('<'); lt != std::string_view::npos)
        display = display.substr(0, lt);
    if (!display.empty() && display.front() == '"') display.remove_prefix(1);
    if (const auto quote = display.find('"'); quote != std::string_view::npos)
        display = display.substr(0, quote);
    if (display.empty()) display = value;
    return display;
}

std::string DisplayFrom(std::string_view value) {
    return std::string(DisplayPart(value));
}

bool HasMixedParts(std::string_view stored) {
    // Looks only where the text holds the slash of the needle: few bytes of a
    // header are slashes, and memchr finds them fast.
    static constexpr std::string_view kNeedle = "multipart/mixed";
    static constexpr std::size_t kSlash = 9;  // kNeedle[kSlash] == '/'
    if (stored.size() < kNeedle.size()) return false;
    const char* const base = stored.data();
    const std::size_t last = stored.size() - (kNeedle.size() - kSlash);  // last slash position
    std::size_t pos = kSlash;
    while (pos <= last) {
        const void* hit = std::memchr(base + pos, '/', last + 1 - pos);
        if (!hit) return false;
        const std::size_t slash = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        if (EqualsLower(stored.substr(slash - kSlash, kNeedle.size()), kNeedle)) return true;
        pos = slash + 1;
    }
    return false;
}

namespace {

// The readable From and Subject that the decision searches with
// matchDecoded: views of the stored text, or of the two storage strings.
struct ReadableForms {
    std::string_view from;
    std::string_view subject;
    std::string fromStorage;
    std::string subjectStorage;
};

// The row of message n without its tick (see ScanMessageRow).
int ScanRow(MessageTable& table, int n, std::string_view stored,
            std::optional<std::string_view> listingLine, const ScanHooks& hooks,
            ReadableForms& forms) {
    std::string_view& decodedFrom = forms.from;
    std::string_view& decodedSubject = forms.subject;
    std::string& fromStorage = forms.fromStorage;
    std::string& subjectStorage = forms.subjectStorage;
    // An empty caption and sub-items, row picture 0, no cell pictures. The
    // cells are kept as places in the stored text of message n where they lie
    // in it (the text the session scans is that slot).
    const int r = table.AppendScannedRow(n);
    const int senderIndex = table.SenderCount();
    table.AppendSender(std::string_view());
    hooks.processMessages();
    hooks.processMessages();  // after clearing the cell pictures, which start clear

    const bool mixed = HasMixedParts(stored);
    bool haveSender = false;
    std::optional<int> size;
    char sizeText[16];
    std::size_t sizeLength = 0;
    // The lines that set the From and Subject cells last, for their readable
    // forms; kNoLine while none has.
    constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
    std::size_t fromLine = kNoLine;
    std::size_t subjectLine = kNoLine;
    // A Subject whose value starts on its continuation line, unfolded.
    std::optional<std::string> foldedSubject;
    // The stored text begins with an empty line; the header ends at the next one.
    bool inHeader = false;
    // For the decoding only: the lines of the header as a list, from the
    // empty first line to the empty line that ends the header (a header of
    // more lines than kMaxDecodedLines is hostile, and what lies beyond stays
    // raw), the first Date field among them, and the lines, cut, that set the
    // From and Subject cells last.
    std::vector<std::string_view> lines;
    bool headerListed = false;
    std::size_t dateLine = kNoLine;
    std::string_view fromText;
    std::string_view subjectText;
    if (hooks.decode) lines.reserve(64);
    LineCursor cursor(stored);
    std::string_view line;
    for (std::size_t index = 0; cursor.Next(line); ++index) {
        if (hooks.decode && !headerListed && lines.size() < kMaxDecodedLines) {
            lines.push_back(line);
            headerListed = index > 0 && line.empty();
        }
        line = line.substr(0, kMaxScannedLine);
        inHeader = !line.empty() && (index == 1 || inHeader);
        const FieldMarks marks = FindFieldMarks(line);
        if (marks.date && inHeader && dateLine == kNoLine && index < kMaxDecodedLines &&
            line.size() > 4 && line[4] == ':' && EqualsLower(line.substr(0, 4), "date"))
            dateLine = index;
        std::exception_ptr sizeFailure;
        if (!size) {
            try {
                if (!listingLine)
                    throw Exception("List index out of bounds (" + std::to_string(n) + ")");
                size = ListingSize(*listingLine);
                sizeLength = static_cast<std::size_t>(
                    std::to_chars(sizeText, sizeText + sizeof sizeText, *size).ptr - sizeText);
            } catch (...) {
                sizeFailure = std::current_exception();
            }
        }
        // The cells are written in the table's row, which keeps the user's
        // tick; the row is shown again only when the line changed it. A line
        // that names no field changes nothing past the first.
        if (index == 0 || marks.from || marks.subject || marks.date) {
            table.UpdateRow(r, [&](StoredRow& row) {
                bool changed = false;
                if (marks.from && line.front() == 'F') {
                    const std::string_view value = From(line, 7);
                    if (!haveSender) {
                        haveSender = true;
                        table.SetSender(senderIndex, value, n);
                    }
                    changed |= table.SetText(row, row.caption, DisplayPart(value));
                    fromLine = index;
                    fromText = line;
                }
                if (marks.subject) {
                    std::string_view subject = From(line, 10);
                    subjectLine = index;
                    subjectText = line;
                    foldedSubject.reset();
                    // Mailers that fold a long subject before its first word
                    // leave the line itself empty ("Subject: ", then
                    // " =?utf-8?q?...?="): the value is then the continuation,
                    // unfolded. Only the field itself: a continuation line is
                    // never the start of another.
                    if (inHeader && EqualsLower(line.substr(0, 8), "subject:") && IsBlankText(subject)) {
                        foldedSubject = ContinuedValue(cursor);
                        if (foldedSubject) subject = *foldedSubject;
                    }
                    changed |= table.SetText(row, row.subItems[kSubject], subject);
                }
                const int subjectPicture = table.Text(row, row.subItems[kSubject]).empty()
                                               ? kPictureNoSubject
                                               : kNoPicture;
                changed |= subjectPicture != row.subjectPicture;
                row.subjectPicture = static_cast<std::int8_t>(subjectPicture);
                if (marks.date) changed |= table.SetText(row, row.subItems[kDate], From(line, 6));
                if (index == 0) {
                    row.subItems[kAttachment] =
                        table.Keep(row, mixed ? texts::kAttachmentYes : texts::kAttachmentNo);
                    if (mixed) row.attachmentPicture = kPictureAttachment;
                    changed = true;
                    if (size) row.subItems[kSize] = table.Keep(row, std::string_view(sizeText, sizeLength));
                }
                return changed;
            });
        }
        // A listing line without a number stops the check at the first line,
        // with the row as far as that line filled it.
        if (sizeFailure) std::rethrow_exception(sizeFailure);
        if (hooks.lineScanned) {
            hooks.lineScanned(n);
        } else {
            hooks.setProgress(n);
            hooks.processMessages();
        }
    }

    // The decoded From and Subject values; views of the text where they read
    // as received, else of the storage strings.
    if (hooks.decode && !lines.empty()) {
        std::size_t headerEnd = 1;
        while (headerEnd < lines.size() && !lines[headerEnd].empty()) ++headerEnd;
        // However many charsets the message names, it opens only so many
        // converters; the words past that stay as received.
        std::uint64_t opensLeft = kMaxConverterOpensPerMessage;
        // A header line continues on the lines that begin with a blank; a
        // body line that happened to win stands alone. A value of one line
        // in plain text is its own decoded form.
        auto decode = [&](std::size_t index, std::string_view cutLine, std::size_t start,
                          std::string& storage) -> std::string_view {
            const bool folded = index < headerEnd && index + 1 < lines.size() &&
                                !lines[index + 1].empty() && IsFoldBlank(lines[index + 1].front());
            const std::string_view raw = From(cutLine, start + 1);
            if (!folded && IsPlainHeaderText(raw)) return raw;
            storage = DecodeHeaderValue(
                index < headerEnd ? UnfoldFrom(lines, index, start, kMaxScannedLine) : std::string(raw),
                &opensLeft);
            return storage;
        };
        // A line past the decoded ones shows as received.
        const RowView shown = table.View(r);
        std::string_view readableCaption;
        if (fromLine != kNoLine) {
            if (fromLine < kMaxDecodedLines) {
                decodedFrom = decode(fromLine, fromText, 6, fromStorage);
            } else {
                fromStorage = RawHeaderText(shown.Caption());
                decodedFrom = fromStorage;
            }
            readableCaption = DisplayPart(decodedFrom);
        }
        if (subjectLine != kNoLine) {
            if (foldedSubject) {
                subjectStorage = DecodeHeaderValue(*foldedSubject, &opensLeft);
                decodedSubject = subjectStorage;
            } else if (subjectLine < kMaxDecodedLines) {
                decodedSubject = decode(subjectLine, subjectText, 9, subjectStorage);
            } else {
                subjectStorage = RawHeaderText(shown.SubItem(kSubject));
                decodedSubject = subjectStorage;
            }
        }
        std::optional<std::int64_t> date;
        // The first Date field of the header, unfolded.
        if (dateLine != kNoLine)
            date = ParseMailDate(
                std::string_view(UnfoldFrom(lines, dateLine, 5, std::string_view::npos))
                    .substr(0, kMaxScannedLine));
        // A readable form like the raw one is kept as the raw one's place.
        table.UpdateRow(r, [&](StoredRow& row) {
            auto keepReadable = [&](RowTextRef raw, std::string_view readable) {
                return table.Text(row, raw) == readable ? raw : table.Keep(row, readable);
            };
            row.decodedCaption = keepReadable(row.caption, readableCaption);
            row.decodedSubject = keepReadable(row.subItems[kSubject], decodedSubject);
            row.hasDate = date.has_value();
            row.date = date.value_or(0);
            row.decoded = true;
            return true;
        });
    }

    return r;
}

void TickRow(MessageTable& table, int r, std::string_view stored, std::string_view decodedFrom,
             std::string_view decodedSubject, const ScanHooks& hooks) {
    if (!hooks.spamEntry && !hooks.learnedScore) return;
    // The stored text, and with matchDecoded the decoded From and Subject.
    std::string withDecoded;
    std::string_view text = stored;
    if (hooks.decode && hooks.matchDecoded) {
        withDecoded.reserve(stored.size() + decodedFrom.size() + decodedSubject.size() + 4);
        withDecoded.append(stored).append("\r\n").append(decodedFrom).append("\r\n").append(
            decodedSubject);
        text = withDecoded;
    }
    std::optional<std::string> entry;
    if (hooks.spamEntry) entry = hooks.spamEntry(text);
    std::optional<LearnedScore> learned;
    if (hooks.learnedScore) learned = hooks.learnedScore(stored);
    // A block entry found means no trusted entry occurs; only a tick by the
    // score alone needs the trusted entries searched.
    const bool byScore = !entry && learned && learned->score >= hooks.learnedThreshold;
    const bool trusted = byScore && hooks.trusted && hooks.trusted(text);
    const TickDecision decision =
        DecideTick(std::move(entry), trusted, std::move(learned),
                   LearnedFilterOptions{true, hooks.learnedThreshold});
    table.UpdateRow(r, [&](StoredRow& row) {
        bool changed = false;
        if (decision.ticked && !row.checked) {
            row.checked = true;
            changed = true;
        }
        changed |= table.SetText(row, row.tickedBy, decision.blockEntry ? *decision.blockEntry : "");
        if (decision.learned && (!row.hasScore || row.learnedScore != decision.learned->score)) {
            row.hasScore = true;
            row.learnedScore = decision.learned->score;
            changed = true;
        }
        changed |= table.SetText(row, row.why, WhyText(decision));
        return changed;
    });
}

}  // namespace

void MakeMessageRow(MessageTable& table, int n, std::string_view stored,
                    std::optional<std::string_view> listingLine, const ScanHooks& hooks) {
    ReadableForms forms;
    const int r = ScanRow(table, n, stored, listingLine, hooks, forms);
    TickRow(table, r, stored, forms.from, forms.subject, hooks);
}

int ScanMessageRow(MessageTable& table, int n, std::string_view stored,
                   std::optional<std::string_view> listingLine, const ScanHooks& hooks,
                   DecodedValues* decoded) {
    ReadableForms forms;
    const int r = ScanRow(table, n, stored, listingLine, hooks, forms);
    if (decoded && hooks.decode && hooks.matchDecoded) {
        decoded->from.assign(forms.from);
        decoded->subject.assign(forms.subject);
    }
    return r;
}

void TickMessageRow(MessageTable& table, int r, std::string_view stored,
                    const DecodedValues& decoded, const ScanHooks& hooks) {
    TickRow(table, r, stored, decoded.from, decoded.subject, hooks);
}

namespace {

std::string WhyTextOf(bool checked, std::string_view why, std::optional<double> learnedScore) {
    if (checked && why.starts_with(texts::kTickedPrefix)) return std::string(why);
    if (!learnedScore) return std::string();
    return std::string(texts::kSpamScore) + ScoreText(*learnedScore);
}

}  // namespace

std::string RowWhyText(const MessageRow& row) {
    return WhyTextOf(row.checked, row.why, row.learnedScore);
}

std::string RowWhyText(const RowView& row) {
    return WhyTextOf(row.Checked(), row.Why(), row.LearnedScore());
}

}  // namespace skarrow
