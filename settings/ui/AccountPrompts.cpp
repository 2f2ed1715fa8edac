/*
 * Builds the default prompts. error shows a critical box with only OK. confirm asks Yes/No with No
 * as the default and returns true only for Yes. runModal runs the dialog's own event loop and
 * returns what exec() returns.
 */
#include "AccountPrompts.h"

#include <QDialog>
#include <QMessageBox>

#include "AccountEditorTexts.h"

namespace skarrow {

AccountPrompts AccountPrompts::Standard() {
    AccountPrompts p;
    p.error = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, QString::fromLatin1(account_texts::kErrorTitle), text,
                              QMessageBox::Ok);
    };
    p.confirm = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, QString::fromLatin1(account_texts::kConfirmTitle),
                                     text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    p.runModal = [](QDialog& dialog) { return dialog.exec(); };
    return p;
}

}  // namespace skarrow
