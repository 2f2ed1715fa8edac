#pragma once
// The message boxes and the modal runs of the Setup Filter window, behind plain
// functions so that tests can see the texts and answer without a blocking box.

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace skarrow {

struct FilterPrompts {
    /// Shows an error box with one OK button.
    std::function<void(QWidget* parent, const QString& text)> error;
    /// Asks a Yes/No question; true on Yes.
    std::function<bool(QWidget* parent, const QString& text)> confirm;
    /// Shows a dialog modally; returns its result (QDialog::Accepted or Rejected).
    std::function<int(QDialog& dialog)> runModal;

    /// Returns the real message boxes and QDialog::exec.
    static FilterPrompts Standard();
};

}  // namespace skarrow
