// Input: any bytes. They go through the header decoder (as a value, and as a
// header line the scan decodes with its continuation lines), the date parser
// and the body decoder. Whatever comes in, what comes out must be valid
// UTF-8 without control characters, and a date that parses must print and
// parse back to itself.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/BodyDecoder.h"
#include "check/CharsetConverter.h"
#include "check/HeaderDecoder.h"
#include "check/HeaderScan.h"
#include "check/MailDate.h"
#include "check/MessageActions.h"
#include "check/StoredText.h"

namespace {

void ExpectDisplayText(const std::string& text) {
    if (!skarrow::IsValidUtf8(text)) std::abort();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    ExpectDisplayText(skarrow::DecodeHeaderValue(input));

    if (const auto date = skarrow::ParseMailDate(input)) {
        // The same instant written as an RFC 5322 date in UTC must parse back
        // to the same seconds.
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const std::string iso = skarrow::FormatIsoUtc(*date);  // YYYY-MM-DDTHH:MM:SSZ
        if (iso.size() == 20 && iso[0] != '0') {
            const int month = std::atoi(iso.substr(5, 2).c_str());
            if (month < 1 || month > 12) std::abort();
            const std::string again = iso.substr(8, 2) + " " + kMonths[month - 1] + " " +
                                      iso.substr(0, 4) + " " + iso.substr(11, 8) + " +0000";
            if (skarrow::ParseMailDate(again) != date) std::abort();
        }
    }

    // The input as a whole message: the scan's readable forms, and the body
    // preview decoded.
    const std::string stored = skarrow::MakeStoredText(input);
    static skarrow::MessageTable table;
    table.ClearRows();
    table.ClearSenders();
    skarrow::ScanHooks hooks;
    hooks.processMessages = [] {};
    hooks.setProgress = [](int) {};
    hooks.decode = true;
    try {
        skarrow::MakeMessageRow(table, 1, stored, std::string_view("1 1"), hooks);
    } catch (...) {
        std::abort();  // a listing line with a number never fails the scan
    }
    const skarrow::MessageRow& row = table.Row(0);
    ExpectDisplayText(row.decodedCaption);
    ExpectDisplayText(row.decodedSubject);

    const std::vector<std::string> decoded =
        skarrow::DecodeBodyLines(skarrow::DisplayLines(stored));
    for (const std::string& line : decoded)
        if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos)
            std::abort();
    return 0;
}
