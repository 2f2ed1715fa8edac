#pragma once
// A list box that tells its window about mouse presses anywhere in it (on an
// item or not) and about keys, before handling them itself.

#include <QListWidget>

namespace skarrow {

class FilterListWidget : public QListWidget {
    Q_OBJECT

public:
    explicit FilterListWidget(QWidget* parent = nullptr);

    /// The row that is selected, or -1.
    int SelectedRow() const;

signals:
    void mousePressed();
    void keyPressed(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace skarrow
