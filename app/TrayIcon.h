#pragma once
// The program's icon in the desktop's system tray: its picture, a tip with the
// last check's status text, a left click that shows or hides the main window,
// and a menu with "Show Skarrow", "Check Mail" and "Exit". What the commands
// do is the main window's business (MainWindow::SetTrayIcon); this only says
// which one the user chose. Where the desktop has no tray the icon is never
// shown, and the program behaves as it does without one.

#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class QMenu;

namespace skarrow {

class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    /// Shows the icon when the desktop has a tray now; true when it does.
    bool ShowIfTrayAvailable();
    /// True while the icon is shown in a tray.
    bool Shown() const;
    /// The tip: the last check's status text, or the program's name when empty.
    void SetStatus(const QString& statusText);
    /// A message balloon from the icon (where no notification service runs).
    /// False when the icon is not shown.
    bool ShowMessage(const QString& summary, const QString& body);

    QSystemTrayIcon* Icon() const { return icon_; }
    QMenu* Menu() const { return menu_; }
    QAction* ShowAction() const { return showAction_; }
    QAction* CheckMailAction() const { return checkMailAction_; }
    QAction* ExitAction() const { return exitAction_; }

signals:
    void ShowRequested();
    void CheckMailRequested();
    void ExitRequested();
    /// A left click on the icon.
    void ToggleRequested();
    /// The user clicked a message balloon of the icon.
    void MessageClicked();

private slots:
    void IconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    QMenu* menu_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
    QAction* showAction_ = nullptr;
    QAction* checkMailAction_ = nullptr;
    QAction* exitAction_ = nullptr;
};

}  // namespace skarrow
