#pragma once

#include <string>
#include <vector>

namespace skarrow::test {

/// A stored text made of these lines, each ended by CR LF.
inline std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace skarrow::test
