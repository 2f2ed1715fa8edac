#pragma once
// The two lists of the main window. Each reports mouse presses and the keys
// it acts on to the window in the form its handlers need; the arrow keys (and
// Home, End, Page Up, Page Down) move in the list, every other key is left to
// the window, which swallows what it does not use.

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
    /// The tip shown at pos (viewport coordinates): the cell's whole text when
    /// the column is too narrow for it, above the model's own tip.
    QString TipAt(const QPoint& pos) const;

signals:
    /// The left button went down on the tick box of row (or Space was pressed
    /// on the current row); nothing else happened.
    void TickPressed(int row);
    /// The left button went down elsewhere, after the selection followed it.
    void LeftPressed();
    /// A key moved the current row (the selection follows it).
    void MovedByKey();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    /// With rows of one height, passes a change on for the rows in sight only.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};

/// The accounts list (AccountList): every press goes to the window, which picks
/// the account itself; the list does nothing of its own with the mouse. With
/// no account it says what to do.
class AccountListView : public QTreeWidget {
    Q_OBJECT

public:
    explicit AccountListView(QWidget* parent = nullptr);

    /// What the empty list shows: the text given to SetEmptyText while the
    /// list has no row, else nothing.
    QString EmptyText() const;
    void SetEmptyText(const QString& text);

signals:
    /// The left button went down at pos (viewport coordinates).
    void LeftPressed(const QPoint& pos);
    /// Space on the current row: pick it, as a press does.
    void PickPressed(QTreeWidgetItem* item);
    /// Enter or F2 on the current row: its properties.
    void PropertiesPressed(QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString emptyText_;
};

/// True for the keys that move the current row of a list.
bool IsListMoveKey(int key);

}  // namespace skarrow
