#include "Program.h"

#include "filter/ui/TForm6.h"
#include "filter/ui/TForm9.h"
#include "settings/SettingsStore.h"
#include "settings/ui/AccountCommandsUi.h"

namespace skarrow {

Program::Program(SettingsStore& store, std::unique_ptr<Connection> connection,
                 TForm3::VolumeKeySource volumeKey, ProgramPrompts prompts)
    : filter_(store) {
    form3_ = std::make_unique<TForm3>(store, filter_, std::move(connection), std::move(volumeKey),
                                      nullptr, std::move(prompts.main));
    // The dialogs have no parent window: they open centred on the screen.
    form6_ = std::make_unique<TForm6>(filter_);
    // The account editor is made afresh by each account command.
    form9_ = std::make_unique<TForm9>(filter_, *form6_, nullptr, std::move(prompts.filter));

    TForm3* form3 = form3_.get();
    accounts_ = std::make_unique<AccountCommandsUi>(
        store, [form3] { return form3->VolumeKey(); }, [form3] { return form3->SelectedAccount(); },
        [form3] { form3->RebuildAccountsList(); }, form3, std::move(prompts.accounts));
    AccountCommandsUi* accounts = accounts_.get();
    form3_->BindAccountCommands([accounts] { accounts->NewAccount(); },
                                [accounts] { accounts->EditAccount(); },
                                [accounts] { accounts->DeleteAccount(); });
    TForm9* form9 = form9_.get();
    form3_->BindSetupFilter([form9] { form9->ShowModal(); });
}

Program::~Program() {
    accounts_.reset();
    form9_.reset();
    form6_.reset();
    form3_.reset();
}

}  // namespace skarrow
