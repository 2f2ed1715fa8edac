/*
 * Lays out the port spin box and the security combo in a two-column grid. Each combo item stores
 * its ConnectionSecurity as int data, which Security() casts back. Choosing a security moves the
 * port between kPlainPort and kTlsPort, but only while it still holds the other default.
 * SetConnection raises filling_ so that loading a saved account never moves its port. Port()
 * reports kPlainPort as no value, so the default is not stored with the account.
 */
#include "ConnectionFields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include "AccountEditorTexts.h"

namespace skarrow {

namespace {

constexpr int kPortWidth = 80;
constexpr int kSecurityWidth = 152;

}  // namespace

ConnectionFields::ConnectionFields(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    portBox_ = new QSpinBox(this);
    portBox_->setObjectName(QStringLiteral("portBox"));
    // The range is the set of valid TCP ports, so 0 cannot be chosen.
    portBox_->setRange(1, 65535);
    portBox_->setValue(kPlainPort);
    portBox_->setFixedWidth(kPortWidth);
    auto* portLabel = new QLabel(QString::fromLatin1(account_texts::kPortLabel), this);
    portLabel->setBuddy(portBox_);

    securityBox_ = new QComboBox(this);
    securityBox_->setObjectName(QStringLiteral("securityBox"));
    securityBox_->addItem(QString::fromLatin1(account_texts::kSecurityNone),
                          static_cast<int>(ConnectionSecurity::kNone));
    securityBox_->addItem(QString::fromLatin1(account_texts::kSecurityStartTls),
                          static_cast<int>(ConnectionSecurity::kStartTls));
    securityBox_->addItem(QString::fromLatin1(account_texts::kSecurityTls),
                          static_cast<int>(ConnectionSecurity::kTls));
    securityBox_->setFixedWidth(kSecurityWidth);
    auto* securityLabel = new QLabel(QString::fromLatin1(account_texts::kSecurityLabel), this);
    securityLabel->setBuddy(securityBox_);
    // On Linux a combo box is named by its choice and found through its label
    // (the buddy gives the relation); elsewhere by this name.
    securityBox_->setAccessibleName(securityLabel->text());

    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(securityLabel, 0, 1);
    grid->addWidget(portBox_, 1, 0);
    grid->addWidget(securityBox_, 1, 1);
    // The empty third column takes all spare width, keeping both fields at the left.
    grid->setColumnStretch(2, 1);

    connect(securityBox_, &QComboBox::currentIndexChanged, this, &ConnectionFields::SecurityChosen);
}

// Example: a saved kTls account with no port shows kPlainPort, because SecurityChosen returns
// early while filling_ is set.
void ConnectionFields::SetConnection(std::optional<int> port, ConnectionSecurity security) {
    filling_ = true;
    // A security with no item makes findData return -1, which leaves the combo with no current
    // choice.
    securityBox_->setCurrentIndex(securityBox_->findData(static_cast<int>(security)));
    portBox_->setValue(port.value_or(kPlainPort));
    filling_ = false;
}

std::optional<int> ConnectionFields::Port() const {
    const int port = portBox_->value();
    // Example: the default shows as no value, while any other port, 2110 say, comes back as 2110.
    if (port == kPlainPort) return std::nullopt;
    return port;
}

ConnectionSecurity ConnectionFields::Security() const {
    return static_cast<ConnectionSecurity>(securityBox_->currentData().toInt());
}

// Example: at kPlainPort, choosing SSL/TLS sets kTlsPort; at a typed 2110, nothing moves.
void ConnectionFields::SecurityChosen(int) {
    if (filling_) return;
    const ConnectionSecurity security = Security();
    const int port = portBox_->value();
    if (security == ConnectionSecurity::kTls && port == kPlainPort) {
        portBox_->setValue(kTlsPort);
    } else if (security != ConnectionSecurity::kTls && port == kTlsPort) {
        portBox_->setValue(kPlainPort);
    }
}

}  // namespace skarrow
