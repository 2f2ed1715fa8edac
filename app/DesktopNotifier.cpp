/*
 * Sends notifications through an asynchronous D-Bus Notify call whose watcher carries the summary,
 * body and context to NotifyAnswered. A good reply records the service's id both ways: the next
 * Notify with that context passes the id so the service replaces the old notification, and
 * ActionInvoked maps a clicked id back to its context. With no bus connection, or on an error
 * reply, the fallback gets the text, and its context is kept for FallbackClicked.
 */
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "AppTexts.h"

namespace skarrow {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a notification server invokes when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");
// Let the server decide how long it stays.
constexpr int kServerTimeout = -1;

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (bus_.isConnected()) {
        // QtDBus connects bus signals by signature text only.
        bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(ActionInvoked(uint, QString)));
    }
}

void DesktopNotifier::Notify(const QString& summary, const QString& body, const QString& context) {
    if (!bus_.isConnected()) {
        UseFallback(summary, body, context);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QStringList actions{kDefaultAction, QString::fromLatin1(texts::kNotificationShow)};
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.quorvane.Skarrow"));
    // The arguments follow the order of Notify: app name, id to replace, icon, summary, body,
    // actions, hints, timeout. A context never seen gives 0, which asks the service for a new
    // notification.
    call << QString::fromLatin1(texts::kApplicationTitle) << ids_.value(context, 0)
         << QStringLiteral("mail-unread") << summary << body << actions << hints << kServerTimeout;
    // The watcher is a child of this notifier and deletes itself in NotifyAnswered.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    watcher->setProperty("summary", summary);
    watcher->setProperty("body", body);
    watcher->setProperty("context", context);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::NotifyAnswered);
}

void DesktopNotifier::NotifyAnswered(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    const QString context = watcher->property("context").toString();
    if (reply.isError()) {
        UseFallback(watcher->property("summary").toString(), watcher->property("body").toString(),
                    context);
        return;
    }
    const uint id = reply.value();
    // The old id's entry is dropped first. If the service kept the same id, the insert below
    // restores it; if it gave a new id, the stale one no longer leads to this context.
    contexts_.remove(ids_.value(context, 0));
    ids_.insert(context, id);
    contexts_.insert(id, context);
    emit Delivered(true);
}

void DesktopNotifier::UseFallback(const QString& summary, const QString& body,
                                  const QString& context) {
    // If there is no fallback or it fails, nothing is emitted and fallbackContext_ keeps the
    // context of the last shown fallback.
    if (!fallback_ || !fallback_(summary, body)) return;
    fallbackContext_ = context;
    emit Delivered(false);
}

void DesktopNotifier::FallbackClicked() {
    emit Activated(fallbackContext_);
}

void DesktopNotifier::ActionInvoked(uint id, const QString& actionKey) {
    // Every program's notifications come through this signal; only ours count.
    const auto context = contexts_.constFind(id);
    // Only ids recorded from our own replies map to a context; other notifications' actions are
    // ignored.
    if (id == 0 || context == contexts_.constEnd()) return;
    // Other action keys, if any arrive, are ignored.
    if (actionKey == kDefaultAction) emit Activated(*context);
}

}  // namespace skarrow
