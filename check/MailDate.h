#pragma once
// The Date header of a message as a point in time (RFC 5322, section 3.3,
// with the obsolete forms of section 4.3 that old and careless mailers still
// send: two- and three-digit years, named zones, comments, missing seconds).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skarrow {

/// Seconds since 1970-01-01 00:00 UTC of a date such as
/// "Mon, 01 Jun 2026 10:00:00 +0200" (day name optional, seconds optional;
/// zones +hhmm/-hhmm, UT, GMT, Z, EST/EDT, CST/CDT, MST/MDT, PST/PDT, a
/// military letter or none at all read as UTC; years 0-49 as 20yy, 50-999
/// as 1900 + y). Nothing when the text is not such a date, names a day that
/// does not exist, or falls outside the years 0001 to 9999 in UTC.
std::optional<std::int64_t> ParseMailDate(std::string_view text);

/// The time as "YYYY-MM-DDTHH:MM:SSZ" (ISO 8601, UTC).
std::string FormatIsoUtc(std::int64_t seconds);

}  // namespace skarrow
