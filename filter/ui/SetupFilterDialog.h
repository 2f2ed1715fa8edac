#pragma once
// The Setup Filter window: shows the filter list split into the Spamers and
// Friends lists, runs Add, Edit and Delete through the Add Spamer dialog, and
// holds the four filter options, each stored the moment it changes. The state
// and the file work belong to SetupFilterModel; the window reads its controls,
// calls the model and shows what it returns.
//
// It is created once, when the program starts (reading the options from the
// store then), hidden between uses, and shown modally by ShowModal().

#include <QDialog>
#include <optional>
#include <string>
#include <utility>

#include "ui/Prompts.h"
#include "filter/SetupFilterModel.h"
#include "filter/ui/LearnFromFolderDialog.h"
#include "settings/AutostartEntry.h"

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace skarrow {

class FilterListWidget;
class LinesSpinBox;
class FilterEntryDialog;

class SetupFilterDialog : public QDialog {
    Q_OBJECT

public:
    /// model and entryDialog must outlive the window. Reads the options from the
    /// store into the model and the controls.
    SetupFilterDialog(SetupFilterModel& model, FilterEntryDialog& entryDialog, QWidget* parent = nullptr,
           Prompts prompts = Prompts::Standard());

    /// Shows the window modally; returns its result. Every way of closing it
    /// writes the master list to the file.
    int ShowModal();

    /// Reloads the master list from the file and rebuilds the Spamers and
    /// Friends lists. Returns the model's failure ("Cannot open file ...")
    /// without showing it; the visible lists are then empty.
    Status ReloadFilterList();

    /// Learns the mail at path (a folder, an mbox file or a message) as kind
    /// into the counts file of the work folder, on a thread of its own under a
    /// progress box whose Cancel ends it after the batch under way; then
    /// says how many messages were learned, or why it failed.
    void LearnFromMail(const QString& path, MailKind kind);
    /// How "Learn from a folder…" picks a folder or file (tests answer it).
    void SetMailChooser(LearnFromFolderDialog::Chooser chooser) { chooser_ = std::move(chooser); }

    /// Where "Start Skarrow when I log in" writes, and the program it starts
    /// (by default the user's autostart folder and this program).
    void SetAutostart(AutostartEntry entry, std::string program);

    FilterListWidget* MasterListBox() const { return masterList_; }
    FilterListWidget* SpamersList() const { return spamersList_; }
    FilterListWidget* FriendsList() const { return friendsList_; }
    LinesSpinBox* LinesSpin() const { return linesSpin_; }
    QCheckBox* LearnBox() const { return learnBox_; }
    QCheckBox* NoConfirmationBox() const { return noConfirmationBox_; }
    QCheckBox* UseFilterBox() const { return useFilterBox_; }
    QCheckBox* DecodeHeadersBox() const { return decodeHeadersBox_; }
    QCheckBox* MatchDecodedBox() const { return matchDecodedBox_; }
    QCheckBox* LearnedFilterBox() const { return learnedFilterBox_; }
    QDoubleSpinBox* LearnedThresholdSpin() const { return learnedThresholdSpin_; }
    QPushButton* LearnFromFolderButton() const { return learnFromFolderButton_; }
    QToolButton* AddButton() const { return addButton_; }
    QToolButton* EditButton() const { return editButton_; }
    QToolButton* DeleteButton() const { return deleteButton_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QSpinBox* CheckIntervalSpin() const { return checkIntervalSpin_; }
    QCheckBox* AutostartBox() const { return autostartBox_; }

public slots:
    /// Closing by OK, Cancel, Esc or the close box: writes the master list; a
    /// failed write is shown, and the window closes all the same.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void AddClicked();
    void EditClicked();
    void DeleteClicked();
    void UseFilterToggled(bool checked);
    void LearnToggled(bool checked);
    void NoConfirmationToggled(bool checked);
    void DecodeHeadersToggled(bool checked);
    void MatchDecodedToggled(bool checked);
    void LearnedFilterToggled(bool checked);
    void LearnedThresholdChanged(double score);
    void LearnFromFolderClicked();
    void LinesChanged(int value);
    void TimeoutChanged(int seconds);
    void CheckIntervalChanged(int minutes);
    void AutostartToggled(bool checked);
    void MasterListKeyPressed(int key);
    void SpamersPressed();
    void FriendsPressed();

private:
    void BuildControls();
    /// The group of the desktop options, placed above OK and Cancel.
    void BuildDesktopOptions(QVBoxLayout* layout);
    /// The row of the learned filter's options, under the list options.
    QLayout* BuildLearnedOptions();
    void ShowOptions();
    /// Puts the model's lists into the list boxes.
    void ShowLists();
    /// Whether the list boxes show what the model holds now.
    bool ListsMatchModel() const;
    void ShowFailure(const Status& status);
    /// The entry Edit and Delete act on, from the two lists' selections.
    std::optional<std::string> SelectedEntry() const;

    SetupFilterModel& model_;
    FilterEntryDialog& entryDialog_;
    Prompts prompts_;

    // The generations of the master list and of the visible lists last shown.
    std::pair<std::uint64_t, std::uint64_t> shownGeneration_{~0ull, ~0ull};
    FilterListWidget* masterList_ = nullptr;
    FilterListWidget* spamersList_ = nullptr;
    FilterListWidget* friendsList_ = nullptr;
    LinesSpinBox* linesSpin_ = nullptr;
    QSpinBox* timeoutSpin_ = nullptr;
    QCheckBox* learnBox_ = nullptr;
    QCheckBox* noConfirmationBox_ = nullptr;
    QCheckBox* useFilterBox_ = nullptr;
    QCheckBox* decodeHeadersBox_ = nullptr;
    QCheckBox* matchDecodedBox_ = nullptr;
    QCheckBox* learnedFilterBox_ = nullptr;
    QDoubleSpinBox* learnedThresholdSpin_ = nullptr;
    QPushButton* learnFromFolderButton_ = nullptr;
    LearnFromFolderDialog::Chooser chooser_;
    QToolButton* addButton_ = nullptr;
    QToolButton* editButton_ = nullptr;
    QToolButton* deleteButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;

    AutostartEntry autostart_;
    std::string autostartProgram_;
    QSpinBox* checkIntervalSpin_ = nullptr;
    QCheckBox* autostartBox_ = nullptr;
};

}  // namespace skarrow
