/*
 * Builds and drives the Setup Filter window over a SetupFilterModel. The constructor lays out the
 * controls, loads the options from the store and fills three list boxes from the model, all in
 * display form. One is a master list placed outside the window that holds the keyboard focus; the
 * other two are the visible Spamers and Friends lists. Add and Edit run the shared TForm6 modally,
 * and Delete asks for confirmation; each then calls the model and refills every list. Each option
 * control writes to the model as it changes, and every close goes through done, which writes the
 * master list.
 */
#include "TForm9.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "EntryText.h"
#include "FilterListWidget.h"
#include "LinesSpinBox.h"
#include "SetupFilterTexts.h"
#include "TForm6.h"
#include "filter/FilterTexts.h"

namespace skarrow {

namespace {

// The size of each visible list, also used to place the master list far outside the window.
constexpr int kListWidth = 200;
constexpr int kListHeight = 200;

// Converts with the explicit length, so the text needs no terminating NUL.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An icon-only 16x16 button; its hint serves as both tooltip and accessible name.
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

// Compares row by row, in order, against the display form. For example, entries {"a","b"} against
// rows "b","a" give false even though the counts match.
bool Matches(const QListWidget* list, const std::vector<std::string>& entries) {
    if (list->count() != static_cast<int>(entries.size())) return false;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() != EntryToDisplay(entries[i])) return false;
    }
    return true;
}

// Clearing first also drops any selection the list had.
void FillList(QListWidget* list, const std::vector<std::string>& entries) {
    list->clear();
    for (const std::string& e : entries) list->addItem(EntryToDisplay(e));
}

}  // namespace

// Controls are built before LoadOptions and ShowOptions because ShowOptions writes into them. The
// signals are connected afterwards, so filling the controls never writes the options back to the
// store.
TForm9::TForm9(SetupFilterModel& model, TForm6& form6, QWidget* parent, FilterPrompts prompts)
    : QDialog(parent), model_(model), form6_(form6), prompts_(std::move(prompts)) {
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QString::fromLatin1(filter_texts::kSetupCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    BuildControls();

    model_.LoadOptions();
    ShowOptions();
    ShowLists();

    connect(speedButton1_, &QToolButton::clicked, this, &TForm9::SpeedButton1Click);
    connect(speedButton2_, &QToolButton::clicked, this, &TForm9::SpeedButton2Click);
    connect(speedButton3_, &QToolButton::clicked, this, &TForm9::SpeedButton3Click);
    connect(checkBox14_, &QCheckBox::toggled, this, &TForm9::CheckBox14Click);
    connect(checkBox1_, &QCheckBox::toggled, this, &TForm9::CheckBox1Click);
    connect(checkBox13_, &QCheckBox::toggled, this, &TForm9::CheckBox13Click);
    connect(spinEdit1_, &QSpinBox::valueChanged, this, &TForm9::SpinEdit1Change);
    connect(listBox1_, &FilterListWidget::keyPressed, this, &TForm9::ListBox1KeyDown);
    connect(listBox2_, &FilterListWidget::mousePressed, this, &TForm9::ListBox2MouseDown);
    connect(listBox3_, &FilterListWidget::mousePressed, this, &TForm9::ListBox3MouseDown);
    // OK and Cancel both end in done, so both write the master list.
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm9::BuildControls() {
    // The toolbar: the three list commands, then the lines field.
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar1"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(16, 16));
    speedButton1_ =
        PictureButton(filter_texts::kAddHint, ":/filter/icons/add.xpm", "SpeedButton1", toolbar);
    speedButton2_ =
        PictureButton(filter_texts::kEditHint, ":/filter/icons/edit.xpm", "SpeedButton2", toolbar);
    speedButton3_ = PictureButton(filter_texts::kDeleteHint, ":/filter/icons/delete.xpm",
                                  "SpeedButton3", toolbar);
    toolbar->addWidget(speedButton1_);
    toolbar->addWidget(speedButton2_);
    toolbar->addWidget(speedButton3_);
    toolbar->addSeparator();

    auto* linesRow = new QWidget(toolbar);
    auto* linesLayout = new QHBoxLayout(linesRow);
    linesLayout->setContentsMargins(4, 0, 0, 0);
    auto* receive = new QLabel(QString::fromLatin1(filter_texts::kReceive), linesRow);
    spinEdit1_ = new LinesSpinBox(linesRow);
    spinEdit1_->setObjectName(QStringLiteral("SpinEdit1"));
    // The model's limits bound the field. The default value stands only until ShowOptions puts the
    // stored value in.
    spinEdit1_->setRange(SetupFilterModel::kMinLines, SetupFilterModel::kMaxLines);
    spinEdit1_->setSingleStep(1);
    spinEdit1_->setValue(SetupFilterModel::kDefaultLines);
    receive->setBuddy(spinEdit1_);
    auto* forPreview = new QLabel(QString::fromLatin1(filter_texts::kLinesForPreview), linesRow);
    linesLayout->addWidget(receive);
    linesLayout->addWidget(spinEdit1_);
    linesLayout->addWidget(forPreview);
    toolbar->addWidget(linesRow);

    checkBox14_ = new QCheckBox(QString::fromLatin1(filter_texts::kUseFilter), this);
    checkBox14_->setObjectName(QStringLiteral("CheckBox14"));
    checkBox1_ = new QCheckBox(QString::fromLatin1(filter_texts::kLearn), this);
    checkBox1_->setObjectName(QStringLiteral("CheckBox1"));
    // Kept beyond the right edge (see resizeEvent): not shown, yet the
    // keyboard reaches it after "Filter mail when receive".
    checkBox13_ = new QCheckBox(QString::fromLatin1(filter_texts::kNoConfirmation), this);
    checkBox13_->setObjectName(QStringLiteral("CheckBox13"));

    // The master list is never shown; it lies outside the window but still
    // takes the focus, so that the Delete key works on it.
    listBox1_ = new FilterListWidget(this);
    listBox1_->setObjectName(QStringLiteral("ListBox1"));
    listBox1_->setAccessibleName(QString::fromLatin1(filter_texts::kMasterList));
    // With a 200x200 list this is x = -800, y = -800: the list exists and can take focus, but no
    // part of it lies inside the window.
    listBox1_->setGeometry(-4 * kListWidth, -4 * kListHeight, kListWidth, kListHeight);

    auto* spamersLabel = new QLabel(QString::fromLatin1(filter_texts::kSpamersList), this);
    listBox2_ = new FilterListWidget(this);
    listBox2_->setObjectName(QStringLiteral("ListBox2"));
    listBox2_->setFixedSize(kListWidth, kListHeight);
    spamersLabel->setBuddy(listBox2_);
    // List views take no name from their buddy label; give it to them.
    listBox2_->setAccessibleName(spamersLabel->text());
    auto* friendsLabel = new QLabel(QString::fromLatin1(filter_texts::kFriendsList), this);
    listBox3_ = new FilterListWidget(this);
    listBox3_->setObjectName(QStringLiteral("ListBox3"));
    listBox3_->setFixedSize(kListWidth, kListHeight);
    friendsLabel->setBuddy(listBox3_);
    listBox3_->setAccessibleName(friendsLabel->text());

    okButton_ = new QPushButton(QString::fromLatin1(filter_texts::kOk), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QString::fromLatin1(filter_texts::kCancel), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));

    auto* options = new QHBoxLayout;
    options->addWidget(checkBox14_, 1);
    options->addWidget(checkBox1_, 1);

    auto* spamers = new QVBoxLayout;
    spamers->addWidget(spamersLabel);
    spamers->addWidget(listBox2_);
    auto* friends = new QVBoxLayout;
    friends->addWidget(friendsLabel);
    friends->addWidget(listBox3_);
    auto* lists = new QHBoxLayout;
    lists->addLayout(spamers);
    lists->addLayout(friends);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    auto* layout = new QVBoxLayout(this);
    // As the menu bar, the toolbar spans the top of the window outside the layout's other rows.
    layout->setMenuBar(toolbar);
    layout->addLayout(options);
    layout->addSpacing(4);
    layout->addLayout(lists);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // The window takes the layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The master list comes first in the keyboard order, then the rest from
    // top to bottom; the hidden "Do not preview messages" follows "Filter
    // mail when receive".
    QWidget* order[] = {listBox1_,  speedButton1_, speedButton2_, speedButton3_,
                        spinEdit1_, checkBox14_,   checkBox13_,   checkBox1_,
                        listBox2_,  listBox3_,     okButton_,     cancelButton_};
    // Chains neighbours pairwise: twelve widgets give eleven setTabOrder calls.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    for (QToolButton* b : {speedButton1_, speedButton2_, speedButton3_}) {
        // Tab reaches the toolbar buttons, but a click does not take the focus from the master
        // list.
        b->setFocusPolicy(Qt::TabFocus);
    }
    listBox1_->setFocus();
}

void TForm9::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Sized to its text first, then moved 16 pixels past the right edge at the same height as
    // "Filter mail when receive". For a window 420 wide it sits at x = 436.
    checkBox13_->adjustSize();
    checkBox13_->move(width() + 16, checkBox14_->y());
}

void TForm9::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The main window and the delete action reload the filter list through the
    // model while this window is hidden; show what they left.
    if (!ListsMatchModel()) ShowLists();
    // Falls back to the master list when no child holds the focus.
    if (!focusWidget()) listBox1_->setFocus();
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

int TForm9::ShowModal() {
    // Runs through prompts_, the same call used to run the entry dialog.
    return prompts_.runModal(*this);
}

FilterStatus TForm9::ReloadFilterList() {
    // The lists are refilled whether or not the reload succeeded, so they always show what the
    // model now holds.
    FilterStatus status = model_.ReloadFilterList();
    ShowLists();
    return status;
}

void TForm9::done(int result) {
    // The write and any error box come before QDialog::done hides the window.
    if (FilterStatus status = model_.Close(); !status) ShowFailure(status);
    QDialog::done(result);
}

void TForm9::ShowOptions() {
    // The blockers stay until the function returns, so setting the controls does not call the Set
    // methods back into the model.
    const QSignalBlocker b1(checkBox14_), b2(checkBox1_), b3(checkBox13_), b4(spinEdit1_);
    checkBox14_->setChecked(model_.UseFilter());
    checkBox1_->setChecked(model_.Learn());
    checkBox13_->setChecked(model_.NoConfirmation());
    spinEdit1_->setValue(model_.Lines());
}

bool TForm9::ListsMatchModel() const {
    // All three lists must match: the master list as well as the two visible ones.
    return Matches(listBox1_, model_.Master().Entries()) && Matches(listBox2_, model_.Spamers()) &&
           Matches(listBox3_, model_.Friends());
}

void TForm9::ShowLists() {
    FillList(listBox1_, model_.Master().Entries());
    FillList(listBox2_, model_.Spamers());
    FillList(listBox3_, model_.Friends());
}

void TForm9::ShowFailure(const FilterStatus& status) {
    // The message passes through the same display conversion as the entries.
    prompts_.error(this, EntryToDisplay(status.message));
}

std::optional<std::string> TForm9::SelectedEntry() const {
    auto row = [](const FilterListWidget* list) {
        // A negative row means no selection and becomes nullopt; the model chooses between the two
        // selections.
        const int r = list->SelectedRow();
        return r < 0 ? std::nullopt : std::optional<int>(r);
    };
    return model_.SelectedEntry(row(listBox2_), row(listBox3_));
}

void TForm9::SpeedButton1Click() {
    // The title must be set before the run, because TForm6 reads it on OK to choose AddEntry.
    form6_.setWindowTitle(Text(texts::kAddItem));
    // An empty entry clears the field, which leaves OK disabled until the user types.
    form6_.SetEntry({});
    if (prompts_.runModal(form6_) != QDialog::Accepted) return;
    // A failed write during Add is not shown: the entry stays in the master
    // list and reaches the file with the next write that succeeds.
    model_.FinishAdd();
    ShowLists();
}

void TForm9::SpeedButton2Click() {
    const std::optional<std::string> entry = SelectedEntry();
    if (!entry) return;
    // A negative position means the entry is not in the master list. The dialog then shows the
    // selected text itself, and the negative index is passed on.
    const int position = model_.FindEntry(*entry);
    form6_.SetEditIndex(position);
    form6_.SetEntry(position >= 0 ? model_.Master().At(position) : *entry);
    form6_.setWindowTitle(Text(texts::kEditItem));
    if (prompts_.runModal(form6_) != QDialog::Accepted) return;
    const FilterStatus status = model_.FinishEdit();
    // The lists are refilled before any failure is shown, so they match the model even after a
    // failed write.
    ShowLists();
    if (!status) ShowFailure(status);
}

void TForm9::SpeedButton3Click() {
    const std::optional<std::string> entry = SelectedEntry();
    if (!entry) return;
    // Nothing is deleted unless the user confirms.
    if (!prompts_.confirm(this, Text(texts::kAreYouSure))) return;
    const FilterStatus status = model_.DeleteEntry(*entry);
    ShowLists();
    if (!status) ShowFailure(status);
}

// Each option goes to the model the moment it changes; OK and Cancel do not decide whether it is
// kept.
void TForm9::CheckBox14Click(bool checked) {
    model_.SetUseFilter(checked);
}
void TForm9::CheckBox1Click(bool checked) {
    model_.SetLearn(checked);
}
void TForm9::CheckBox13Click(bool checked) {
    model_.SetNoConfirmation(checked);
}
void TForm9::SpinEdit1Change(int value) {
    model_.SetLines(value);
}

void TForm9::ListBox1KeyDown(int key) {
    // The Delete key runs the same path as the Delete button, confirmation included. It acts on
    // the Spamers or Friends selection, not on the master list's own row.
    if (key == Qt::Key_Delete) SpeedButton3Click();
}

void TForm9::ListBox2MouseDown() {
    // Pressing one visible list clears the other list's selection, so SelectedEntry sees a
    // selection in at most one of them.
    listBox3_->clearSelection();
    listBox1_->clearSelection();
}

void TForm9::ListBox3MouseDown() {
    listBox2_->clearSelection();
    listBox1_->clearSelection();
}

}  // namespace skarrow
