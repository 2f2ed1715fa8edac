#include "TaskbarHint.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace skarrow {

namespace {

// _NET_WM_STATE client message actions (EWMH).
constexpr std::uint32_t kNetWmStateAdd = 1;
// Source indication: a normal application.
constexpr std::uint32_t kSourceApplication = 1;

struct X11 {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

// The X connection Qt uses, or none when Qt does not run on X11.
X11 Display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return {};
    X11 display{x11->connection(), 0};
    // Qt opens one screen of the display; its root receives the message.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(display.connection));
    if (it.rem) display.root = it.data->root;
    return display;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

struct StateAtoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t skipPager = XCB_ATOM_NONE;
};

StateAtoms Atoms(xcb_connection_t* c) {
    return {Atom(c, "_NET_WM_STATE"), Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
            Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
}

// Before mapping: the property itself, merged with what is there already
// (Qt merges its own states into it the same way when it maps the window).
void SetStateProperty(const X11& x, xcb_window_t window, const StateAtoms& a) {
    std::vector<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(x.connection, 0, window, a.state, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(x.connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            states.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    for (xcb_atom_t wanted : {a.skipTaskbar, a.skipPager}) {
        if (std::find(states.begin(), states.end(), wanted) == states.end())
            states.push_back(wanted);
    }
    xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, window, a.state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(x.connection);
}

// After mapping: ask the window manager (EWMH "_NET_WM_STATE" client message).
void SendStateMessage(const X11& x, xcb_window_t window, const StateAtoms& a) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = a.state;
    event.data.data32[0] = kNetWmStateAdd;
    event.data.data32[1] = a.skipTaskbar;
    event.data.data32[2] = a.skipPager;
    event.data.data32[3] = kSourceApplication;
    xcb_send_event(x.connection, 0, x.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x.connection);
}

class TaskbarHintFilter : public QObject {
public:
    explicit TaskbarHintFilter(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) Apply();
        return false;
    }

    void Apply() {
        const X11 x = Display();
        if (!x.connection) return;
        // The Show event comes before Qt maps the window: a native window made
        // now still gets the property before the window manager sees it.
        const auto id = static_cast<xcb_window_t>(window_->winId());
        const StateAtoms atoms = Atoms(x.connection);
        if (!atoms.state || !atoms.skipTaskbar || !atoms.skipPager) return;
        SetStateProperty(x, id, atoms);
        QTimer::singleShot(0, this, [this, atoms] {
            const X11 later = Display();
            if (later.connection && window_->isVisible() && later.root) {
                SendStateMessage(later, static_cast<xcb_window_t>(window_->winId()), atoms);
            }
        });
    }

private:
    QWidget* window_;
};

// Watches every window of the application for dialogs being shown and hidden.
class DialogWatcher : public QObject {
public:
    explicit DialogWatcher(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow()) return false;
        if (event->type() == QEvent::Show)
            Shown(dialog);
        else
            Hidden(dialog);
        return false;
    }

private:
    void Shown(QDialog* dialog) {
        QWidget* opener = QApplication::activeWindow();
        if (!opener || opener == dialog || !opener->isVisible()) opener = main_;
        if (dialog->parentWidget()) opener = dialog->parentWidget()->window();
        openers_.insert(dialog, opener);
        // The Show event comes before the window is mapped: the window
        // manager sees it transient from the start.
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle(); handle && opener && opener->windowHandle())
            handle->setTransientParent(opener->windowHandle());
        if (!dialog->property(kKept).toBool()) {
            dialog->setProperty(kKept, true);
            auto* hint = new TaskbarHintFilter(dialog);
            dialog->installEventFilter(hint);
            hint->Apply();
        }
    }

    void Hidden(QDialog* dialog) {
        const QPointer<QWidget> opener = openers_.take(dialog);
        if (!opener) return;
        // Once the window manager has seen the dialog go, its opener is asked
        // to be active again (on X11 through the window manager, which keeps
        // naming the closed dialog otherwise), and its focus widget gets the
        // focus back. Not when the dialog came back meanwhile.
        const QPointer<QDialog> closed(dialog);
        QTimer::singleShot(kSettleMs, opener, [opener, closed] {
            if (!opener || !opener->isVisible() || (closed && closed->isVisible())) return;
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != opener) return;
            opener->raise();
            opener->activateWindow();
        });
    }

    static constexpr const char* kKept = "skarrowKeptOffTaskbar";
    // How long the window manager gets to take a closed dialog down.
    static constexpr int kSettleMs = 100;
    QWidget* main_;
    QHash<QDialog*, QPointer<QWidget>> openers_;
};

}  // namespace

void KeepOffTaskbar(QWidget* window) {
    if (!window) return;
    auto* filter = new TaskbarHintFilter(window);
    window->installEventFilter(filter);
    if (window->isVisible()) filter->Apply();
}

void KeepDialogsWithTheirWindow(QWidget* mainWindow) {
    if (!mainWindow || !qApp) return;
    qApp->installEventFilter(new DialogWatcher(mainWindow));
}

}  // namespace skarrow
