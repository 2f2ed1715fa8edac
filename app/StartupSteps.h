#pragma once
// The windowless steps of the program's start, run again after every account
// command: the volume key, the store's Options and work directory (which the
// Setup Filter model then reads its list from), the accounts to list, and what
// is wrong with the store. The main window shows what they found.

#include <functional>
#include <string>

#include "settings/StartupSettings.h"

namespace skarrow {

class SettingsStore;
class SetupFilterModel;

class StartupSteps {
public:
    using VolumeKeySource = std::function<std::string()>;

    /// store and filter must outlive the steps.
    StartupSteps(SettingsStore& store, SetupFilterModel& filter, VolumeKeySource volumeKey);

    /// Builds the volume key, runs the store's start-up steps
    /// (LoadStartupSettings with newWorkDir, which is made, owner only, when
    /// it becomes the work directory), hands the work directory to the
    /// filter model and, the first time it is known, removes the temporary
    /// files of interrupted writes of its list. Returns the accounts to list
    /// and the row to tick. A store failure ends the remaining steps silently;
    /// a failure of the volume key source passes to the caller.
    StartupSettings Run(const std::string& newWorkDir);

    /// What the status line should say after the last Run: what is wrong with
    /// the store, or its notice the first time there is one; empty otherwise.
    const std::string& StatusText() const { return statusText_; }
    /// What is wrong with the settings store, or empty.
    const std::string& StoreProblem() const { return storeProblem_; }
    const std::string& VolumeKey() const { return volumeKey_; }
    const std::string& WorkDir() const { return workDir_; }

private:
    SettingsStore& store_;
    SetupFilterModel& filter_;
    VolumeKeySource volumeKeySource_;
    std::string volumeKey_;
    std::string workDir_;
    std::string storeProblem_;
    std::string statusText_;
    bool noticeShown_ = false;
    bool staleWritesRemoved_ = false;
};

}  // namespace skarrow
