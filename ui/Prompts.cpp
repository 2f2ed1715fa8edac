#include "Prompts.h"

#include <QDialog>
#include <QMessageBox>

namespace skarrow {

Prompts Prompts::Standard() {
    Prompts p;
    const QString title = p.title;
    p.error = [title](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
    };
    p.message = [title](QWidget* parent, const QString& text) {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    };
    p.confirm = [title](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    p.runModal = [](QDialog& dialog) { return dialog.exec(); };
    return p;
}

}  // namespace skarrow
