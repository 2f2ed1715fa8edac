#pragma once
// Message numbers as a user writes them on a command line: "3,5,9-12".

#include <string_view>
#include <vector>

#include "common/Status.h"

namespace skarrow {

/// The numbers of a list of numbers and ranges, ascending, each once.
/// Fails, naming the piece, on anything but digits, commas and dashes, on
/// an empty piece, a range that runs backwards, or a number outside
/// 1..highest.
Result<std::vector<int>> ParseMessageNumbers(std::string_view text, int highest);

}  // namespace skarrow
