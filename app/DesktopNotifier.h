#pragma once
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus, version 1.2 of the
// freedesktop notification interface). The call is asynchronous, so a slow or missing service
// never holds up the window; where no service answers, the fallback (the tray
// icon's message balloon) shows the text instead. Each notification carries
// a context (the account it is about): a later one with the same context
// replaces it, and activating it (its default action, or the balloon) emits
// Activated with that context.

#include <QDBusConnection>
#include <QHash>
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

    /// Sends the notification, replacing the one this notifier sent last
    /// with the same context.
    void Notify(const QString& summary, const QString& body, const QString& context = {});
    /// The user clicked the fallback's message: Activated with the context of
    /// the last notification the fallback showed.
    void FallbackClicked();

signals:
    /// The user activated a notification of this notifier about context.
    void Activated(const QString& context);
    /// The notification went out: through the service (true) or the fallback
    /// (false). Not emitted when neither could show it.
    void Delivered(bool byService);

private slots:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotifyAnswered(QDBusPendingCallWatcher* watcher);

private:
    void UseFallback(const QString& summary, const QString& body, const QString& context);

    QDBusConnection bus_;
    Fallback fallback_;
    /// The service's id of the notification shown for each context, and back.
    QHash<QString, uint> ids_;
    QHash<uint, QString> contexts_;
    QString fallbackContext_;
};

}  // namespace skarrow
