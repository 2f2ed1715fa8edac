/*
 * Builds the Add Spamer dialog: a help text with no frame, sized to its lines, one entry field,
 * and OK and Cancel. TForm9 sets the window title to the add or edit caption, calls SetEntry (and
 * SetEditIndex for an edit), then runs the dialog modally. On OK, Button1Click uses that title to
 * choose AddEntry or EditEntry on the shared SetupFilterModel, then accepts. OK stays disabled
 * while the field is empty, and each showing centres the dialog on its screen and puts the focus
 * in the field.
 */
#include "TForm6.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

#include "EntryText.h"
#include "SetupFilterTexts.h"
#include "filter/FilterTexts.h"
#include "filter/SetupFilterModel.h"

namespace skarrow {

TForm6::TForm6(SetupFilterModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("TForm6"));
    // Starts with the add caption. The caption later also decides what OK does, so callers set it
    // before each run.
    setWindowTitle(QString::fromStdString(std::string(texts::kAddItem)));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QStringList lines;
    // The help lines stay separate strings so the box can be sized to the widest one.
    for (const char* line : filter_texts::kHelpLines) lines << QString::fromLatin1(line);

    // The help text reads as part of the dialog: no frame, the dialog's colour.
    help_ = new QPlainTextEdit(this);
    help_->setObjectName(QStringLiteral("Memo1"));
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
    // The accessible name joins the lines with nothing between them, because every line but the
    // last already ends in a space.
    help_->setAccessibleName(lines.join(QString()));
    {
        const QFontMetrics fm(help_->font());
        int widest = 0;
        for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
        // Adds two pixels to the document margin on each side. With a margin of 4, margins is
        // 2*(4+2)=12, so seven lines at a line spacing of 16 give a height of 7*16+12=124.
        const int margins = 2 * (static_cast<int>(help_->document()->documentMargin()) + 2);
        help_->setFixedSize(widest + margins,
                            static_cast<int>(lines.size()) * fm.lineSpacing() + margins);
    }

    edtDomain_ = new QLineEdit(this);
    edtDomain_->setObjectName(QStringLiteral("edtDomain"));
    // The field has no label of its own; the dialog's caption says what it holds.
    edtDomain_->setAccessibleName(QString::fromLatin1(filter_texts::kEntryField));

    okButton_ = new QPushButton(QString::fromLatin1(filter_texts::kOk), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    // Disabled until the field holds text; edtDomainChange keeps it in step with every edit.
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
    layout->addWidget(edtDomain_);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(edtDomain_, &QLineEdit::textChanged, this, &TForm6::edtDomainChange);
    connect(okButton_, &QPushButton::clicked, this, &TForm6::Button1Click);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(edtDomain_, okButton_);
    setTabOrder(okButton_, cancelButton_);
}

// Keeps the raw entry so Button1Click can tell when the field is left untouched. Clearing it with
// an empty entry also disables OK through textChanged.
void TForm6::SetEntry(const std::string& entry) {
    entry_ = entry;
    edtDomain_->setText(EntryToDisplay(entry));
}

void TForm6::edtDomainChange() {
    okButton_->setEnabled(!edtDomain_->text().isEmpty());
}

void TForm6::Button1Click() {
    // OK is enabled only while the field holds text, so this return keeps an empty entry out of
    // the model.
    if (!okButton_->isEnabled()) return;
    // An entry left as it was keeps its bytes, even those shown as Latin-1.
    const QString typed = edtDomain_->text();
    const std::string text = typed == EntryToDisplay(entry_) ? entry_ : EntryFromDisplay(typed);
    const QString caption = windowTitle();
    // The caption decides the command. With neither caption the model is left as it was, and the
    // dialog still accepts.
    if (caption == QString::fromStdString(std::string(texts::kAddItem))) {
        model_.AddEntry(text);
    } else if (caption == QString::fromStdString(std::string(texts::kEditItem))) {
        // editIndex_ is the master-list position TForm9 passed through SetEditIndex. It is
        // negative when FindEntry did not find the selected entry.
        model_.EditEntry(editIndex_, text);
    }
    accept();
}

void TForm6::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edtDomain_->setFocus();
    // Centres the whole frame, title bar included, on the usable area of the dialog's screen,
    // falling back to the primary screen.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace skarrow
