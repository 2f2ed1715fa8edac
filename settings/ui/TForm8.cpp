/*
 * Builds a four-field account dialog: name, host, user and password, with OK and Cancel. Text
 * changes run EditChange, which enables OK only when all four fields are non-empty. Button1Click
 * reads the form through TypedAccount and accepts when there is no handler or the handler returns
 * true. FillForEdit loads an account through ForDisplay and locks its name bytes for TypedAccount.
 * showEvent centres the frame on the dialog's screen.
 */
#include "TForm8.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "AccountEditorTexts.h"

namespace skarrow {

namespace {

constexpr int kFieldWidth = 240;

// Stored text is 8-bit bytes: UTF-8 where it is valid, otherwise shown as
// Latin-1 (as the main window's accounts list shows it).
QString ForDisplay(const std::string& bytes) {
    const auto size = static_cast<qsizetype>(bytes.size());
    QString text = QString::fromUtf8(bytes.data(), size);
    // A round trip back to the same bytes means valid UTF-8. Example: "caf\xC3\xA9" shows as
    // "café" through UTF-8, while "caf\xE9" fails the check and shows as "café" through Latin-1.
    if (text.toUtf8() == QByteArray::fromRawData(bytes.data(), size)) return text;
    return QString::fromLatin1(bytes.data(), size);
}

}  // namespace

TForm8::TForm8(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QString::fromLatin1(account_texts::kAddCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    edit1_ = AddField(layout, account_texts::kNameLabel, "Edit1");
    edit2_ = AddField(layout, account_texts::kHostLabel, "Edit2");
    edit3_ = AddField(layout, account_texts::kUserLabel, "Edit3");
    edit4_ = AddField(layout, account_texts::kPasswordLabel, "Edit4");

    // Every character of the password shows as '*', not the style's bullet.
    edit4_->setEchoMode(QLineEdit::Password);
    edit4_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    okButton_ = new QPushButton(QString::fromLatin1(account_texts::kOk), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    // Only EditChange turns OK on.
    okButton_->setEnabled(false);
    cancelButton_ = new QPushButton(QString::fromLatin1(account_texts::kCancel), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog size is fixed to the layout's size hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (QLineEdit* e : {edit1_, edit2_, edit3_, edit4_}) {
        connect(e, &QLineEdit::textChanged, this, &TForm8::EditChange);
    }
    connect(okButton_, &QPushButton::clicked, this, &TForm8::Button1Click);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(edit1_, edit2_);
    setTabOrder(edit2_, edit3_);
    setTabOrder(edit3_, edit4_);
    // The password leads straight to OK, since there are no other fields.
    setTabOrder(edit4_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    edit1_->setFocus();
}

QLineEdit* TForm8::AddField(QVBoxLayout* layout, const char* label, const char* name) {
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

void TForm8::SetOkHandler(OkHandler handler) {
    okHandler_ = std::move(handler);
}

void TForm8::FillForEdit(const Account& account) {
    // The name names the account's key: it stays exactly these bytes.
    lockedName_ = account.name;
    // Each setText fires textChanged, so EditChange enables OK when all four loaded fields are
    // non-empty.
    edit1_->setText(ForDisplay(account.name));
    // TypedAccount returns lockedName_ instead of this field's text.
    edit1_->setEnabled(false);
    edit2_->setText(ForDisplay(account.host));
    edit3_->setText(ForDisplay(account.user));
    edit4_->setText(ForDisplay(account.password));
    edit2_->setFocus();
}

// The other three fields come back as UTF-8 from toStdString, which can differ from bytes that
// were shown through Latin-1.
Account TForm8::TypedAccount() const {
    return Account{lockedName_ ? *lockedName_ : edit1_->text().toStdString(),
                   edit2_->text().toStdString(), edit3_->text().toStdString(),
                   edit4_->text().toStdString()};
}

void TForm8::EditChange() {
    // Unlike a logon-aware form, the password is always required here.
    okButton_->setEnabled(!edit1_->text().isEmpty() && !edit2_->text().isEmpty() &&
                          !edit3_->text().isEmpty() && !edit4_->text().isEmpty());
}

void TForm8::Button1Click() {
    // The handler therefore only ever sees a form with all four fields filled.
    if (!okButton_->isEnabled()) return;
    // A false return from the handler keeps the dialog open with its text intact.
    if (!okHandler_ || okHandler_(TypedAccount())) accept();
}

void TForm8::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // screen() can be null before the window is placed, so the primary screen is used instead;
    // with neither, the dialog stays where it is.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // The frame geometry includes the title bar, so the whole window, not just its client
        // area, is centred within the available area.
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace skarrow
