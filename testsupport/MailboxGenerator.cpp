// Maildir layout: cur/, new/ and tmp/; one file per message, LF line ends.
// Files in cur/ are named "<time>.M<n>P1.skarrow:2," (or as delivered, see
// MaildirNames) with a time that grows with the message number, which is the
// order the server numbers them in.

#include "MailboxGenerator.h"

#include <iconv.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unordered_map>

namespace skarrow::testsupport {

namespace fs = std::filesystem;

namespace {

constexpr std::array kFirst = {"Anna",  "Bruno", "Clara", "Diego", "Elena", "Farid",
                               "Greta", "Hugo",  "Ines",  "Jonas", "Karla", "Lukas"};
constexpr std::array kLast = {"Berg",   "Costa", "Dahl",    "Eriksen", "Fischer",
                              "Garcia", "Holm",  "Ivanova", "Jansen",  "Kowalski"};
constexpr std::array kDomains = {"example.org", "example.net", "mail.example.com",
                                 "offers.example.biz"};
constexpr std::array kWords = {"meeting", "invoice", "cheap",  "report", "holiday", "offer",
                               "update",  "winner",  "photos", "budget", "lunch",   "prize"};
constexpr std::array kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::vector<TestMessage> GenerateMessages(int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](const auto& list) { return list[rng() % list.size()]; };
    std::vector<TestMessage> messages;
    messages.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
        TestMessage m;
        m.number = n;
        const std::string first = pick(kFirst);
        const std::string last = pick(kLast);
        const std::string name = first + " " + last;
        // The number in the local part keeps every sender distinct.
        m.address = first + "." + last + std::to_string(n) + "@" + pick(kDomains);
        for (char& c : m.address)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        switch (n % 3) {
            case 0:
                m.from = "\"" + name + "\" <" + m.address + ">";
                break;
            case 1:
                m.from = name + " <" + m.address + ">";
                break;
            default:
                m.from = m.address;
                break;
        }
        m.subject = std::string(pick(kWords)) + " " + pick(kWords) + " #" + std::to_string(n);
        char date[64];
        std::snprintf(date, sizeof date, "%s, %d %s 2026 %02d:%02d:%02d +0100", pick(kDays),
                      static_cast<int>(1 + rng() % 28), pick(kMonths), static_cast<int>(rng() % 24),
                      static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
        m.date = date;
        m.messageId = "<msg" + std::to_string(n) + "." + std::to_string(seed) + "@skarrow.test>";
        m.multipart = rng() % 4 == 0;
        const int lines = 2 + static_cast<int>(rng() % 6);
        for (int i = 0; i < lines; ++i) {
            m.bodyLines.push_back("Line " + std::to_string(i + 1) + " about the " + pick(kWords) +
                                  ".");
        }
        // A line that begins with a dot, to be byte-stuffed on the wire.
        m.bodyLines.push_back(".signed " + last);

        std::string& t = m.text;
        t = "Return-Path: <" + m.address + ">\n";
        t += "From: " + m.from + "\n";
        t += "To: skarrow@localhost\n";
        t += "Subject: " + m.subject + "\n";
        t += "Date: " + m.date + "\n";
        t += "Message-ID: " + m.messageId + "\n";
        t += "MIME-Version: 1.0\n";
        if (m.multipart) {
            t += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(n) + "\"\n\n";
            t += "--b" + std::to_string(n) + "\nContent-Type: text/plain\n\n";
        } else {
            t += "Content-Type: text/plain; charset=us-ascii\n\n";
        }
        for (const std::string& line : m.bodyLines) t += line + "\n";
        if (m.multipart) {
            t += "--b" + std::to_string(n) +
                 "\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
                 "Content-Transfer-Encoding: base64\n\nAAECAwQFBgcICQ==\n--b" +
                 std::to_string(n) + "--\n";
        }
        messages.push_back(std::move(m));
    }
    return messages;
}

namespace {

// text (UTF-8) in charset, by iconv; empty when it cannot be converted.
std::string FromUtf8(const std::string& text, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return {};
    out.resize(out.size() - outLeft);
    return out;
}

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::string QuotedWord(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '_';
        } else if (c >= 0x80 || c == '=' || c == '?' || c == '_' || c < 0x20) {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string EncodedWord(const std::string& utf8, const char* charset, bool q) {
    const std::string bytes = FromUtf8(utf8, charset);
    return std::string("=?") + charset + (q ? "?Q?" : "?B?") + (q ? QuotedWord(bytes) : Base64(bytes)) +
           "?=";
}

struct Script {
    const char* charset;
    bool q;
    const char* name;
    const char* subject;
};
constexpr Script kScripts[] = {
    {"UTF-8", false, "Jörg Müller", "🎁 Du hast gewonnen"},
    {"UTF-8", true, "Zoë Ångström", "Grüße aus Köln"},
    {"ISO-8859-1", true, "Inès Lefèvre", "Café crème à emporter"},
    {"KOI8-R", false, "Алексей Смирнов", "Скидки недели"},
    {"GBK", false, "王小明", "您的发票已开具"},
    {"Big5", false, "陳大文", "會議通知"},
    {"Shift_JIS", false, "佐藤花子", "お知らせ"},
    {"ISO-2022-JP", false, "鈴木一郎", "こんにちは"},
    {"EUC-KR", false, "김민준", "안녕하세요"},
};

}  // namespace

std::vector<TestMessage> WithEncodedHeaders(std::vector<TestMessage> messages) {
    for (TestMessage& m : messages) {
        const Script& script = kScripts[static_cast<std::size_t>(m.number) % std::size(kScripts)];
        const std::string oldFrom = "From: " + m.from + "\n";
        const std::string oldSubject = "Subject: " + m.subject + "\n";
        m.from = EncodedWord(script.name, script.charset, script.q) + " <" + m.address + ">";
        m.subject = EncodedWord(script.subject, script.charset, script.q) + " #" +
                    std::to_string(m.number);
        if (const auto at = m.text.find(oldFrom); at != std::string::npos)
            m.text.replace(at, oldFrom.size(), "From: " + m.from + "\n");
        if (const auto at = m.text.find(oldSubject); at != std::string::npos)
            m.text.replace(at, oldSubject.size(), "Subject: " + m.subject + "\n");
    }
    return messages;
}

std::vector<TestMessage> WithTraceHeaders(std::vector<TestMessage> messages) {
    std::mt19937 rng;
    // Letters of a base64 signature; the same for the same message number.
    auto base64 = [&rng](std::size_t length) {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < length; ++i) out += kAlphabet[rng() % 64];
        return out;
    };
    for (TestMessage& m : messages) {
        rng.seed(static_cast<std::uint32_t>(m.number));
        const std::string domain = m.address.substr(m.address.find('@') + 1);
        std::string h;
        for (int hop = 1; hop <= 3; ++hop) {
            const std::string mx = "mx" + std::to_string(hop) + "." + domain;
            h += "Received: from " + mx + " (" + mx + " [192.0.2." +
                 std::to_string(1 + rng() % 250) +
                 "])\n\tby mail.skarrow.test (Postfix) with ESMTPS id " + base64(12) +
                 "\n\tfor <user@skarrow.test>; " + m.date + "\n";
        }
        h += "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=" + domain +
             "; s=selector1;\n\th=from:to:subject:date:message-id:mime-version;\n\tbh=" +
             base64(44) + ";\n\tb=" + base64(70) + "\n\t " + base64(70) + "\n\t " + base64(70) +
             "\n\t " + base64(40) + "\n";
        h += "Authentication-Results: mail.skarrow.test;\n\tdkim=pass header.d=" + domain +
             " header.s=selector1 header.b=" + base64(8) +
             ";\n\tspf=pass (mail.skarrow.test: domain of " + m.address +
             " designates 192.0.2.7 as permitted sender) smtp.mailfrom=" + m.address +
             ";\n\tdmarc=pass (p=NONE sp=NONE dis=NONE) header.from=" + domain + "\n";
        h += "List-Unsubscribe: <mailto:unsubscribe-" + std::to_string(m.number) + "@" + domain +
             ">, <https://" + domain + "/unsubscribe?id=" + base64(24) + ">\n";
        h += "X-Mailer: Skarrow Test Generator 1.0\nX-Spam-Score: " + std::to_string(rng() % 10) +
             "." + std::to_string(rng() % 10) + "\n";
        m.text = h + m.text;
    }
    return messages;
}

std::vector<TestMessage> WithHostileCharsets(std::vector<TestMessage> messages,
                                             const std::vector<std::string>& charsets) {
    constexpr std::size_t kEncodedWords = 64;
    std::size_t next = 0;
    for (TestMessage& m : messages) {
        const std::string oldSubject = "Subject: " + m.subject + "\n";
        std::string subject;
        for (std::size_t k = 0; k < kEncodedWords && !charsets.empty(); ++k) {
            if (k > 0) subject += "\n ";
            subject += "=?" + charsets[next++ % charsets.size()] + "?Q?w=E9?=";
        }
        m.subject = subject;
        if (const auto at = m.text.find(oldSubject); at != std::string::npos)
            m.text.replace(at, oldSubject.size(), "Subject: " + m.subject + "\n");
    }
    return messages;
}

std::vector<std::string> IconvCharsetNames(std::size_t count) {
    std::vector<std::string> names;
    FILE* list = popen("iconv -l", "r");
    if (!list) return names;
    std::string name;
    for (int c = 0; c != EOF;) {
        c = std::fgetc(list);
        const bool part = c != EOF && c != ',' && c != '/' && c != ' ' && c != '\n';
        if (part) {
            name += static_cast<char>(c);
            continue;
        }
        if (!name.empty()) {
            const iconv_t cd = iconv_open("UTF-8", name.c_str());
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(cd);
                names.push_back(name);
            }
            name.clear();
        }
    }
    pclose(list);
    if (names.size() <= count) return names;
    // Spread over the whole list: neighbours are often names of one charset
    // ("437", "CP437"), and a hostile sender names many different ones.
    std::vector<std::string> spread;
    for (std::size_t i = 0; i < count; ++i) spread.push_back(names[i * names.size() / count]);
    return spread;
}

namespace {

// The part of a file name before its sizes and flags: the same for the same
// message number, so that a message written again replaces the old file.
std::string BaseName(const TestMessage& m, MaildirNames names) {
    constexpr long long kBaseTime = 1700000000;
    const std::string time = std::to_string(kBaseTime + m.number);
    if (names == MaildirNames::Short) return time + ".M" + std::to_string(m.number) + "P1.skarrow";
    // Microseconds scattered as a clock gives them, and one delivery process
    // (a growing process id) per message.
    const auto n = static_cast<std::uint32_t>(m.number);
    const std::uint32_t usecs = (n * 2654435761u) % 1000000u;
    return time + ".M" + std::to_string(usecs) + "P" + std::to_string(2000 + n * 7 % 4000000) +
           ".mail.skarrow.test";
}

std::string FileName(const TestMessage& m, MaildirNames names) {
    if (names == MaildirNames::Short) return BaseName(m, names) + ":2,";
    std::size_t lineEnds = 0;
    for (char c : m.text) lineEnds += c == '\n' ? 1 : 0;
    return BaseName(m, names) + ",S=" + std::to_string(m.text.size()) +
           ",W=" + std::to_string(m.text.size() + lineEnds) + ":2,";
}

}  // namespace

void WriteMaildir(const std::string& maildir, const std::vector<TestMessage>& messages,
                  MaildirNames names) {
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(fs::path(maildir) / sub);
    const fs::path cur = fs::path(maildir) / "cur";
    // A delivered name carries the size: a message written again under its
    // number gets another name, so the old file goes first.
    std::unordered_map<std::string, fs::path> present;
    if (names == MaildirNames::Delivered) {
        for (const auto& entry : fs::directory_iterator(cur)) {
            const std::string name = entry.path().filename().string();
            present.emplace(name.substr(0, name.find_first_of(",:")), entry.path());
        }
    }
    for (const TestMessage& m : messages) {
        if (const auto old = present.find(BaseName(m, names)); old != present.end())
            fs::remove(old->second);
        std::ofstream out(cur / FileName(m, names), std::ios::binary);
        out << m.text;
        if (!out) throw std::runtime_error("cannot write message " + std::to_string(m.number));
    }
}

int MaildirMessageCount(const std::string& maildir) {
    int count = 0;
    for (const char* sub : {"cur", "new"}) {
        const fs::path dir = fs::path(maildir) / sub;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) ++count;
        }
    }
    return count;
}

bool MaildirHasMessage(const std::string& maildir, const std::string& marker) {
    for (const char* sub : {"cur", "new"}) {
        const fs::path dir = fs::path(maildir) / sub;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            if (text.find(marker) != std::string::npos) return true;
        }
    }
    return false;
}

}  // namespace skarrow::testsupport
