#pragma once
// The desktop program's own options, --help and --version. They are answered
// before QApplication exists, so that neither needs a display nor meets the
// single-instance guard (which would hand them to a running copy).

#include <optional>
#include <ostream>

namespace skarrow {

/// When an argument after the program name is "--help", "-h" or "--version",
/// writes the usage text or the version line to out and returns the exit
/// status (0); otherwise writes nothing and returns nothing, and the program
/// starts. The first of these arguments decides.
std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::ostream& out);

}  // namespace skarrow
