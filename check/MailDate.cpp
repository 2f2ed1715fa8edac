#include "check/MailDate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>

namespace skarrow {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(std::int64_t y, unsigned m) {
    static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                       31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// Reads the date's parts in order over a cursor that skips blanks and
// comments between them (comments may nest, RFC 5322 "CFWS").
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void SkipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (c == '(') {
                int depth = 0;
                while (pos_ < text_.size()) {
                    if (text_[pos_] == '\\') {
                        // A quoted character; a backslash at the very end
                        // quotes nothing.
                        pos_ = std::min(pos_ + 2, text_.size());
                        continue;
                    }
                    if (text_[pos_] == '(') ++depth;
                    if (text_[pos_] == ')' && --depth == 0) {
                        ++pos_;
                        break;
                    }
                    ++pos_;
                }
            } else {
                break;
            }
        }
    }
    bool AtEnd() {
        SkipSpace();
        return pos_ >= text_.size();
    }
    bool Take(char c) {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<int> Number(std::size_t minDigits, std::size_t maxDigits,
                              std::size_t* length = nullptr) {
        SkipSpace();
        std::size_t n = 0;
        int value = 0;
        while (pos_ + n < text_.size() && n < maxDigits + 1 && text_[pos_ + n] >= '0' &&
               text_[pos_ + n] <= '9') {
            value = value * 10 + (text_[pos_ + n] - '0');
            ++n;
        }
        if (n < minDigits || n > maxDigits) return std::nullopt;
        pos_ += n;
        if (length) *length = n;
        return value;
    }
    std::string_view Word() {
        SkipSpace();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && ((Upper(text_[pos_]) >= 'A' && Upper(text_[pos_]) <= 'Z')))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    char Peek() {
        SkipSpace();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<std::string_view, 7> kDayNames = {"MON", "TUE", "WED", "THU",
                                                       "FRI", "SAT", "SUN"};

struct NamedZone {
    std::string_view name;
    int minutes;
};
constexpr NamedZone kZones[] = {{"UT", 0},         {"UTC", 0},        {"GMT", 0},
                                {"Z", 0},          {"EST", -5 * 60},  {"EDT", -4 * 60},
                                {"CST", -6 * 60},  {"CDT", -5 * 60},  {"MST", -7 * 60},
                                {"MDT", -6 * 60},  {"PST", -8 * 60},  {"PDT", -7 * 60}};

}  // namespace

std::optional<std::int64_t> ParseMailDate(std::string_view text) {
    Reader r(text);
    // An optional day name, with or without its comma.
    if (std::isalpha(static_cast<unsigned char>(r.Peek()))) {
        const std::string_view name = r.Word();
        bool known = false;
        for (const std::string_view day : kDayNames)
            known = known || (name.size() >= 3 && EqualsNoCase(name.substr(0, 3), day));
        if (!known) return std::nullopt;
        r.Take(',');
    }
    const auto day = r.Number(1, 2);
    if (!day) return std::nullopt;
    r.Take('-');  // "1-Jun-2026", as some old mailers write it
    const std::string_view monthName = r.Word();
    unsigned month = 0;
    for (unsigned m = 0; m < kMonths.size() && month == 0 && monthName.size() >= 3; ++m)
        if (EqualsNoCase(monthName.substr(0, 3), kMonths[m])) month = m + 1;
    if (month == 0 || (monthName.size() != 3 && monthName.size() > 9)) return std::nullopt;
    r.Take('-');
    std::size_t yearLength = 0;
    const auto yearValue = r.Number(2, 4, &yearLength);
    if (!yearValue) return std::nullopt;
    std::int64_t year = *yearValue;
    // Obsolete years (RFC 5322, 4.3): two digits mean 2000-2049 or 1950-1999,
    // three digits count from 1900. The digit count decides, not the value.
    if (yearLength == 2) year += year < 50 ? 2000 : 1900;
    if (yearLength == 3) year += 1900;
    const auto hour = r.Number(1, 2);
    if (!hour || !r.Take(':')) return std::nullopt;
    const auto minute = r.Number(2, 2);
    if (!minute) return std::nullopt;
    int second = 0;
    if (r.Take(':')) {
        const auto s = r.Number(2, 2);
        if (!s) return std::nullopt;
        second = *s;
    }
    int zoneMinutes = 0;
    const char sign = r.Peek();
    if (sign == '+' || sign == '-') {
        r.Take(sign);
        const auto zone = r.Number(4, 4);
        if (!zone || *zone % 100 >= 60) return std::nullopt;
        zoneMinutes = (*zone / 100) * 60 + *zone % 100;
        if (sign == '-') zoneMinutes = -zoneMinutes;
    } else if (std::isalpha(static_cast<unsigned char>(sign))) {
        const std::string_view zone = r.Word();
        bool known = false;
        for (const NamedZone& z : kZones) {
            if (EqualsNoCase(zone, z.name)) {
                zoneMinutes = z.minutes;
                known = true;
                break;
            }
        }
        // Military zones were defined with the wrong sign in RFC 822; RFC 5322
        // says to read them as -0000, that is UTC with the zone unknown.
        if (!known && zone.size() != 1) return std::nullopt;
    }
    if (!r.AtEnd()) return std::nullopt;

    if (*day < 1 || *hour > 23 || *minute > 59 || second > 60) return std::nullopt;
    if (static_cast<unsigned>(*day) > DaysInMonth(year, month)) return std::nullopt;
    if (second == 60) second = 59;  // a leap second shows as the second before it
    const std::int64_t days = DaysFromCivil(year, month, static_cast<unsigned>(*day));
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + second -
                                 static_cast<std::int64_t>(zoneMinutes) * 60;
    // A zone can carry a date of year 1 or 9999 into year 0 or 10000, which
    // has no four-digit form; such a date is shown as it came.
    static const std::int64_t kFirst = DaysFromCivil(1, 1, 1) * 86400;
    static const std::int64_t kEnd = DaysFromCivil(10000, 1, 1) * 86400;
    if (seconds < kFirst || seconds >= kEnd) return std::nullopt;
    return seconds;
}

std::string FormatIsoUtc(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    CivilFromDays(days, y, m, d);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y),
                  m, d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
}

}  // namespace skarrow
