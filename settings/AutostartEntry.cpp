/*
 * Writes and removes the XDG autostart desktop entry. The folder is fixed at construction, from
 * XDG_CONFIG_HOME or else HOME. Path joins that folder with the desktop id. Enabled only tests
 * whether that file exists. Enable writes a temporary file beside the entry and renames it over
 * the entry, and Disable deletes the entry.
 */
#include "settings/AutostartEntry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace skarrow {

namespace {

std::string UserAutostartFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only as an absolute path; anything else is ignored.
    if (config && config[0] == '/') return std::string(config) + "/autostart";
    const char* home = std::getenv("HOME");
    // With HOME unset, the result is "/.config/autostart", which sits at the filesystem root.
    return std::string(home ? home : "") + "/.config/autostart";
}

// Exec= takes a command line of its own quoting rules: a path with a blank or
// a quote goes in double quotes, with ", `, $ and \ escaped by a backslash.
std::string ExecArgument(const std::string& program) {
    // A path with none of these characters stays bare; "/opt/my app/x" becomes "/opt/my app/x" in
    // double quotes.
    if (program.find_first_of(" \t\"'`$\\") == std::string::npos) return program;
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

AutostartEntry::AutostartEntry() : folder_(UserAutostartFolder()) {
}

AutostartEntry::AutostartEntry(std::string folder) : folder_(std::move(folder)) {
}

std::string AutostartEntry::Path() const {
    return folder_ + "/" + kDesktopId + ".desktop";
}

bool AutostartEntry::Enabled() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(Path(), ec);
}

Status AutostartEntry::Enable(const std::string& program) const {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) return Status::Error("cannot make " + folder_ + ": " + ec.message());
    const std::string temporary = Path() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Skarrow\n"
               "Comment=Screen a POP3 mailbox for spam\n"
               "Exec="
            << ExecArgument(program)
            << "\n"
               "Icon="
            << kDesktopId
            << "\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        // Flushing before the test makes a failed write show up here rather than go unreported
        // when the file closes.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return Status::Error("cannot write " + temporary);
        }
    }
    // Both names are in the same folder, so the rename replaces an older entry in one step and no
    // half-written entry is ever seen.
    std::filesystem::rename(temporary, Path(), ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return Status::Error("cannot write " + Path());
    }
    return {};
}

Status AutostartEntry::Disable() const {
    std::error_code ec;
    // A missing file makes remove return false without setting ec, so it counts as success.
    std::filesystem::remove(Path(), ec);
    if (ec) return Status::Error("cannot remove " + Path() + ": " + ec.message());
    return {};
}

}  // namespace skarrow
