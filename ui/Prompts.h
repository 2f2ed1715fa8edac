#pragma once
// The message boxes and modal runs of every window, behind plain functions so
// that tests can read the texts and answer without a blocking box.

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace skarrow {

struct Prompts {
    /// The title of every box: the program's name, whatever the box says.
    QString title = QStringLiteral("Skarrow");

    /// Error box with one OK button.
    std::function<void(QWidget* parent, const QString& text)> error;
    /// Plain message box with one OK button.
    std::function<void(QWidget* parent, const QString& text)> message;
    /// Yes/No question, No the default; true on Yes.
    std::function<bool(QWidget* parent, const QString& text)> confirm;
    /// Shows a dialog modally; returns its result (QDialog::Accepted or Rejected).
    std::function<int(QDialog& dialog)> runModal;

    /// The real message boxes and QDialog::exec.
    static Prompts Standard();
};

}  // namespace skarrow
