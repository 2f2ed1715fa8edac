#pragma once
// The start-up steps that read and write the settings store: the program key
// and Options, the work directory, the account rows and the ticked row.

#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

namespace skarrow {

/// One row of the accounts list.
struct AccountRow {
    std::string name;
    std::string user;
    std::string host;
};

/// What the start-up steps found, as far as they got.
struct StartupSettings {
    /// The work directory read from WorkDir; "" when that step was not reached.
    std::string workDir;
    /// The accounts in the store's listing order.
    std::vector<AccountRow> accounts;
    /// The row to tick: SelAccount when it names a row.
    std::optional<int> tickedRow;
    /// The failure that ended the steps early, or success.
    Status status;
};

/// The work directory of a new installation: the program's data folder,
/// $XDG_DATA_HOME/Quorvane/Skarrow ($HOME/.local/share/... when XDG_DATA_HOME
/// is unset or not absolute).
std::string NewInstallWorkDir();

/// Makes folder and every missing folder above it, each readable by its
/// owner only (0700); a folder that exists is left as it is. False when one
/// could not be made.
bool MakePrivateFolder(const std::string& folder);

/// Runs the store steps of the main window's creation, in order: make sure
/// Options exists (writing Preview = "1" on the very first start), write
/// currentDir (the work directory of a new installation) as WorkDir when absent and read WorkDir back, list the accounts
/// with their User and Host, read SelAccount. A store failure ends the
/// remaining steps silently; the result holds what was done so far.
StartupSettings LoadStartupSettings(SettingsStore& store, const std::string& currentDir);

}  // namespace skarrow
