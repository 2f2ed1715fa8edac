#pragma once
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus, version 1.2 of the
// freedesktop notification interface). The call is asynchronous, so a slow or missing service
// never holds up the window; where no service answers, the fallback (the tray
// icon's message balloon) shows the text instead. Activating the notification
// (its default action) emits Activated().

#include <QDBusConnection>
#include <QObject>
#include <functional>

class QDBusPendingCallWatcher;

namespace skarrow {

class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    /// Shows summary and body another way; false when it cannot.
    using Fallback = std::function<bool(const QString& summary, const QString& body)>;

    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);

    void SetFallback(Fallback fallback) { fallback_ = std::move(fallback); }

    /// Sends the notification, replacing the one this notifier sent last.
    void Notify(const QString& summary, const QString& body);

signals:
    /// The user activated a notification of this notifier.
    void Activated();
    /// The notification went out: through the service (true) or the fallback
    /// (false). Not emitted when neither could show it.
    void Delivered(bool byService);

private slots:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotifyAnswered(QDBusPendingCallWatcher* watcher);

private:
    void UseFallback(const QString& summary, const QString& body);

    QDBusConnection bus_;
    Fallback fallback_;
    uint lastId_ = 0;
};

}  // namespace skarrow
