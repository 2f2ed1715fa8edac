/*
 * Builds a fixed-size modal dialog that collects one account: four line edits, the logon choice, a
 * keyring box, port and security, a per-account timer row, and OK/Cancel. Text changes in the four
 * edits and logon changes both go to FieldEdited, which enables OK only when the required fields
 * are filled. The password counts as required only when no OAuth2 provider is chosen. OK reads the
 * form through TypedAccount and hands it to the handler, closing only when there is no handler or
 * the handler returns true. FillForEdit switches the dialog to editing, and from then on
 * TypedAccount returns the stored name bytes in place of the disabled name field.
 */
#include "AccountEditor.h"

#include <QByteArray>
#include <QComboBox>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "AccountEditorTexts.h"
#include "ConnectionFields.h"
#include "LogonFields.h"
#include "ui/ByteText.h"
#include "ui/DialogPlacement.h"

namespace skarrow {

namespace {

// Each of the four line edits gets this width, so their column lines up.
constexpr int kFieldWidth = 240;

}  // namespace

AccountEditor::AccountEditor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AccountEditor"));
    setWindowTitle(QString::fromLatin1(account_texts::kAddCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    nameEdit_ = AddField(layout, account_texts::kNameLabel, "nameEdit");
    hostEdit_ = AddField(layout, account_texts::kHostLabel, "hostEdit");
    userEdit_ = AddField(layout, account_texts::kUserLabel, "userEdit");
    passwordEdit_ = AddField(layout, account_texts::kPasswordLabel, "passwordEdit");

    // Every character of the password shows as '*', not the style's bullet.
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    // LogonChanged feeds FieldEdited, so switching to or from an OAuth2 provider re-decides at
    // once whether a password is needed and whether OK is enabled.
    logonFields_ = new LogonFields(this);
    layout->addWidget(logonFields_);
    connect(logonFields_, &LogonFields::LogonChanged, this, &AccountEditor::FieldEdited);

    // Off by default: the password then stays enciphered in the settings.
    keyringBox_ = new QCheckBox(QString::fromLatin1(account_texts::kKeepInKeyring), this);
    keyringBox_->setObjectName(QStringLiteral("keyringBox"));
    layout->addWidget(keyringBox_);
    connectionFields_ = new ConnectionFields(this);
    layout->addSpacing(4);
    layout->addWidget(connectionFields_);

    // Off by default: only the chosen account is checked by the timer.
    timerBox_ = new QCheckBox(QString::fromLatin1(account_texts::kCheckOnTimer), this);
    timerBox_->setObjectName(QStringLiteral("timerBox"));
    auto* everyLabel = new QLabel(QString::fromLatin1(account_texts::kTimerEveryLabel), this);
    timerMinutesBox_ = new QSpinBox(this);
    timerMinutesBox_->setObjectName(QStringLiteral("timerMinutesBox"));
    // A value of 0 shows the special text instead of "0 min" and means "no interval of its own".
    timerMinutesBox_->setRange(0, kMaxTimerMinutes);
    timerMinutesBox_->setSuffix(QString::fromLatin1(account_texts::kTimerMinutesSuffix));
    timerMinutesBox_->setSpecialValueText(QString::fromLatin1(account_texts::kTimerCommonInterval));
    // Starts disabled to match the unchecked timer box; the toggled connection below only fires on
    // a change of state.
    timerMinutesBox_->setEnabled(false);
    everyLabel->setBuddy(timerMinutesBox_);
    auto* timerRow = new QHBoxLayout;
    timerRow->addWidget(timerBox_);
    timerRow->addStretch(1);
    timerRow->addWidget(everyLabel);
    timerRow->addWidget(timerMinutesBox_);
    layout->addSpacing(4);
    layout->addLayout(timerRow);
    connect(timerBox_, &QCheckBox::toggled, timerMinutesBox_, &QWidget::setEnabled);

    okButton_ = new QPushButton(QString::fromLatin1(account_texts::kOk), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    // FieldEdited is the only place that turns OK on, so an empty new form cannot be confirmed.
    okButton_->setEnabled(false);
    cancelButton_ = new QPushButton(QString::fromLatin1(account_texts::kCancel), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog's size follows the layout's size hint, so it grows and shrinks as LogonFields
    // shows or hides its OAuth2 panel.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (QLineEdit* e : {nameEdit_, hostEdit_, userEdit_, passwordEdit_}) {
        connect(e, &QLineEdit::textChanged, this, &AccountEditor::FieldEdited);
    }
    connect(okButton_, &QPushButton::clicked, this, &AccountEditor::OkClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(nameEdit_, hostEdit_);
    setTabOrder(hostEdit_, userEdit_);
    setTabOrder(userEdit_, passwordEdit_);
    // Only the logon combo joins this chain; the OAuth2 fields inside LogonFields keep Qt's
    // default order.
    setTabOrder(passwordEdit_, logonFields_->LogonBox());
    setTabOrder(logonFields_->LogonBox(), keyringBox_);
    setTabOrder(keyringBox_, connectionFields_->PortBox());
    setTabOrder(connectionFields_->PortBox(), connectionFields_->SecurityBox());
    setTabOrder(connectionFields_->SecurityBox(), timerBox_);
    setTabOrder(timerBox_, timerMinutesBox_);
    setTabOrder(timerMinutesBox_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    nameEdit_->setFocus();
}

QLineEdit* AccountEditor::AddField(QVBoxLayout* layout, const char* label, const char* name) {
    auto* caption = new QLabel(QString::fromLatin1(label), this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(kFieldWidth);
    // The label names the field for screen readers too.
    caption->setBuddy(edit);
    layout->addWidget(caption);
    layout->addWidget(edit);
    return edit;
}

bool AccountEditor::KeepInKeyring() const {
    return keyringBox_->isChecked();
}

void AccountEditor::SetKeepInKeyring(bool on) {
    keyringBox_->setChecked(on);
}

void AccountEditor::SetOkHandler(OkHandler handler) {
    okHandler_ = std::move(handler);
}

// Call after construction; each setText below fires textChanged, so FieldEdited runs and OK
// becomes enabled for a complete account.
void AccountEditor::FillForEdit(const Account& account) {
    // The name names the account's key: it stays exactly these bytes.
    lockedName_ = account.name;
    nameEdit_->setText(FromBytes(account.name));
    // Disabled so the shown text cannot be changed; TypedAccount ignores it in favour of
    // lockedName_ anyway.
    nameEdit_->setEnabled(false);
    hostEdit_->setText(FromBytes(account.host));
    userEdit_->setText(FromBytes(account.user));
    passwordEdit_->setText(FromBytes(account.password));
    connectionFields_->SetConnection(account.port, account.security);
    timerBox_->setChecked(account.checkOnTimer);
    // An account without its own interval shows 0, the "common interval" text, and TypedAccount
    // turns that 0 back into no value.
    timerMinutesBox_->setValue(account.timerMinutes.value_or(0));
    hostEdit_->setFocus();
}

// The braces fill name, host, user and password in that order; toStdString encodes the typed text
// as UTF-8, and only the locked name keeps the filled bytes as they were.
Account AccountEditor::TypedAccount() const {
    Account account{lockedName_ ? *lockedName_ : nameEdit_->text().toStdString(),
                    hostEdit_->text().toStdString(), userEdit_->text().toStdString(),
                    passwordEdit_->text().toStdString()};
    account.port = connectionFields_->Port();
    account.security = connectionFields_->Security();
    account.checkOnTimer = timerBox_->isChecked();
    // Only a positive value is stored; at 0 the field is left as constructed, so the account
    // follows the common interval.
    if (timerMinutesBox_->value() > 0) account.timerMinutes = timerMinutesBox_->value();
    account.logon = logonFields_->Method();
    // An OAuth2 account keeps a sign-in, not a password.
    if (logonFields_->UsesOAuth2()) account.password.clear();
    return account;
}

// Example: name, host and user filled with the password empty gives OK enabled under an OAuth2
// provider and disabled under Automatic.
void AccountEditor::FieldEdited() {
    const bool oauth2 = logonFields_->UsesOAuth2();
    passwordEdit_->setEnabled(!oauth2);
    okButton_->setEnabled(!nameEdit_->text().isEmpty() && !hostEdit_->text().isEmpty() &&
                          !userEdit_->text().isEmpty() &&
                          (oauth2 || !passwordEdit_->text().isEmpty()));
}

void AccountEditor::OkClicked() {
    // The handler therefore never sees a form that FieldEdited would reject.
    if (!okButton_->isEnabled()) return;
    // A handler that returns false keeps the dialog open with everything still typed in it.
    if (!okHandler_ || okHandler_(TypedAccount())) accept();
}

// Placement runs after the base handler, once the dialog has its shown size.
void AccountEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

}  // namespace skarrow
