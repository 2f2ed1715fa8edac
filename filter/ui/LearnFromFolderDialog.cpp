/*
 * Builds the dialog that picks mail to learn from: a path field, two buttons that fill it through
 * chooser_, a spam/good pair of radio buttons that starts on spam, and Learn and Cancel buttons.
 * Learn is enabled only while the trimmed path is non-empty, and this is re-checked on every
 * change of the field's text. chooser_ starts as Standard and SetChooser can replace it. The
 * caller reads Path() and Kind() after the dialog is accepted.
 */
#include "LearnFromFolderDialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "SetupFilterTexts.h"

namespace skarrow {

namespace {

// Opens the desktop's folder picker when folder is true and its file picker otherwise, both under
// the same caption; each returns an empty text when the user cancels.
QString Standard(QWidget* parent, bool folder) {
    const QString caption = QString::fromUtf8(filter_texts::kLearnFromFolderCaption);
    return folder ? QFileDialog::getExistingDirectory(parent, caption)
                  : QFileDialog::getOpenFileName(parent, caption);
}

}  // namespace

LearnFromFolderDialog::LearnFromFolderDialog(QWidget* parent)
    : QDialog(parent), chooser_(&Standard) {
    setObjectName(QStringLiteral("LearnFromFolderDialog"));
    setWindowTitle(QString::fromUtf8(filter_texts::kLearnFromFolderCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* label = new QLabel(QString::fromUtf8(filter_texts::kMailPlace), this);
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("pathEdit"));
    pathEdit_->setMinimumWidth(320);
    // The label's mnemonic moves the focus to the path field.
    label->setBuddy(pathEdit_);
    folderButton_ = new QPushButton(QString::fromUtf8(filter_texts::kChooseFolder), this);
    folderButton_->setObjectName(QStringLiteral("folderButton"));
    fileButton_ = new QPushButton(QString::fromUtf8(filter_texts::kChooseFile), this);
    fileButton_->setObjectName(QStringLiteral("fileButton"));
    // Not auto-default, so giving these buttons the focus does not take Enter away from Learn, the
    // default button.
    for (QPushButton* b : {folderButton_, fileButton_}) b->setAutoDefault(false);

    spamButton_ = new QRadioButton(QString::fromUtf8(filter_texts::kLearnAsSpam), this);
    spamButton_->setObjectName(QStringLiteral("spamButton"));
    goodButton_ = new QRadioButton(QString::fromUtf8(filter_texts::kLearnAsGood), this);
    goodButton_->setObjectName(QStringLiteral("goodButton"));
    // Both radio buttons share this dialog as parent, so they are exclusive; spam is the starting
    // choice.
    spamButton_->setChecked(true);

    learnButton_ = new QPushButton(QString::fromUtf8(filter_texts::kLearnButton), this);
    learnButton_->setObjectName(QStringLiteral("learnButton"));
    learnButton_->setDefault(true);
    // The field starts empty, so Learn starts disabled; PathEdited enables it.
    learnButton_->setEnabled(false);
    cancelButton_ = new QPushButton(QString::fromUtf8(filter_texts::kCancel), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));

    auto* place = new QHBoxLayout;
    place->addWidget(pathEdit_, 1);
    place->addWidget(folderButton_);
    place->addWidget(fileButton_);
    auto* kind = new QHBoxLayout;
    kind->addWidget(spamButton_);
    kind->addWidget(goodButton_);
    kind->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(learnButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(place);
    layout->addLayout(kind);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(folderButton_, &QPushButton::clicked, this, &LearnFromFolderDialog::FolderClicked);
    connect(fileButton_, &QPushButton::clicked, this, &LearnFromFolderDialog::FileClicked);
    // textChanged also fires for setText, so a path filled in by Choose enables Learn as well.
    connect(pathEdit_, &QLineEdit::textChanged, this, &LearnFromFolderDialog::PathEdited);
    connect(learnButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

QString LearnFromFolderDialog::Path() const {
    // A field holding only blanks reads as empty, so it keeps Learn disabled.
    return pathEdit_->text().trimmed();
}

MailKind LearnFromFolderDialog::Kind() const {
    // Spam is the answer unless Good is checked.
    return goodButton_->isChecked() ? MailKind::kGood : MailKind::kSpam;
}

void LearnFromFolderDialog::Choose(bool folder) {
    const QString path = chooser_(this, folder);
    // An empty answer (the picker was cancelled) leaves whatever was typed in the field.
    if (!path.isEmpty()) pathEdit_->setText(path);
}

void LearnFromFolderDialog::FolderClicked() {
    Choose(true);
}

void LearnFromFolderDialog::FileClicked() {
    Choose(false);
}

void LearnFromFolderDialog::PathEdited() {
    learnButton_->setEnabled(!Path().isEmpty());
}

}  // namespace skarrow
