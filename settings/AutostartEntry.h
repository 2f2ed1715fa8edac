#pragma once
// "Start Skarrow when I log in": an XDG autostart entry, the file
// $XDG_CONFIG_HOME/autostart/com.quorvane.Skarrow.desktop (default
// ~/.config/autostart/...). Desktops that follow the XDG autostart rules
// start every such entry when the user logs in. Its presence
// is the option: there is no value in the settings store for it.
//
// File format (the freedesktop desktop entry format): a "[Desktop Entry]" group of
// Key=Value lines, UTF-8, LF line ends.

#include <string>

#include "common/Status.h"

namespace skarrow {

class AutostartEntry {
public:
    /// The desktop entry id shared with the program's menu entry.
    static constexpr char kDesktopId[] = "com.quorvane.Skarrow";

    /// The entry of the user's autostart folder ($XDG_CONFIG_HOME, else
    /// $HOME/.config).
    AutostartEntry();
    /// The entry in the given autostart folder (tests).
    explicit AutostartEntry(std::string folder);

    /// The path of the entry file.
    std::string Path() const;
    /// True when the entry file exists.
    bool Enabled() const;
    /// Writes the entry so that logging in runs program (an absolute path),
    /// replacing an older one; the folder is made when missing. The file is
    /// written to a temporary name and renamed into place.
    Status Enable(const std::string& program) const;
    /// Removes the entry (a missing one is no error).
    Status Disable() const;

private:
    std::string folder_;
};

}  // namespace skarrow
