#pragma once
// The account editor's "Port:" and "Security:" fields, side by side under the
// other four. Choosing SSL/TLS while the port is 110 moves it to 995, and
// choosing None or STARTTLS while it is 995 moves it back; any other port the
// user typed stays.

#include <QWidget>
#include <optional>

#include "pop3/ConnectionSecurity.h"

class QComboBox;
class QSpinBox;

namespace skarrow {

class ConnectionFields : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionFields(QWidget* parent = nullptr);

    /// Shows port (nothing: 110) and security, without moving the port.
    void SetConnection(std::optional<int> port, ConnectionSecurity security);
    /// The port; nothing when it is 110, the default.
    std::optional<int> Port() const;
    ConnectionSecurity Security() const;

    QSpinBox* PortBox() const { return portBox_; }
    QComboBox* SecurityBox() const { return securityBox_; }

private slots:
    void SecurityChosen(int index);

private:
    QSpinBox* portBox_ = nullptr;
    QComboBox* securityBox_ = nullptr;
    bool filling_ = false;
};

}  // namespace skarrow
