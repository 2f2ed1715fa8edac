/*
 * Builds the password prompt: a wrapped question naming the account, followed by the caller's
 * reason, a masked password field, a "Remember" box, and OK and Cancel wired to accept and reject.
 * The header's accessors hand out the field, the box and the OK button.
 */
#include "PasswordBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppTexts.h"

namespace skarrow {

PasswordBox::PasswordBox(const QString& account, const QString& why, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(texts::kPasswordBoxTitle));
    auto* column = new QVBoxLayout(this);
    auto* question =
        new QLabel(QString::fromLatin1(texts::kPasswordBoxQuestion).arg(account) +
                       QLatin1Char('\n') + why,
                   this);
    question->setWordWrap(true);
    column->addWidget(question);

    auto* form = new QFormLayout;
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    auto* label = new QLabel(QString::fromLatin1(texts::kPasswordLabel), this);
    // As the label's buddy, the password field takes the focus when the label's shortcut is used.
    label->setBuddy(password_);
    form->addRow(label, password_);
    column->addLayout(form);

    remember_ = new QCheckBox(QString::fromLatin1(texts::kRemember), this);
    // Ticked from the start, so the password is remembered unless the user unticks it.
    remember_->setChecked(true);
    column->addWidget(remember_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so that OkButton() can return it.
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // Typing goes straight into the password field.
    password_->setFocus();
}

}  // namespace skarrow
