#include "TrayIcon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

#include "AppIcons.h"
#include "AppTexts.h"

namespace skarrow {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    // A menu has no parent object; it is deleted with the icon.
    menu_ = new QMenu;
    showAction_ = menu_->addAction(QString::fromLatin1(texts::kTrayShow));
    checkMailAction_ = menu_->addAction(QString::fromLatin1(texts::kTrayCheckMail));
    menu_->addSeparator();
    exitAction_ = menu_->addAction(QString::fromLatin1(texts::kTrayExit));
    menu_->setDefaultAction(showAction_);

    // The program's icon where it is installed, else the same picture built in.
    icon_ = new QSystemTrayIcon(QIcon::fromTheme(QStringLiteral("com.quorvane.Skarrow"),
                                                 ToolbarIcon(ToolbarPicture::kCheckMail)),
                                this);
    icon_->setContextMenu(menu_);
    icon_->setToolTip(QString::fromLatin1(texts::kApplicationTitle));

    connect(showAction_, &QAction::triggered, this, &TrayIcon::ShowRequested);
    connect(checkMailAction_, &QAction::triggered, this, &TrayIcon::CheckMailRequested);
    connect(exitAction_, &QAction::triggered, this, &TrayIcon::ExitRequested);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::IconActivated);
    connect(icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::MessageClicked);
}

TrayIcon::~TrayIcon() {
    delete icon_;
    icon_ = nullptr;
    delete menu_;
}

bool TrayIcon::ShowIfTrayAvailable() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    icon_->show();
    return true;
}

bool TrayIcon::Shown() const {
    return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::SetStatus(const QString& statusText) {
    icon_->setToolTip(statusText.isEmpty() ? QString::fromLatin1(texts::kApplicationTitle)
                                           : statusText);
}

bool TrayIcon::ShowMessage(const QString& summary, const QString& body) {
    if (!Shown()) return false;
    icon_->showMessage(summary, body, icon_->icon());
    return true;
}

void TrayIcon::IconActivated(QSystemTrayIcon::ActivationReason reason) {
    // The right button opens the menu by itself; a double click is two clicks.
    if (reason == QSystemTrayIcon::Trigger) emit ToggleRequested();
}

}  // namespace skarrow
