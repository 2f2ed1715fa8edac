#include "Program.h"

#include "filter/ui/FilterEntryDialog.h"
#include "filter/ui/SetupFilterDialog.h"
#include "settings/SettingsStore.h"
#include "settings/ui/AccountCommandsUi.h"

namespace skarrow {

Program::Program(SettingsStore& store, std::unique_ptr<Connection> connection,
                 MainWindow::VolumeKeySource volumeKey, ProgramPrompts prompts)
    : filter_(store) {
    mainWindow_ = std::make_unique<MainWindow>(store, filter_, std::move(connection), std::move(volumeKey),
                                      nullptr, std::move(prompts.main));
    // The dialogs have no parent window: they open centred on the screen.
    entryDialog_ = std::make_unique<FilterEntryDialog>(filter_);
    // The account editor is made afresh by each account command.
    setupFilter_ = std::make_unique<SetupFilterDialog>(filter_, *entryDialog_, nullptr, std::move(prompts.filter));

    MainWindow* mainWindow = mainWindow_.get();
    accounts_ = std::make_unique<AccountCommandsUi>(
        store, [mainWindow] { return mainWindow->VolumeKey(); }, [mainWindow] { return mainWindow->SelectedAccount(); },
        [mainWindow] { mainWindow->RebuildAccountsList(); }, mainWindow, std::move(prompts.accounts));
    AccountCommandsUi* accounts = accounts_.get();
    mainWindow_->BindAccountCommands([accounts] { accounts->NewAccount(); },
                                [accounts] { accounts->EditAccount(); },
                                [accounts] { accounts->DeleteAccount(); });
    SetupFilterDialog* setupFilter = setupFilter_.get();
    mainWindow_->BindSetupFilter([setupFilter] { setupFilter->ShowModal(); });
}

Program::~Program() {
    accounts_.reset();
    setupFilter_.reset();
    entryDialog_.reset();
    mainWindow_.reset();
}

}  // namespace skarrow
