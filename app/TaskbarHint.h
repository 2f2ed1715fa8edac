#pragma once
// Keeps a top-level window out of the task bar and the pager on X11, the way
// EWMH asks for it: _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER
// in the window's _NET_WM_STATE property before it is mapped (every time it
// is shown: a window manager drops the property when the window is
// withdrawn), and the _NET_WM_STATE client message to the root window once it
// is mapped, for a window manager that only listens to that. Qt's tool-window
// type alone does not do it: task bars list utility windows too.
//
// On other platforms (Wayland, offscreen) it does nothing.

class QWidget;

namespace skarrow {

/// Keeps window (a top-level widget) off the task bar and the pager for its
/// whole life; call it once, before or after the window is first shown.
void KeepOffTaskbar(QWidget* window);

/// Every dialog of the program, from now on: transient for the window that
/// opened it (the active window when it is shown, else mainWindow), off the
/// task bar and the pager as that window is, and, once it closes, that window
/// made active again so that the focus comes back to it.
void KeepDialogsWithTheirWindow(QWidget* mainWindow);

}  // namespace skarrow
