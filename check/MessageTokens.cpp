#include "check/MessageTokens.h"


#include "check/AsciiText.h"
#include "check/BodyDecoder.h"
#include "check/HeaderDecoder.h"
#include "check/MessageActions.h"
#include "check/StoredText.h"

namespace skarrow {

namespace {

constexpr std::size_t kMinWord = 3;
constexpr std::size_t kMaxWord = 40;
constexpr std::size_t kMaxText = 256 * 1024;

bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c >= 0x80 || c == '$';
}

// Bytes that may stand inside a word: "e-mail", "o'clock", "shop.example",
// "me@host", "$1,000"; they never end one.
bool IsJoinByte(unsigned char c) {
    return c == '.' || c == '-' || c == '_' || c == '@' || c == '\'' || c == ',';
}

bool IsHostByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-';
}

char LowerByte(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool AllDigits(std::string_view word) {
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

std::uint64_t Digest(std::string_view token);

// The tokens met so far, each once. A check tokenizes thousands of
// messages, so a token is built in one reused buffer and kept only when its
// digest is new.
class Collector {
public:
    Collector() : table_(512, 0) {}

    void Add(std::string_view token) { Add(token, std::string_view(), false); }

    // prefix followed by word, lower case when asked.
    void Add(std::string_view prefix, std::string_view word, bool lower) {
        scratch_.assign(prefix);
        const std::size_t at = scratch_.size();
        scratch_.append(word);
        if (lower)
            for (std::size_t i = at; i < scratch_.size(); ++i) scratch_[i] = LowerByte(scratch_[i]);
        const std::uint64_t digest = Digest(scratch_);
        if (Insert(digest)) {
            list_.words.push_back(scratch_);
            list_.digests.push_back(digest);
        }
    }

    // The words of text, each under prefix; digits alone count only where
    // they may mean something (prices, years in a body), never in a header.
    void Words(std::string_view text, std::string_view prefix, bool digitsCount) {
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && !IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
            std::size_t end = i;
            std::size_t last = i;  // one past the last word byte
            while (end < text.size()) {
                const auto c = static_cast<unsigned char>(text[end]);
                if (IsWordByte(c)) {
                    last = ++end;
                } else if (IsJoinByte(c) && end + 1 < text.size() &&
                           IsWordByte(static_cast<unsigned char>(text[end + 1]))) {
                    ++end;
                } else {
                    break;
                }
            }
            Word(text.substr(i, last - i), prefix, digitsCount);
            i = end > i ? end : i + 1;
        }
    }

    void Word(std::string_view word, std::string_view prefix, bool digitsCount) {
        if (word.size() < kMinWord) return;
        if (word.size() > kMaxWord) {
            // A blob: only its kind and rough length say anything.
            const char length[2] = {static_cast<char>('0' + std::min<std::size_t>(word.size() / 10, 9)), 0};
            scratch2_.assign(prefix);
            scratch2_ += "long:";
            scratch2_ += length;
            Add(scratch2_);
            return;
        }
        if (!digitsCount && AllDigits(word)) return;
        if (digitsCount && AllDigits(word) && word.size() > 4) return;
        Add(prefix, word, true);
    }

    // "url:" tokens for the host of every link in text, and for its last two
    // labels, so that a.b.shop.example and shop.example meet.
    void Links(std::string_view text) {
        const std::string low = AsciiLowered(text);
        for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://"),
                                        std::string_view("www.")}) {
            std::size_t at = 0;
            while ((at = low.find(scheme, at)) != std::string::npos) {
                std::size_t begin = at + (scheme == "www." ? 0 : scheme.size());
                std::size_t end = begin;
                while (end < low.size() && IsHostByte(static_cast<unsigned char>(low[end]))) ++end;
                at = end > at ? end : at + 1;
                std::string_view host = std::string_view(low).substr(begin, end - begin);
                while (!host.empty() && (host.back() == '.' || host.back() == '-'))
                    host.remove_suffix(1);
                if (host.size() < 3 || host.size() > 80) continue;
                Add("url:", host, false);
                const std::size_t dot = host.rfind('.');
                if (dot != std::string_view::npos && dot > 0) {
                    const std::size_t before = host.rfind('.', dot - 1);
                    if (before != std::string_view::npos)
                        Add("url:", host.substr(before + 1), false);
                }
            }
        }
    }

    TokenList Take() { return std::move(list_); }

private:
    bool Insert(std::uint64_t digest) {
        if (digest == 0) digest = 1;  // 0 marks an empty slot
        if ((count_ + 1) * 2 > table_.size()) Grow();
        const std::size_t mask = table_.size() - 1;
        std::size_t slot = digest & mask;
        while (table_[slot] != 0) {
            if (table_[slot] == digest) return false;
            slot = (slot + 1) & mask;
        }
        table_[slot] = digest;
        ++count_;
        return true;
    }
    void Grow() {
        std::vector<std::uint64_t> old(table_.size() * 2, 0);
        old.swap(table_);
        const std::size_t mask = table_.size() - 1;
        for (std::uint64_t digest : old) {
            if (digest == 0) continue;
            std::size_t slot = digest & mask;
            while (table_[slot] != 0) slot = (slot + 1) & mask;
            table_[slot] = digest;
        }
    }

    std::vector<std::uint64_t> table_;
    std::size_t count_ = 0;
    std::string scratch_, scratch2_;
    TokenList list_;
};

bool IsListBookkeeping(std::string_view name) {
    for (std::string_view field : {"list-subscribe", "list-unsubscribe", "list-archive", "list-help",
                                   "list-post", "list-owner", "errors-to", "x-beenthere",
                                   "x-mailman-version"})
        if (name == field) return true;
    return false;
}

struct Field {
    std::string name;  // lower case
    std::string value;  // unfolded
};

// The header fields of the stored text's lines, unfolded.
std::vector<Field> HeaderFields(const std::vector<std::string_view>& lines) {
    std::vector<Field> fields;
    std::size_t i = (!lines.empty() && lines[0].empty()) ? 1 : 0;
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) break;
        if ((line[0] == ' ' || line[0] == '\t') && !fields.empty()) {
            if (fields.back().value.size() < 4096) {
                fields.back().value += ' ';
                fields.back().value += line;
            }
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon > 76) continue;
        fields.push_back({AsciiLowered(line.substr(0, colon)), std::string(line.substr(colon + 1))});
    }
    return fields;
}

// Removes HTML tags from a line (a tag may go on over the next lines:
// inTag carries that), noting their names and the links they hold.
std::string WithoutTags(std::string_view line, bool& inTag, Collector& out) {
    std::string text;
    std::size_t i = 0;
    while (i < line.size()) {
        if (inTag) {
            const std::size_t close = line.find('>', i);
            out.Links(line.substr(i, close == std::string_view::npos ? std::string_view::npos
                                                                    : close - i));
            if (close == std::string_view::npos) return text;
            inTag = false;
            i = close + 1;
            text += ' ';
            continue;
        }
        const char c = line[i];
        if (c == '<' && i + 1 < line.size()) {
            const char n = line[i + 1];
            const bool letter = (n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z');
            if (letter || n == '/' || n == '!') {
                std::size_t k = i + 1 + (letter ? 0 : 1);
                std::size_t e = k;
                while (e < line.size() && e - k < 12 &&
                       IsWordByte(static_cast<unsigned char>(line[e])))
                    ++e;
                if (e > k && letter) out.Add("html:", line.substr(k, e - k), true);
                inTag = true;
                i = e;
                continue;
            }
        }
        text += c;
        ++i;
    }
    return text;
}

// A header value as read: encoded words decoded when there are any.
std::string Readable(const std::string& value) {
    return value.find("=?") == std::string::npos ? value : DecodeHeaderValue(value);
}

// Whether a part of the text may be sent quoted-printable or base64
// ("Content-Transfer-Encoding: ..." in any case).
bool MayNeedDecoding(std::string_view text) {
    for (std::size_t at = text.find("ODING:"); at != std::string_view::npos;
         at = text.find("ODING:", at + 1))
        if (at + 6 < text.size()) return true;
    for (std::size_t at = text.find("oding:"); at != std::string_view::npos;
         at = text.find("oding:", at + 1)) {
        std::size_t k = at + 6;
        while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
        const std::string value = AsciiLowered(text.substr(k, 6));
        if (value == "quoted" || value == "base64") return true;
    }
    return false;
}

std::uint64_t Fnv1a(std::string_view text, std::uint64_t hash = 0xcbf29ce484222325ull) {
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

std::uint64_t Digest(std::string_view token) {
    return Mix(Fnv1a(token));
}

}  // namespace

std::uint64_t TokenDigest(std::string_view token) {
    return Digest(token);
}

std::vector<std::string> MessageTokens(std::string_view storedText) {
    return MessageTokenList(storedText).words;
}

TokenList MessageTokenList(std::string_view storedText) {
    // A header and a few body lines fit many times over; a server that
    // sends megabytes for one message gets no more of our time than this.
    storedText = storedText.substr(0, kMaxText);
    Collector out;
    const std::vector<std::string_view> lines = SplitLines(storedText);
    for (const Field& field : HeaderFields(lines)) {
        const std::string& name = field.name;
        if (name.size() > 30) continue;
        // A mailing list's bookkeeping fields repeat what List-Id says;
        // counted each, they would outvote the message itself.
        if (IsListBookkeeping(name)) continue;
        out.Add("hdr:", name, false);
        const std::string prefix = name + ":";
        if (name == "from" || name == "subject" || name == "reply-to" || name == "to" ||
            name == "cc" || name == "sender") {
            out.Words(Readable(field.value), prefix, false);
        } else if (name == "date") {
            // Only the day and the zone's form: the time says nothing.
            for (std::string_view value = field.value; !value.empty();) {
                const std::size_t space = value.find(' ');
                const std::string_view part = value.substr(0, space);
                if (!part.empty() && (part[0] == '+' || part[0] == '-' || (part[0] >= 'A' && part[0] <= 'Z')))
                    out.Add(prefix, part, true);
                if (space == std::string_view::npos) break;
                value.remove_prefix(space + 1);
            }
        } else {
            out.Words(field.value, prefix, false);
        }
        if (name == "subject") {
            // A shouting subject is a clue of its own.
            const std::string decoded = Readable(field.value);
            int upper = 0, lower = 0;
            for (char c : decoded) {
                upper += c >= 'A' && c <= 'Z';
                lower += c >= 'a' && c <= 'z';
            }
            if (upper >= 4 && lower == 0) out.Add("subject:*shouts*");
        }
    }

    // The body preview, decoded the way the preview pane shows it; most
    // mail needs no decoding, and a check scores thousands of messages.
    std::vector<std::string> decoded;
    if (MayNeedDecoding(storedText)) {
        decoded = DecodeBodyLines(DisplayLines(std::string(storedText)));
    } else {
        decoded.reserve(lines.size());
        for (std::size_t i = 1; i < lines.size() && !lines[i].starts_with("begin 6"); ++i)
            decoded.emplace_back(lines[i]);
    }
    std::size_t at = 0;
    while (at < decoded.size() && !decoded[at].empty()) ++at;
    std::size_t end = decoded.size();
    if (end > at + 1 && decoded[end - 1] == ".") --end;
    bool inTag = false;
    for (std::size_t i = at + 1; i < end; ++i) {
        const std::string text = WithoutTags(decoded[i], inTag, out);
        out.Links(text);
        out.Words(text, "", true);
    }
    return out.Take();
}

std::uint64_t MessageKey(std::string_view storedText) {
    const std::vector<std::string_view> lines = SplitLines(storedText, 400);
    for (const Field& field : HeaderFields(lines)) {
        if (field.name != "message-id") continue;
        std::string_view id = field.value;
        while (!id.empty() && (id.front() == ' ' || id.front() == '\t')) id.remove_prefix(1);
        while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.remove_suffix(1);
        if (!id.empty()) return Mix(Fnv1a(id, Fnv1a("message-id ")));
        break;
    }
    return Mix(Fnv1a(storedText, Fnv1a("text ")));
}

}  // namespace skarrow
