/*
 * Builds the Setup Filter window over a SetupFilterModel that it edits in place. Each control's
 * slot writes its change to the model straight away. ShowOptions and ShowLists copy the model back
 * into the controls with signals blocked, so that filling a control does not write to the model
 * again. Adding and editing go through the shared FilterEntryDialog, and every modal run and
 * message box goes through prompts_. Learning from mail runs a MailImportRun on its own thread
 * under a progress box, and the lists are re-shown on each show if the model's generations have
 * moved since they were last drawn.
 */
#include "SetupFilterDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "FilterEntryDialog.h"
#include "ui/ByteText.h"
#include "ui/DialogPlacement.h"
#include "FilterListWidget.h"
#include "LinesSpinBox.h"
#include "MailImportRun.h"
#include "check/LearnedMail.h"
#include "SetupFilterTexts.h"
#include "filter/FilterTexts.h"

namespace skarrow {

namespace {

// Both visible lists are fixed at this size; the hidden master list takes the same size and is
// placed four sizes up and to the left.
constexpr int kListWidth = 200;
constexpr int kListHeight = 200;

// Takes the view's pointer and its length, so the text does not need a closing null.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds an icon-only, auto-raised 16×16 button. The hint serves as both its tooltip and its
// accessible name, and the object name lets it be found by name.
QToolButton* PictureButton(const char* hint, const char* icon, const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setToolTip(QString::fromLatin1(hint));
    // A picture-only button is named by its hint.
    button->setAccessibleName(QString::fromLatin1(hint));
    return button;
}

}  // namespace

// autostartProgram_ starts as the path of the running executable; SetAutostart can replace it.
SetupFilterDialog::SetupFilterDialog(SetupFilterModel& model, FilterEntryDialog& entryDialog,
                                     QWidget* parent, Prompts prompts)
    : QDialog(parent),
      model_(model),
      entryDialog_(entryDialog),
      prompts_(std::move(prompts)),
      autostartProgram_(QCoreApplication::applicationFilePath().toStdString()) {
    setObjectName(QStringLiteral("SetupFilterDialog"));
    setWindowTitle(QString::fromLatin1(filter_texts::kSetupCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The controls must exist before ShowOptions writes the model's values into them.
    BuildControls();

    model_.LoadOptions();
    ShowOptions();
    ShowLists();

    // The signals are connected only after the controls hold their starting values, so setting
    // those values (for example the lines default in BuildControls) never calls a model setter.
    connect(addButton_, &QToolButton::clicked, this, &SetupFilterDialog::AddClicked);
    connect(editButton_, &QToolButton::clicked, this, &SetupFilterDialog::EditClicked);
    connect(deleteButton_, &QToolButton::clicked, this, &SetupFilterDialog::DeleteClicked);
    connect(useFilterBox_, &QCheckBox::toggled, this, &SetupFilterDialog::UseFilterToggled);
    connect(learnBox_, &QCheckBox::toggled, this, &SetupFilterDialog::LearnToggled);
    connect(noConfirmationBox_, &QCheckBox::toggled, this, &SetupFilterDialog::NoConfirmationToggled);
    connect(decodeHeadersBox_, &QCheckBox::toggled, this, &SetupFilterDialog::DecodeHeadersToggled);
    connect(matchDecodedBox_, &QCheckBox::toggled, this, &SetupFilterDialog::MatchDecodedToggled);
    connect(learnedFilterBox_, &QCheckBox::toggled, this, &SetupFilterDialog::LearnedFilterToggled);
    connect(learnedThresholdSpin_, &QDoubleSpinBox::valueChanged, this,
            &SetupFilterDialog::LearnedThresholdChanged);
    connect(learnFromFolderButton_, &QPushButton::clicked, this,
            &SetupFilterDialog::LearnFromFolderClicked);
    connect(linesSpin_, &QSpinBox::valueChanged, this, &SetupFilterDialog::LinesChanged);
    connect(timeoutSpin_, &QSpinBox::valueChanged, this, &SetupFilterDialog::TimeoutChanged);
    connect(masterList_, &FilterListWidget::keyPressed, this, &SetupFilterDialog::MasterListKeyPressed);
    connect(spamersList_, &FilterListWidget::mousePressed, this, &SetupFilterDialog::SpamersPressed);
    connect(friendsList_, &FilterListWidget::mousePressed, this, &SetupFilterDialog::FriendsPressed);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(checkIntervalSpin_, &QSpinBox::valueChanged, this,
            &SetupFilterDialog::CheckIntervalChanged);
    connect(autostartBox_, &QCheckBox::toggled, this, &SetupFilterDialog::AutostartToggled);
}

// Records the autostart entry and the program to register, then shows the entry's state.
void SetupFilterDialog::SetAutostart(AutostartEntry entry, std::string program) {
    autostart_ = std::move(entry);
    autostartProgram_ = std::move(program);
    // The blocker keeps setChecked from reaching AutostartToggled, which would enable or disable
    // the entry again.
    const QSignalBlocker blocker(autostartBox_);
    autostartBox_->setChecked(autostart_.Enabled());
}

void SetupFilterDialog::BuildControls() {
    // The toolbar: the three list commands, then the lines field.
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(16, 16));
    addButton_ =
        PictureButton(filter_texts::kAddHint, ":/filter/icons/add.xpm", "addButton", toolbar);
    editButton_ =
        PictureButton(filter_texts::kEditHint, ":/filter/icons/edit.xpm", "editButton", toolbar);
    deleteButton_ = PictureButton(filter_texts::kDeleteHint, ":/filter/icons/delete.xpm",
                                  "deleteButton", toolbar);
    toolbar->addWidget(addButton_);
    toolbar->addWidget(editButton_);
    toolbar->addWidget(deleteButton_);
    toolbar->addSeparator();

    auto* linesRow = new QWidget(toolbar);
    auto* linesLayout = new QHBoxLayout(linesRow);
    // The 4-pixel left margin keeps the label off the separator.
    linesLayout->setContentsMargins(4, 0, 0, 0);
    auto* receive = new QLabel(QString::fromLatin1(filter_texts::kReceive), linesRow);
    linesSpin_ = new LinesSpinBox(linesRow);
    linesSpin_->setObjectName(QStringLiteral("linesSpin"));
    // The range is set before the default value, so the value is not clamped by the spin box's own
    // starting range.
    linesSpin_->setRange(options::kLines.min, options::kLines.max);
    linesSpin_->setSingleStep(1);
    linesSpin_->setValue(options::kLines.defaultValue);
    receive->setBuddy(linesSpin_);
    auto* forPreview = new QLabel(QString::fromLatin1(filter_texts::kLinesForPreview), linesRow);
    linesLayout->addWidget(receive);
    linesLayout->addWidget(linesSpin_);
    linesLayout->addWidget(forPreview);
    toolbar->addWidget(linesRow);

    useFilterBox_ = new QCheckBox(QString::fromLatin1(filter_texts::kUseFilter), this);
    useFilterBox_->setObjectName(QStringLiteral("useFilterBox"));
    learnBox_ = new QCheckBox(QString::fromLatin1(filter_texts::kLearn), this);
    learnBox_->setObjectName(QStringLiteral("learnBox"));
    // Kept beyond the right edge (see resizeEvent): not shown, yet the
    // keyboard reaches it after "Filter mail when receive".
    noConfirmationBox_ = new QCheckBox(QString::fromLatin1(filter_texts::kNoConfirmation), this);
    noConfirmationBox_->setObjectName(QStringLiteral("noConfirmationBox"));
    decodeHeadersBox_ = new QCheckBox(QString::fromLatin1(filter_texts::kDecodeHeaders), this);
    decodeHeadersBox_->setObjectName(QStringLiteral("decodeHeadersBox"));
    matchDecodedBox_ = new QCheckBox(QString::fromLatin1(filter_texts::kMatchDecoded), this);
    matchDecodedBox_->setObjectName(QStringLiteral("matchDecodedBox"));

    // The master list is never shown; it lies outside the window but still
    // takes the focus, so that the Delete key works on it.
    masterList_ = new FilterListWidget(this);
    masterList_->setObjectName(QStringLiteral("masterList"));
    masterList_->setAccessibleName(QString::fromLatin1(filter_texts::kMasterList));
    // At (-800, -800) with a size of 200×200, the list lies wholly above and to the left of the
    // window's origin, so it is never seen.
    masterList_->setGeometry(-4 * kListWidth, -4 * kListHeight, kListWidth, kListHeight);

    auto* spamersLabel = new QLabel(QString::fromLatin1(filter_texts::kSpamersList), this);
    spamersList_ = new FilterListWidget(this);
    spamersList_->setObjectName(QStringLiteral("spamersList"));
    spamersList_->setFixedSize(kListWidth, kListHeight);
    spamersLabel->setBuddy(spamersList_);
    // List views take no name from their buddy label; give it to them.
    spamersList_->setAccessibleName(spamersLabel->text());
    auto* friendsLabel = new QLabel(QString::fromLatin1(filter_texts::kFriendsList), this);
    friendsList_ = new FilterListWidget(this);
    friendsList_->setObjectName(QStringLiteral("friendsList"));
    friendsList_->setFixedSize(kListWidth, kListHeight);
    friendsLabel->setBuddy(friendsList_);
    friendsList_->setAccessibleName(friendsLabel->text());

    okButton_ = new QPushButton(QString::fromLatin1(filter_texts::kOk), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    // Enter closes the window through OK unless a focused button is auto-default.
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QString::fromLatin1(filter_texts::kCancel), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));

    auto* options = new QHBoxLayout;
    options->addWidget(useFilterBox_, 1);
    options->addWidget(learnBox_, 1);
    auto* decoding = new QHBoxLayout;
    decoding->addWidget(decodeHeadersBox_, 1);
    decoding->addWidget(matchDecodedBox_, 1);

    auto* spamers = new QVBoxLayout;
    spamers->addWidget(spamersLabel);
    spamers->addWidget(spamersList_);
    auto* friends = new QVBoxLayout;
    friends->addWidget(friendsLabel);
    friends->addWidget(friendsList_);
    auto* lists = new QHBoxLayout;
    lists->addLayout(spamers);
    lists->addLayout(friends);

    // How long the server may stay silent before a check gives up on it.
    auto* timeoutRow = new QWidget(this);
    auto* timeoutLayout = new QHBoxLayout(timeoutRow);
    timeoutLayout->setContentsMargins(0, 0, 0, 0);
    auto* timeoutLabel = new QLabel(QString::fromLatin1(filter_texts::kServerTimeout), timeoutRow);
    timeoutSpin_ = new QSpinBox(timeoutRow);
    timeoutSpin_->setObjectName(QStringLiteral("timeoutSpin"));
    timeoutSpin_->setRange(options::kTimeout.min, options::kTimeout.max);
    timeoutSpin_->setValue(options::kTimeout.defaultValue);
    timeoutLabel->setBuddy(timeoutSpin_);
    timeoutLayout->addWidget(timeoutLabel);
    timeoutLayout->addWidget(timeoutSpin_);
    timeoutLayout->addWidget(new QLabel(QString::fromLatin1(filter_texts::kTimeoutSeconds), timeoutRow));
    timeoutLayout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    auto* layout = new QVBoxLayout(this);
    // As the menu bar the toolbar spans the top of the window, above every layout row.
    layout->setMenuBar(toolbar);
    layout->addLayout(options);
    // The learned-filter row is built here, before the order array below reads its widgets.
    layout->addLayout(BuildLearnedOptions());
    layout->addSpacing(4);
    layout->addLayout(lists);
    layout->addWidget(timeoutRow);
    layout->addSpacing(4);
    // How the main window shows and matches the headers, under the lists.
    layout->addLayout(decoding);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // The window takes the layout's size hint and cannot be resized by the user; resizeEvent still
    // runs whenever that size is applied.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The master list comes first in the keyboard order, then the rest from
    // top to bottom; the hidden "Do not preview messages" follows "Filter
    // mail when receive".
    QWidget* order[] = {masterList_,   addButton_,       editButton_,       deleteButton_,
                        linesSpin_,    useFilterBox_,    noConfirmationBox_, learnBox_,
                        learnedFilterBox_, learnedThresholdSpin_, learnFromFolderButton_,
                        spamersList_,  friendsList_,     decodeHeadersBox_, matchDecodedBox_,
                        okButton_,     cancelButton_};
    // Chains each widget to the next; stopping at i + 1 gives 16 calls for the 17 entries.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    // setTabOrder moves its second widget to just after its first, so these two calls put the
    // timeout field right after the friends list and OK right after the timeout field.
    setTabOrder(friendsList_, timeoutSpin_);
    setTabOrder(timeoutSpin_, okButton_);
    for (QToolButton* b : {addButton_, editButton_, deleteButton_}) {
        // Reached with Tab but not taken by a click, so clicking one of these buttons leaves the
        // focus where it was.
        b->setFocusPolicy(Qt::TabFocus);
    }
    // Runs last, because it inserts its group before the layout's final item (the row of OK and
    // Cancel) and re-links the keyboard order after the friends list.
    BuildDesktopOptions(layout);
    masterList_->setFocus();
}

// Returns the row for the caller to place; every widget in it is a child of the dialog.
QLayout* SetupFilterDialog::BuildLearnedOptions() {
    learnedFilterBox_ = new QCheckBox(QString::fromUtf8(filter_texts::kLearnedFilter), this);
    learnedFilterBox_->setObjectName(QStringLiteral("learnedFilterBox"));
    auto* atScore = new QLabel(QString::fromUtf8(filter_texts::kLearnedThreshold), this);
    // The engine keeps the threshold in hundredths; the user reads a score.
    learnedThresholdSpin_ = new QDoubleSpinBox(this);
    learnedThresholdSpin_->setObjectName(QStringLiteral("learnedThresholdSpin"));
    learnedThresholdSpin_->setDecimals(2);
    learnedThresholdSpin_->setSingleStep(0.01);
    // The range and value are in score units, hundredths divided by 100; a stored 85 shows as
    // 0.85.
    learnedThresholdSpin_->setRange(options::kLearnedThreshold.min / 100.0,
                                    options::kLearnedThreshold.max / 100.0);
    learnedThresholdSpin_->setValue(options::kLearnedThreshold.defaultValue / 100.0);
    learnedThresholdSpin_->setToolTip(QString::fromUtf8(filter_texts::kLearnedThresholdTip));
    atScore->setBuddy(learnedThresholdSpin_);
    learnFromFolderButton_ = new QPushButton(QString::fromUtf8(filter_texts::kLearnFromFolder), this);
    learnFromFolderButton_->setObjectName(QStringLiteral("learnFromFolderButton"));
    // Not auto-default, so Enter still goes to OK while this button has the focus.
    learnFromFolderButton_->setAutoDefault(false);

    auto* row = new QHBoxLayout;
    row->addWidget(learnedFilterBox_);
    row->addWidget(atScore);
    row->addWidget(learnedThresholdSpin_);
    row->addStretch(1);
    row->addWidget(learnFromFolderButton_);
    return row;
}

void SetupFilterDialog::BuildDesktopOptions(QVBoxLayout* layout) {
    auto* group = new QGroupBox(QString::fromLatin1(filter_texts::kDesktopGroup), this);
    group->setObjectName(QStringLiteral("desktopGroup"));
    auto* column = new QVBoxLayout(group);

    auto* intervalRow = new QHBoxLayout;
    auto* checkEvery = new QLabel(QString::fromLatin1(filter_texts::kCheckEvery), group);
    checkIntervalSpin_ = new QSpinBox(group);
    checkIntervalSpin_->setObjectName(QStringLiteral("checkIntervalSpin"));
    checkIntervalSpin_->setRange(options::kCheckInterval.min, options::kCheckInterval.max);
    checkIntervalSpin_->setToolTip(QString::fromLatin1(filter_texts::kCheckEveryOff));
    checkEvery->setBuddy(checkIntervalSpin_);
    // The label before and the word after make one name for screen readers.
    checkIntervalSpin_->setAccessibleName(QString::fromLatin1(filter_texts::kCheckEveryName));
    intervalRow->addWidget(checkEvery);
    intervalRow->addWidget(checkIntervalSpin_);
    intervalRow->addWidget(new QLabel(QString::fromLatin1(filter_texts::kMinutes), group));
    intervalRow->addStretch(1);
    column->addLayout(intervalRow);

    autostartBox_ = new QCheckBox(QString::fromLatin1(filter_texts::kStartAtLogin), group);
    autostartBox_->setObjectName(QStringLiteral("autostartBox"));
    // The autostart entry here is still the default one; SetAutostart and showEvent bring the box
    // up to date later.
    autostartBox_->setChecked(autostart_.Enabled());
    column->addWidget(autostartBox_);

    // Above the row of OK and Cancel, which is the layout's last item.
    layout->insertWidget(layout->count() - 1, group);
    layout->insertSpacing(layout->count() - 1, 4);
    // In the keyboard order where they stand: after the lists, before OK.
    setTabOrder(friendsList_, checkIntervalSpin_);
    setTabOrder(checkIntervalSpin_, autostartBox_);
    setTabOrder(autostartBox_, okButton_);
}

// The box is in no layout, so adjustSize gives it its own size hint. It is then placed 16 pixels
// past the right edge, level with "use filter", every time the width changes.
void SetupFilterDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    noConfirmationBox_->adjustSize();
    noConfirmationBox_->move(width() + 16, useFilterBox_->y());
}

void SetupFilterDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The main window and the delete action reload the filter list through the
    // model while this window is hidden; show what they left.
    if (!ListsMatchModel()) ShowLists();
    // A first show, or one where nothing holds the focus, starts on the master list.
    if (!focusWidget()) masterList_->setFocus();
    {
        // The entry may have been removed or made by hand meanwhile.
        const QSignalBlocker blocker(autostartBox_);
        // Blocked, so that showing the entry's state does not enable or disable it.
        autostartBox_->setChecked(autostart_.Enabled());
    }
    // The window is centred after the base show.
    CentreOnScreen(*this);
}

// Going through prompts_ lets tests stand in for exec and answer at once.
int SetupFilterDialog::ShowModal() {
    return prompts_.runModal(*this);
}

// The lists are re-shown whether or not the reload succeeded, so the views and shownGeneration_
// follow whatever the model holds now.
Status SetupFilterDialog::ReloadFilterList() {
    Status status = model_.ReloadFilterList();
    ShowLists();
    return status;
}

// Every way of closing the window ends here. The model is closed first, a failure is shown in a
// box, and the window then closes with the original result anyway.
void SetupFilterDialog::done(int result) {
    if (Status status = model_.Close(); !status) ShowFailure(status);
    QDialog::done(result);
}

void SetupFilterDialog::ShowOptions() {
    // Without the blockers each setChecked or setValue would call its slot and write the same
    // value back into the model.
    const QSignalBlocker b1(useFilterBox_), b2(learnBox_), b3(noConfirmationBox_), b4(linesSpin_),
        b5(decodeHeadersBox_), b6(matchDecodedBox_);
    decodeHeadersBox_->setChecked(model_.DecodeHeaders());
    matchDecodedBox_->setChecked(model_.MatchDecoded());
    useFilterBox_->setChecked(model_.UseFilter());
    learnBox_->setChecked(model_.Learn());
    noConfirmationBox_->setChecked(model_.NoConfirmation());
    linesSpin_->setValue(model_.Lines());
    const QSignalBlocker b9(learnedFilterBox_), b10(learnedThresholdSpin_);
    learnedFilterBox_->setChecked(model_.LearnedFilter());
    // Hundredths become a score: 85 shows as 0.85.
    learnedThresholdSpin_->setValue(model_.LearnedThreshold() / 100.0);
    // The threshold field is enabled only while the learned filter is on, the same rule
    // LearnedFilterToggled keeps.
    learnedThresholdSpin_->setEnabled(model_.LearnedFilter());
    const QSignalBlocker b7(timeoutSpin_);
    timeoutSpin_->setValue(model_.TimeoutSeconds());
    const QSignalBlocker b8(checkIntervalSpin_);
    checkIntervalSpin_->setValue(model_.CheckInterval());
}

// The pair is recorded by ShowLists. A change in either the master list's generation or the lists'
// generation means the views show older contents.
bool SetupFilterDialog::ListsMatchModel() const {
    return shownGeneration_ ==
           std::make_pair(model_.Master().Generation(), model_.ListsGeneration());
}

void SetupFilterDialog::ShowLists() {
    // The views read the model's vectors in place; a reset tells them the
    // vectors changed.
    masterList_->SetEntries(&model_.Master().Entries());
    spamersList_->SetEntries(&model_.Spamers());
    friendsList_->SetEntries(&model_.Friends());
    // Records what was shown, for ListsMatchModel.
    shownGeneration_ = std::make_pair(model_.Master().Generation(), model_.ListsGeneration());
}

void SetupFilterDialog::ShowFailure(const Status& status) {
    // The status message is converted from bytes for the error box.
    prompts_.error(this, FromBytes(status.message()));
}

// Each list's selected row, negative when there is none, becomes an empty optional; the model
// picks the entry from the two rows. A press in one list clears the other's selection, so after a
// press only one of them holds a row.
std::optional<std::string> SetupFilterDialog::SelectedEntry() const {
    auto row = [](const FilterListWidget* list) {
        const int r = list->SelectedRow();
        return r < 0 ? std::nullopt : std::optional<int>(r);
    };
    return model_.SelectedEntry(row(spamersList_), row(friendsList_));
}

void SetupFilterDialog::AddClicked() {
    // The title and an empty entry are set before the dialog runs, so nothing from an earlier edit
    // is left in it.
    entryDialog_.setWindowTitle(Text(texts::kAddItem));
    entryDialog_.SetEntry({});
    // Any result but Accepted leaves the model and the lists untouched.
    if (prompts_.runModal(entryDialog_) != QDialog::Accepted) return;
    // A failed write during Add is not shown: the entry stays in the master
    // list and reaches the file with the next write that succeeds.
    model_.FinishAdd();
    ShowLists();
}

void SetupFilterDialog::EditClicked() {
    const std::optional<std::string> entry = SelectedEntry();
    if (!entry) return;
    // When the entry is found in the master list, the dialog is given the master's text at that
    // position; otherwise it gets the selected text itself, along with the negative position.
    const int position = model_.FindEntry(*entry);
    entryDialog_.SetEditIndex(position);
    entryDialog_.SetEntry(position >= 0 ? std::string(model_.Master().At(position)) : *entry);
    entryDialog_.setWindowTitle(Text(texts::kEditItem));
    if (prompts_.runModal(entryDialog_) != QDialog::Accepted) return;
    const Status status = model_.FinishEdit();
    // The lists are re-shown before any error box, so the window shows what the model holds while
    // the error is read.
    ShowLists();
    if (!status) ShowFailure(status);
}

void SetupFilterDialog::DeleteClicked() {
    const std::optional<std::string> entry = SelectedEntry();
    if (!entry) return;
    // Answering No stops before the model is touched.
    if (!prompts_.confirm(this, Text(texts::kAreYouSure))) return;
    const Status status = model_.DeleteEntry(*entry);
    ShowLists();
    if (!status) ShowFailure(status);
}

void SetupFilterDialog::UseFilterToggled(bool checked) {
    model_.SetUseFilter(checked);
}
void SetupFilterDialog::LearnToggled(bool checked) {
    model_.SetLearn(checked);
}
void SetupFilterDialog::NoConfirmationToggled(bool checked) {
    model_.SetNoConfirmation(checked);
}
void SetupFilterDialog::TimeoutChanged(int seconds) {
    model_.SetTimeoutSeconds(seconds);
}

void SetupFilterDialog::DecodeHeadersToggled(bool checked) {
    model_.SetDecodeHeaders(checked);
}
void SetupFilterDialog::MatchDecodedToggled(bool checked) {
    model_.SetMatchDecoded(checked);
}
void SetupFilterDialog::LearnedFilterToggled(bool checked) {
    model_.SetLearnedFilter(checked);
    learnedThresholdSpin_->setEnabled(checked);
}

void SetupFilterDialog::LearnedThresholdChanged(double score) {
    // lround turns 0.85 × 100, which may come out as 84.999…, into 85; a plain cast would give 84.
    model_.SetLearnedThreshold(static_cast<int>(std::lround(score * 100)));
}

void SetupFilterDialog::LearnFromFolderClicked() {
    LearnFromFolderDialog picker(this);
    // When chooser_ is empty the picker keeps the desktop's dialogs.
    if (chooser_) picker.SetChooser(chooser_);
    if (prompts_.runModal(picker) != QDialog::Accepted) return;
    LearnFromMail(picker.Path(), picker.Kind());
}

void SetupFilterDialog::LearnFromMail(const QString& path, MailKind kind) {
    // An empty work folder means the current directory, ".".
    const std::string folder = model_.WorkDir().empty() ? std::string(".") : model_.WorkDir();
    const QString learning = QString::fromUtf8(kind == MailKind::kSpam ? filter_texts::kLearningSpam
                                                                       : filter_texts::kLearningGood);
    // A range of 0 to 0 shows a busy bar; the label starts with a count of 0.
    QProgressDialog progress(learning.arg(0), QString::fromUtf8(filter_texts::kCancel), 0, 0, this);
    progress.setWindowTitle(QString::fromUtf8(filter_texts::kLearnFromFolderCaption));
    progress.setObjectName(QStringLiteral("learnProgress"));
    // It closes when the import has ended, not when Cancel is pressed: the
    // batch under way is still being written then.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // A minimum duration of 0 shows the box at once rather than after a delay.
    progress.setMinimumDuration(0);

    // A child of the box, so that the test playing the user can find it.
    auto* run = new MailImportRun(folder, {path.toStdString()}, kind, model_.Lines(), &progress);
    // Each report replaces the count in the label.
    connect(run, &MailImportRun::Progress, &progress, [&progress, learning](qulonglong messages) {
        progress.setLabelText(learning.arg(messages));
    });
    connect(&progress, &QProgressDialog::canceled, run, [run] { run->Stop(); });
    // Finished ends the box's modal run with Accepted.
    connect(run, &MailImportRun::Finished, &progress, [&progress] { progress.done(QDialog::Accepted); });
    run->Start();
    // The box's result is not used; the run's outcome decides what follows.
    prompts_.runModal(progress);
    if (run->Running()) {
        // Closed some other way (Esc, the close box): the run still ends first.
        run->Stop();
        // Finished reaches this thread only through its event queue, so a local loop has to run
        // until it arrives and sets the outcome.
        QEventLoop wait;
        connect(run, &MailImportRun::Finished, &wait, &QEventLoop::quit);
        wait.exec();
    }

    // Finished has been sent by this point, either through the box or through the wait above, so
    // Outcome() holds a value.
    const Result<ImportOutcome>& outcome = *run->Outcome();
    if (!outcome) {
        ShowFailure(outcome.status());
        return;
    }
    const int messages = static_cast<int>(outcome.value().messages);
    // The message count goes in the spam slot or the good slot according to kind, with 0 in the
    // other.
    std::string text = LearnedText(kind == MailKind::kSpam ? messages : 0,
                                   kind == MailKind::kGood ? messages : 0, outcome.value().learned);
    // A run stopped by the user has the stopped text put in front of the counts.
    if (outcome.value().stopped) text = filter_texts::kLearningStopped + text;
    prompts_.message(this, QString::fromStdString(text));
}

void SetupFilterDialog::LinesChanged(int value) {
    // Lines also sets how many body lines the next import cuts each message to.
    model_.SetLines(value);
}

void SetupFilterDialog::CheckIntervalChanged(int minutes) {
    model_.SetCheckInterval(minutes);
}

// Checking the box registers autostartProgram_ and clearing it removes the entry.
void SetupFilterDialog::AutostartToggled(bool checked) {
    const Status status =
        checked ? autostart_.Enable(autostartProgram_) : autostart_.Disable();
    if (status) return;
    // The box shows what the folder holds, and the user hears why.
    const QSignalBlocker blocker(autostartBox_);
    // On failure the box is set back to the entry's real state with its signal blocked, so the
    // slot does not run again, and the error is then shown.
    autostartBox_->setChecked(autostart_.Enabled());
    prompts_.error(this, QString::fromStdString(status.message()));
}

void SetupFilterDialog::MasterListKeyPressed(int key) {
    // Delete on the hidden master list does the same as the Delete button, question included.
    if (key == Qt::Key_Delete) DeleteClicked();
}

void SetupFilterDialog::SpamersPressed() {
    // Pressing one list clears the selections of the other two, so SelectedEntry sees only the row
    // pressed.
    friendsList_->clearSelection();
    masterList_->clearSelection();
}

void SetupFilterDialog::FriendsPressed() {
    spamersList_->clearSelection();
    masterList_->clearSelection();
}

}  // namespace skarrow
