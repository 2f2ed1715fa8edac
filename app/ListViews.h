#pragma once
// The two lists of the main window. Each reports mouse presses to the window
// in the form its handlers need and takes no keyboard input of its own (the
// window swallows every key meant for them).

#include <QTreeView>
#include <QTreeWidget>

namespace skarrow {

/// The message list (MessageList).
class MessageListView : public QTreeView {
    Q_OBJECT

public:
    explicit MessageListView(QWidget* parent = nullptr);

    /// The row whose tick box lies under pos (viewport coordinates): the first
    /// 14 pixels of the row, or wider when the style draws a wider indicator;
    /// -1 elsewhere.
    int TickBoxRowAt(const QPoint& pos) const;

signals:
    /// The left button went down on the tick box of row; nothing else happened.
    void TickPressed(int row);
    /// The left button went down elsewhere, after the selection followed it.
    void LeftPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

/// The accounts list (AccountList): every press goes to the window, which picks
/// the account itself; the list does nothing of its own with the mouse.
class AccountListView : public QTreeWidget {
    Q_OBJECT

public:
    explicit AccountListView(QWidget* parent = nullptr);

signals:
    /// The left button went down at pos (viewport coordinates).
    void LeftPressed(const QPoint& pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace skarrow
