#pragma once
// What a POP3 server says it can do, as its CAPA reply lists it (RFC 2449):
// one capability a line, a name followed by blank-separated arguments, names
// compared without regard to case. The client asks before logon and again
// after STLS, since a server may offer more once the connection is secure
// (RFC 2595); logon methods and unique ids are chosen from it.

#include <string>
#include <string_view>
#include <vector>

namespace skarrow {

class Capabilities {
public:
    /// The capabilities of a CAPA reply, from its text as the client collects
    /// a multi-line reply (the LF after the status line, the lines, the line
    /// "."). Empty capabilities stand for a server that refused CAPA.
    static Capabilities FromReplyText(std::string_view text);

    /// True when the server lists the capability name (any case).
    bool Has(std::string_view name) const;
    /// The arguments listed after name (for SASL, the mechanisms), or
    /// nothing when it is not listed or has none.
    std::vector<std::string> Arguments(std::string_view name) const;
    bool Empty() const { return lines_.empty(); }

    /// Adds one line of the reply (line end, if any, removed here).
    void AddLine(std::string_view line);

private:
    // Each capability line, trimmed, in the order listed.
    std::vector<std::string> lines_;
};

}  // namespace skarrow
