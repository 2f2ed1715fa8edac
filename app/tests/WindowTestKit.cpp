/*
 * Sets up the window tests. TestHome points the XDG config, data and cache variables and the
 * current directory into a temporary folder, restores them when destroyed, and opens the settings
 * store only when first asked, so the store lands under that folder. PromptLog builds
 * ProgramPrompts whose callbacks record texts and answer from its own fields, and MakeProgram
 * builds the Program on a home and such prompts, with its client aimed at a given port.
 * CheckedWindow chains these through its member order. The free helpers press rows and tick boxes
 * with QTest and read back the preview pane and the ticked accounts.
 */
#include "WindowTestKit.h"

#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <stdexcept>

#include "pop3/TcpConnection.h"
#include "settings/AccountCommands.h"

namespace skarrow::test {

namespace {
// qgetenv gives an empty array for an unset variable, so an empty saved value is restored by
// removing the variable.
void RestoreVariable(const char* name, const QByteArray& old) {
    if (old.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, old);
}
}  // namespace

// dir_ is declared before the saved values, so the temporary folder exists before any variable is
// read or changed.
TestHome::TestHome()
    : oldConfigHome_(qgetenv("XDG_CONFIG_HOME")),
      oldDataHome_(qgetenv("XDG_DATA_HOME")),
      oldCacheHome_(qgetenv("XDG_CACHE_HOME")),
      oldCwd_(QDir::currentPath()) {
    // Throwing here stops the test before any variable or the current directory has been changed.
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QDir(dir_.path()).mkpath(QStringLiteral("cache"));
    QDir().mkpath(WorkDir());
    QDir().mkpath(CurrentDir());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toLocal8Bit());
    // The logon delays and the remembered messages the program keeps go there too.
    qputenv("XDG_CACHE_HOME", (dir_.path() + QStringLiteral("/cache")).toLocal8Bit());
    QDir::setCurrent(CurrentDir());
}

// The store is closed first, while the variables and the current directory still point into the
// temporary folder. dir_ is destroyed last and removes the folder.
TestHome::~TestHome() {
    store_.reset();
    QDir::setCurrent(oldCwd_);
    RestoreVariable("XDG_CONFIG_HOME", oldConfigHome_);
    RestoreVariable("XDG_DATA_HOME", oldDataHome_);
    RestoreVariable("XDG_CACHE_HOME", oldCacheHome_);
}

// The store is made on first use, after the constructor has set the variables, so it opens inside
// the temporary folder.
SettingsStore& TestHome::Store() {
    if (!store_) store_ = std::make_unique<SettingsStore>();
    return *store_;
}

void TestHome::AddAccount(const std::string& name, const std::string& host, const std::string& user,
                          const std::string& password) {
    // A failed save becomes an exception, so a fixture constructor that adds accounts fails
    // loudly.
    const Status status =
        SaveAccount(Store(), Account{name, host, user, password}, kTestVolumeKey);
    if (!status) throw std::runtime_error(status.message());
}

void TestHome::SetSelAccount(int position) {
    const Status status = PickAccount(Store(), position);
    if (!status) throw std::runtime_error(status.message());
}

int PromptLog::RunStep(QDialog& dialog) {
    // The title is recorded even when no step is queued, so tests can see dialogs that were
    // refused.
    dialogs << dialog.windowTitle();
    if (dialogSteps.empty()) return int(QDialog::Rejected);
    // The step is taken off the queue before it runs, so a dialog that a step opens gets the next
    // step.
    const auto step = std::move(dialogSteps.front());
    dialogSteps.pop_front();
    return step(dialog);
}

ProgramPrompts PromptLog::Make() {
    ProgramPrompts prompts;
    // Each lambda captures this, so the PromptLog must outlive the prompts it returns. answerYes
    // is read at call time, so a test may change it after Make.
    prompts.main.error = [this](QWidget*, const QString& text) { errors << text; };
    prompts.main.message = [this](QWidget*, const QString& text) { messages << text; };
    prompts.main.confirm = [this](QWidget*, const QString& text) {
        confirmations << text;
        return answerYes;
    };
    prompts.accounts.error = prompts.main.error;
    prompts.accounts.confirm = prompts.main.confirm;
    prompts.accounts.runModal = [this](QDialog& dialog) { return RunStep(dialog); };
    prompts.filter.error = prompts.main.error;
    prompts.filter.confirm = prompts.main.confirm;
    prompts.filter.runModal = [this](QDialog& dialog) { return RunStep(dialog); };
    return prompts;
}

std::unique_ptr<Program> MakeProgram(TestHome& home, PromptLog& prompts, int port) {
    auto program = std::make_unique<Program>(
        home.Store(), std::make_unique<TcpConnection>(), [] { return std::string(kTestVolumeKey); },
        prompts.Make());
    // Only the port of the session's defaults is changed, which sends the client to the scripted
    // server.
    program->Window().Session().ConnectDefaults().port = port;
    // Each new connection gets a fresh TcpConnection.
    program->Window().SetConnectionMaker([] { return std::make_unique<TcpConnection>(); });
    return program;
}

QPalette DarkPalette() {
    QPalette p;
    const QColor text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xa8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ToolTipText, text);
    return p;
}

void PressRow(QTreeView* view, int row, int column) {
    const QRect rect = view->visualRect(view->model()->index(row, column));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void PressTickBox(QTreeView* view, int row) {
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    // The point is 7 pixels inside the cell's left edge, at its vertical middle, rather than the
    // cell's centre that PressRow uses.
    const QPoint at(rect.left() + 7, rect.center().y());
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

QStringList PaneLines(MainWindow& form) {
    const QString text = form.PreviewPane()->toPlainText();
    // Splitting an empty string would give one empty line, so empty text gives an empty list;
    // "a\nb" gives "a" and "b".
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

std::vector<int> TickedAccounts(QTreeWidget* list) {
    std::vector<int> ticked;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        // Only Qt::Checked counts; partly checked items are left out.
        if (list->topLevelItem(r)->checkState(0) == Qt::Checked) ticked.push_back(r);
    }
    return ticked;
}

// Members start in declaration order: home, server, prompts, program. The comma expression saves
// and selects the account before the server starts, so the store holds it before MakeProgram runs.
// Destruction runs in reverse, so the program goes before the prompts its callbacks point to.
CheckedWindow::CheckedWindow(std::vector<testsupport::Script> sessions, bool checkNow)
    : server((home.AddAccount("work", "127.0.0.1", "bob", "secret"), home.SetSelAccount(0),
              std::move(sessions))),
      program(MakeProgram(home, prompts, server.Port())),
      form(program->Window()) {
    form.show();
    if (checkNow) QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
}

}  // namespace skarrow::test
