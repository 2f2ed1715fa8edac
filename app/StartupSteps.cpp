#include "StartupSteps.h"

#include "filter/FilterListFile.h"
#include "filter/SetupFilterModel.h"
#include "settings/SettingsStore.h"

namespace skarrow {

StartupSteps::StartupSteps(SettingsStore& store, SetupFilterModel& filter,
                           VolumeKeySource volumeKey)
    : store_(store), filter_(filter), volumeKeySource_(std::move(volumeKey)) {
}

StartupSettings StartupSteps::Run(const std::string& newWorkDir) {
    statusText_.clear();
    volumeKey_ = volumeKeySource_ ? volumeKeySource_() : std::string();
    StartupSettings settings = LoadStartupSettings(store_, newWorkDir);
    // A new installation's folder is made the first time it is the work
    // directory; a stored WorkDir elsewhere is used as it is.
    if (!settings.workDir.empty() && settings.workDir == newWorkDir) MakePrivateFolder(newWorkDir);
    // A store that cannot be used at all is said (in the status line, and in a
    // box at start), with its path and what is wrong; an empty accounts list
    // alone would say nothing.
    if (Status usable = store_.Verify(); !usable) {
        storeProblem_ = usable.message();
        statusText_ = storeProblem_;
    } else {
        storeProblem_.clear();
        if (!store_.Notice().empty() && !noticeShown_) {
            statusText_ = store_.Notice();
            noticeShown_ = true;
        }
    }
    // A failure before WorkDir was read leaves the work directory as it was.
    if (settings.status.ok() || !settings.workDir.empty()) {
        workDir_ = settings.workDir;
        filter_.SetWorkDir(workDir_);
        // Writes of the filter list that kill -9 cut short leave their
        // temporary files; the first start that knows the folder removes them.
        if (!staleWritesRemoved_) {
            RemoveStaleTemporaryFiles(filter_.FilterListFile());
            staleWritesRemoved_ = true;
        }
    }
    return settings;
}

}  // namespace skarrow
