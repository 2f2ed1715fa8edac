#pragma once
// What the window tests share: a private home (settings store and work
// directory in a temporary folder), message boxes that record their texts
// instead of blocking, the program made as main() makes it, and small helpers
// to press things in the real window.

#include <QPalette>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Program.h"
#include "ScriptedServer.h"
#include "settings/SettingsStore.h"

class QDialog;
class QTreeView;
class QTreeWidget;

namespace skarrow::test {

inline constexpr char kTestVolumeKey[] = "0BADF00D";

/// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and the current directory
/// point into a fresh temporary folder for the life of the object.
class TestHome {
public:
    TestHome();
    ~TestHome();
    QString Path() const { return dir_.path(); }
    /// The program's data folder, the work directory at first start (made
    /// already, unless removed before the program starts).
    QString WorkDir() const { return dir_.path() + QStringLiteral("/data/Quorvane/Skarrow"); }
    /// The current directory: no place of the program's own.
    QString CurrentDir() const { return dir_.path() + QStringLiteral("/current"); }
    /// Opens the settings store at its per-user place.
    SettingsStore& Store();
    /// Adds an account to the store (password enciphered under kTestVolumeKey).
    void AddAccount(const std::string& name, const std::string& host, const std::string& user,
                    const std::string& password);
    void SetSelAccount(int position);

private:
    QTemporaryDir dir_;
    QByteArray oldConfigHome_;
    QByteArray oldDataHome_;
    QByteArray oldCacheHome_;
    QString oldCwd_;
    std::unique_ptr<SettingsStore> store_;
};

/// Message boxes that note their texts and answer at once.
struct PromptLog {
    QStringList errors;
    QStringList messages;
    QStringList confirmations;
    QStringList dialogs;  // window titles of the dialogs run modally
    bool answerYes = true;
    /// What the user does in the next dialogs, one step per dialog run
    /// modally, in order; a dialog without a step is refused at once.
    std::deque<std::function<int(QDialog&)>> dialogSteps;

    ProgramPrompts Make();
    /// Notes the dialog's title and runs the next step on it.
    int RunStep(QDialog& dialog);
};

/// The program with a TCP connection, as main() makes it, its client pointed
/// at port (the program itself always uses 110).
std::unique_ptr<Program> MakeProgram(TestHome& home, PromptLog& prompts, int port);

/// The set-up most window tests start from: a private home with the ticked
/// account "work" (bob, secret) on a scripted server, the program made on it
/// and its window shown; with checkNow, "Check Mail" pressed once.
struct CheckedWindow {
    explicit CheckedWindow(std::vector<testsupport::Script> sessions, bool checkNow = true);

    TestHome home;
    testsupport::ScriptedServer server;
    PromptLog prompts;
    std::unique_ptr<Program> program;
    MainWindow& form;
};

/// A dark desktop palette (light text on dark grey), as dark themes have it.
QPalette DarkPalette();

/// Presses the left button at the middle of row of column (viewport coordinates).
void PressRow(QTreeView* view, int row, int column = 1);
/// Presses the left button on the tick box of row.
void PressTickBox(QTreeView* view, int row);
/// The preview pane's lines.
QStringList PaneLines(MainWindow& form);
/// Which rows of the accounts list are ticked.
std::vector<int> TickedAccounts(QTreeWidget* list);

}  // namespace skarrow::test
