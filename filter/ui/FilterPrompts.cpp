/*
 * Fills a FilterPrompts with the standard message boxes. error shows a critical box with a single
 * OK. confirm asks Yes/No with No as the default and is true only for Yes. runModal runs the
 * dialog modally and returns its result.
 */
#include "FilterPrompts.h"

#include <QDialog>
#include <QMessageBox>

#include "SetupFilterTexts.h"

namespace skarrow {

FilterPrompts FilterPrompts::Standard() {
    FilterPrompts p;
    p.error = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, QString::fromLatin1(filter_texts::kErrorTitle), text,
                              QMessageBox::Ok);
    };
    p.confirm = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, QString::fromLatin1(filter_texts::kConfirmTitle), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    p.runModal = [](QDialog& dialog) { return dialog.exec(); };
    return p;
}

}  // namespace skarrow
