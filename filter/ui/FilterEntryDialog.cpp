/*
 * Builds a fixed-size dialog with a read-only help block, one line edit and OK/Cancel, and turns
 * OK into a call on the shared SetupFilterModel. Callers set the caption, SetEntry and, for edits,
 * SetEditIndex before running it. OkClicked compares the caption with the add and edit texts to
 * pick AddEntry or EditEntry; with any other caption it only accepts. OK is enabled only while the
 * field holds text.
 */
#include "FilterEntryDialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/ByteText.h"
#include "ui/DialogPlacement.h"
#include "SetupFilterTexts.h"
#include "filter/FilterTexts.h"
#include "filter/SetupFilterModel.h"

namespace skarrow {

FilterEntryDialog::FilterEntryDialog(SetupFilterModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("FilterEntryDialog"));
    // The caption starts as the add text, so a dialog whose caption is never changed adds.
    setWindowTitle(QString::fromStdString(std::string(texts::kAddItem)));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QStringList lines;
    for (const char* line : filter_texts::kHelpLines) lines << QString::fromLatin1(line);

    // The help text reads as part of the dialog: no frame, the dialog's colour.
    help_ = new QPlainTextEdit(this);
    help_->setObjectName(QStringLiteral("helpText"));
    help_->setPlainText(lines.join(QLatin1Char('\n')));
    help_->setReadOnly(true);
    help_->setFrameShape(QFrame::NoFrame);
    help_->setFocusPolicy(Qt::NoFocus);
    help_->setLineWrapMode(QPlainTextEdit::NoWrap);
    help_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    help_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    help_->setTextInteractionFlags(Qt::NoTextInteraction);
    help_->setBackgroundRole(QPalette::Window);
    help_->viewport()->setAutoFillBackground(false);
    help_->setAutoFillBackground(false);
    help_->setAccessibleName(lines.join(QString()));
    {
        // Wrapping and scroll bars are off, so the box is sized to hold the widest line and every
        // line. margins is the document margin plus 2 pixels on each side: a margin of 4 gives 2 ×
        // (4 + 2) = 12.
        const QFontMetrics fm(help_->font());
        int widest = 0;
        for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
        const int margins = 2 * (static_cast<int>(help_->document()->documentMargin()) + 2);
        help_->setFixedSize(widest + margins,
                            static_cast<int>(lines.size()) * fm.lineSpacing() + margins);
    }

    entryEdit_ = new QLineEdit(this);
    entryEdit_->setObjectName(QStringLiteral("entryEdit"));
    // The field has no label of its own; the dialog's caption says what it holds.
    entryEdit_->setAccessibleName(QString::fromLatin1(filter_texts::kEntryField));

    okButton_ = new QPushButton(QString::fromLatin1(filter_texts::kOk), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    okButton_->setEnabled(false);
    cancelButton_ = new QPushButton(QString::fromLatin1(filter_texts::kCancel), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help_);
    layout->addWidget(entryEdit_);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(entryEdit_, &QLineEdit::textChanged, this, &FilterEntryDialog::EntryEdited);
    connect(okButton_, &QPushButton::clicked, this, &FilterEntryDialog::OkClicked);
    // Cancel rejects with the model left untouched.
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(entryEdit_, okButton_);
    setTabOrder(okButton_, cancelButton_);
}

void FilterEntryDialog::SetEntry(const std::string& entry) {
    entry_ = entry;
    entryEdit_->setText(FromBytes(entry));
}

void FilterEntryDialog::EntryEdited() {
    okButton_->setEnabled(!entryEdit_->text().isEmpty());
}

void FilterEntryDialog::OkClicked() {
    // Returns with nothing done while OK is disabled, so an empty field never reaches the model.
    if (!okButton_->isEnabled()) return;
    // An entry left as it was keeps its bytes, even those shown as Latin-1.
    const QString typed = entryEdit_->text();
    const std::string text = typed == FromBytes(entry_) ? entry_ : ToBytes(typed);
    const QString caption = windowTitle();
    // The action is chosen by comparing the caption with the same texts used to set it. An edit
    // replaces the entry at editIndex_, which is 0 unless SetEditIndex was called.
    if (caption == QString::fromStdString(std::string(texts::kAddItem))) {
        model_.AddEntry(text);
    } else if (caption == QString::fromStdString(std::string(texts::kEditItem))) {
        model_.EditEntry(editIndex_, text);
    }
    // Accepts for every caption, even when neither text matched and the model was not called.
    accept();
}

void FilterEntryDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus and centring run after the base handling, each time the dialog is shown.
    entryEdit_->setFocus();
    CentreOnScreen(*this);
}

}  // namespace skarrow
