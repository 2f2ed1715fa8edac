#pragma once
// What the window tests of every folder share: finding a control the way a
// screen reader does, and typing into a field the way a user does.

#include <QAccessible>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

namespace skarrow::test {

/// The name assistive technology reads for the widget; empty when it has none.
inline QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

/// Replaces the field's text by typing: focus, select all, delete, then the keys.
inline void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

}  // namespace skarrow::test
