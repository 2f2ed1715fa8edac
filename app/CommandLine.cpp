/*
 * Looks through the arguments for the info options and writes a fixed usage text or a version
 * line. The version is joined in at compile time from SKARROW_VERSION, and the #error stops any
 * build that leaves it undefined.
 */
#include "CommandLine.h"

#include <string_view>

#ifndef SKARROW_VERSION
#error "SKARROW_VERSION must be defined by the build"
#endif

namespace skarrow {

namespace {

constexpr std::string_view kUsage =
    "Usage: skarrow [--help | --version]\n"
    "\n"
    "Screens a POP3 mailbox for spam without downloading the mail. For the account\n"
    "ticked in the window it fetches each message's header and first body lines,\n"
    "lists them, ticks the messages that the block list marks as spam, and deletes\n"
    "the ticked ones on the server when asked.\n"
    "\n"
    "Only one copy runs per user: starting it again brings the running copy forward\n"
    "and ends. The same check without a window: skarrow-check --help.\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Settings and accounts: $XDG_CONFIG_HOME/Quorvane/Skarrow/settings.sqlite\n"
    "(default ~/.config/Quorvane/Skarrow/settings.sqlite); the block list:\n"
    "Spamers.txt in the work directory. See skarrow(1).\n";

}  // namespace

std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::ostream& out) {
    // Index 0 is the program name. The loop returns at the first match, so "--version --help"
    // prints only the version, and other arguments are passed over, not rejected.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            out << kUsage;
            return 0;
        }
        if (argument == "--version") {
            // Adjacent literals join at compile time, so SKARROW_VERSION must expand to a string
            // literal.
            out << "skarrow " SKARROW_VERSION "\n";
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace skarrow
