/*
 * Runs the settings steps of start-up, plus two path helpers. LoadStartupSettings works through
 * its steps in order against the store, fills one StartupSettings as it goes and returns it with
 * the first failure. NewInstallWorkDir and MakePrivateFolder touch only the environment and the
 * file system.
 */
#include "settings/StartupSettings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "settings/StoreLayout.h"

namespace skarrow {

std::string NewInstallWorkDir() {
    std::filesystem::path base;
    // XDG_DATA_HOME counts only when absolute. When HOME is also unset or empty, the result is
    // /.local/share/Quorvane/Skarrow.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && home[0] ? home : "/") / ".local" / "share";
    }
    return (base / "Quorvane" / "Skarrow").string();
}

bool MakePrivateFolder(const std::string& folder) {
    if (folder.empty()) return false;
    std::filesystem::path made;
    // For "/a/b" the parts are "/", "a" and "b", so "/", "/a" and "/a/b" are made in turn. EEXIST
    // lets existing folders pass with their own mode, and the umask can narrow 0700 further.
    for (const auto& part : std::filesystem::path(folder)) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    std::error_code ec;
    // EEXIST also comes back for a file of that name, so the last folder is checked to be a
    // directory.
    return std::filesystem::is_directory(folder, ec);
}

StartupSettings LoadStartupSettings(SettingsStore& store, const std::string& currentDir) {
    StartupSettings out;
    // Each failure returns a copy of out holding what the earlier steps filled in.
    auto fail = [&out](Status status) {
        out.status = std::move(status);
        return out;
    };

    // The program key and Options; Preview marks the very first start only.
    auto programExisted = store.KeyExists(layout::kProgramKey);
    if (!programExisted) return fail(programExisted.status());
    auto options = store.OpenKey(layout::kOptionsKey, true);
    if (!options) return fail(options.status());
    if (!programExisted.value()) {
        auto hasPreview = options.value().ValueExists(layout::kPreview);
        if (!hasPreview) return fail(hasPreview.status());
        if (!hasPreview.value()) {
            if (auto st = options.value().WriteString(layout::kPreview, layout::kFlagOn); !st) {
                return fail(st);
            }
        }
    }

    // The work directory: the current one on the first start, kept after.
    auto hasWorkDir = options.value().ValueExists(layout::kWorkDir);
    if (!hasWorkDir) return fail(hasWorkDir.status());
    if (!hasWorkDir.value()) {
        if (auto st = options.value().WriteString(layout::kWorkDir, currentDir); !st) {
            return fail(st);
        }
    }
    auto workDir = options.value().ReadString(layout::kWorkDir);
    if (!workDir) return fail(workDir.status());
    out.workDir = workDir.value();

    // The accounts, in the store's listing order. No Accounts key yet is an
    // empty list, not a failure.
    auto accountsExist = store.KeyExists(layout::kAccountsKey);
    if (!accountsExist) return fail(accountsExist.status());
    if (accountsExist.value()) {
        auto accounts = store.OpenKey(layout::kAccountsKey, false);
        if (!accounts) return fail(accounts.status());
        auto names = accounts.value().SubkeyNames();
        if (!names) return fail(names.status());
        for (const std::string& name : names.value()) {
            // The row goes in before its values are read, so a failure leaves it with its name and
            // an empty user or host.
            out.accounts.push_back(AccountRow{name, {}, {}});
            auto key = store.OpenKey(layout::AccountKey(name), false);
            if (!key) return fail(key.status());
            auto user = key.value().ReadString(layout::kUser);
            if (!user) return fail(user.status());
            out.accounts.back().user = user.value();
            auto host = key.value().ReadString(layout::kHost);
            if (!host) return fail(host.status());
            out.accounts.back().host = host.value();
        }
    }

    // The ticked row. A SelAccount of the wrong type ends the steps here.
    auto optionsAgain = store.OpenKey(layout::kOptionsKey, true);
    if (!optionsAgain) return fail(optionsAgain.status());
    auto hasSel = optionsAgain.value().ValueExists(layout::kSelAccount);
    if (!hasSel) return fail(hasSel.status());
    if (hasSel.value()) {
        auto sel = optionsAgain.value().ReadInteger(layout::kSelAccount);
        if (!sel) return fail(sel.status());
        // An index outside the rows leaves no row ticked: for example 2 with two accounts, or any
        // negative number.
        if (sel.value() >= 0 && sel.value() < static_cast<int>(out.accounts.size())) {
            out.tickedRow = sel.value();
        }
    }
    return out;
}

}  // namespace skarrow
