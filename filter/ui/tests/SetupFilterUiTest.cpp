// The Setup Filter window and the Add Spamer dialog in real (offscreen)
// windows, over a real SQLite store and a real Spamers.txt in a temporary
// folder. Dialogs run modally as they do for the user; a script started by a
// zero timer plays the user inside them.

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QProgressDialog>
#include <QRadioButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "filter/SetupFilterModel.h"
#include "filter/ui/FilterListWidget.h"
#include "filter/ui/LinesSpinBox.h"
#include "filter/ui/FilterEntryDialog.h"
#include "filter/ui/SetupFilterDialog.h"
#include "filter/ui/LearnFromFolderDialog.h"
#include "filter/ui/MailImportRun.h"
#include "check/LearnedCounts.h"
#include "settings/AutostartEntry.h"
#include "WidgetTestKit.h"
#include "settings/SettingsStore.h"
#include "settings/StoreLayout.h"

using namespace skarrow;
using skarrow::test::AccessibleName;
using skarrow::test::Type;

namespace {

// Collects each row's displayed text through RowText, in row order, so a whole list can be
// compared at once and Select can find a row's index by its text.
QStringList Items(const FilterListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->RowText(i);
    return items;
}

// A press on the tick box itself (a box stretched by its layout takes no
// press beyond its text).
void ClickBox(QCheckBox* box) {
    // The press lands 6 pixels in from the left edge at half the box's height, where the tick
    // indicator sits rather than out in the stretched empty part.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

}  // namespace

// Each test slot gets a fresh temporary folder, settings store, model and pair of windows from
// init; cleanup tears them down in reverse order. Dialogs still run through exec, so every user
// action inside one has to be queued on a timer before the modal loop starts.
class SetupFilterUiTest : public QObject {
    Q_OBJECT

    QStringList errors_;
    // Texts passed to the message prompt, in the order they were shown; tests compare the whole
    // list to prove a result was reported exactly once.
    QStringList messages_;
    // Texts passed to the confirm prompt; each one is answered with answerYes_.
    QStringList questions_;
    // The user's part in any other modal dialog, run before it shows.
    std::function<void(QDialog&)> modalScript_;
    // The answer every confirm prompt returns; init sets it back to yes so a test that refuses
    // must say so.
    bool answerYes_ = true;
    // The user's part inside the Add Spamer dialog.
    std::function<void(FilterEntryDialog&)> dialogScript_;
    // The entry dialog's caption and text as the window set them up, taken before dialogScript_
    // types anything, so tests can check what Add or Edit prepared.
    QString dialogCaption_;
    QString dialogText_;
    // Counts runs of the entry dialog through runModal, so a test can prove that Edit or Delete
    // opened nothing.
    int dialogsShown_ = 0;

    // Owns the temporary folder; the store file, Spamers.txt and mail folders all live inside it,
    // so it is released last in cleanup.
    std::unique_ptr<QTemporaryDir> dir_;
    // Member order mirrors the dependencies: the model refers to the store, the entry dialog to
    // the model, and the setup window to both.
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<SetupFilterModel> model_;
    std::unique_ptr<FilterEntryDialog> entryDialog_;
    std::unique_ptr<SetupFilterDialog> setupFilter_;

    // Replaces every message box with a recorder so no prompt ever blocks a test. runModal runs
    // modalScript_ for every dialog except the entry dialog, and does so before exec; the entry
    // dialog instead gets dialogScript_ on a zero timer, which fires once exec's event loop is
    // running.
    Prompts FakePrompts() {
        Prompts p;
        p.error = [this](QWidget*, const QString& text) { errors_ << text; };
        p.message = [this](QWidget*, const QString& text) { messages_ << text; };
        p.confirm = [this](QWidget*, const QString& text) {
            questions_ << text;
            return answerYes_;
        };
        p.runModal = [this](QDialog& dialog) {
            // The script runs before exec starts, so anything it must do inside the dialog has to
            // be queued rather than done directly.
            if (modalScript_ && !qobject_cast<FilterEntryDialog*>(&dialog)) modalScript_(dialog);
            if (auto* entryDialog = qobject_cast<FilterEntryDialog*>(&dialog)) {
                ++dialogsShown_;
                // The timer uses the dialog as its context object, so Qt drops the callback if the
                // dialog is destroyed before the timer fires.
                QTimer::singleShot(0, entryDialog, [this, entryDialog] {
                    dialogCaption_ = entryDialog->windowTitle();
                    dialogText_ = entryDialog->EntryEdit()->text();
                    if (dialogScript_) dialogScript_(*entryDialog);
                    // Rejecting a dialog the script left open lets exec return, so a script that
                    // never presses a button cannot hang the test.
                    if (entryDialog->isVisible()) entryDialog->reject();
                });
            }
            // The result of exec is passed back so the window sees Accepted or Rejected just as it
            // would from a real run.
            return dialog.exec();
        };
        return p;
    }

    // The same file name inside the same folder the model is given as its work folder, so reads
    // and writes here meet the window's own.
    QString FilePath() const { return dir_->path() + "/Spamers.txt"; }

    QByteArray FileBytes() const {
        QFile f(FilePath());
        // When the file is absent, the result is a marker text rather than empty bytes, so the
        // failure message makes the absence plain and an absent file never compares equal to an
        // empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void WriteFile(const QByteArray& bytes) {
        QFile f(FilePath());
        // Truncate clears any earlier content, so the file holds exactly the bytes given.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The window as the program creates it at start-up, over the current store.
    void CreateWindows() {
        // The setup window is released before the entry dialog it refers to, and both are released
        // before the model they refer to is replaced.
        setupFilter_.reset();
        entryDialog_.reset();
        // A new model reads the store again, so options written earlier come back just as they
        // would at the program's next start.
        model_ = std::make_unique<SetupFilterModel>(*store_);
        // Points the model at the temporary folder, so Spamers.txt and the learned counts are read
        // and written there.
        model_->SetWorkDir(dir_->path().toStdString());
        entryDialog_ = std::make_unique<FilterEntryDialog>(*model_);
        setupFilter_ = std::make_unique<SetupFilterDialog>(*model_, *entryDialog_, nullptr, FakePrompts());
    }

    // The key is opened again on each call, so every read sees whatever the window wrote just
    // before.
    StoreKey Options() { return store_->OpenKey(layout::kOptionsKey, true).value(); }

    // Mail on disk: n message files under a maildir's cur/ (or an mbox of
    // them), each with its own Message-ID, so that each is learned once.
    QString WriteMaildir(const QString& name, int n) {
        // Files are named from 10000 upward with a maildir-style suffix. For example, n = 3 gives
        // 10000.host:2,S, 10001.host:2,S and 10002.host:2,S under name/cur.
        const QString folder = dir_->path() + "/" + name;
        QDir().mkpath(folder + "/cur");
        for (int i = 0; i < n; ++i) {
            QFile f(folder + QStringLiteral("/cur/%1.host:2,S").arg(10000 + i));
            // If a file cannot be created, the function returns an empty path and the test that
            // uses it fails on its later checks.
            if (!f.open(QIODevice::WriteOnly)) return {};
            f.write(Message(name, i));
        }
        return folder;
    }
    static QByteArray Message(const QString& name, int i) {
        return QStringLiteral("From: a%1@%2.test\nSubject: note %1\nMessage-ID: <%1@%2>\n\nbody %2\n")
            .arg(i)
            .arg(name)
            .toUtf8();
    }
    // Opens the counts file afresh on each call, so it reports what the import actually wrote, not
    // anything held in memory.
    LearnedSnapshot Counts() {
        LearnedCounts counts(dir_->path().toStdString() + "/" + LearnedCounts::kFileName);
        return counts.Snapshot().value();
    }

    // Picks a row by clicking the centre of its cell on the viewport, the way a user would, so any
    // press handling the window adds also runs. QVERIFY2 names the text when no row shows it.
    void Select(FilterListWidget* list, const QString& text) {
        const int row = static_cast<int>(Items(list).indexOf(text));
        QVERIFY2(row >= 0, qPrintable(text));
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(list->SelectedRow(), row);
    }

private slots:
    // QtTest calls this before every test function and every data row. Each test therefore starts
    // with empty recorders, no scripts, and a new empty store, the same state as a first start.
    void init() {
        errors_.clear();
        messages_.clear();
        modalScript_ = nullptr;
        questions_.clear();
        answerYes_ = true;
        dialogScript_ = nullptr;
        dialogCaption_.clear();
        dialogText_.clear();
        dialogsShown_ = 0;
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The default autostart folder follows XDG_CONFIG_HOME: never the user's own.
        qputenv("XDG_CONFIG_HOME", (dir_->path() + "/config").toLocal8Bit());
        // A fresh SQLite file in the new folder, so no option carries over from one test to the
        // next.
        store_ = std::make_unique<SettingsStore>((dir_->path() + "/settings.sqlite").toStdString());
        CreateWindows();
    }

    // Releases everything in reverse order of dependency; removing the folder last deletes the
    // store file and all mail written under it.
    void cleanup() {
        setupFilter_.reset();
        entryDialog_.reset();
        model_.reset();
        store_.reset();
        dir_.reset();
    }

    // ---- Add Spamer dialog ------------------------------------------------

    void addSpamerDialogLooks() {
        FilterEntryDialog& d = *entryDialog_;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // Every help line except the last ends in a space, and the comparison keeps those trailing
        // spaces, so the text must match exactly.
        const QStringList expected = {
            "Type spamer's e-mail address for block single ",
            "spamer. When you want to block whole domain, ",
            "type only domain name (e.g. mailservice.example). Also, ",
            "you can type any word to block message contains ",
            "that word. If you want to receive messages from ",
            "trusted friendly addresses, type * before address ",
            "(e.g. *friend@mailservice.example)",
        };
        QCOMPARE(d.HelpText()->toPlainText().split('\n'), expected);
        QVERIFY(d.HelpText()->isReadOnly());
        QCOMPARE(d.HelpText()->frameShape(), QFrame::NoFrame);
        // Every help line fits: nothing is cut off at the right or the bottom.
        QVERIFY(d.HelpText()->document()->size().width() <= d.HelpText()->viewport()->width());
        // A scroll maximum of 0 means the whole text fits in height with nothing left to scroll
        // to.
        QCOMPARE(d.HelpText()->verticalScrollBar()->maximum(), 0);
        // Coloured like the dialog: the help area paints the window colour.
        const QImage shot = d.grab().toImage();
        // The colour is sampled 3 pixels inside the help area's bottom-right corner and compared
        // with the dialog's own Window colour.
        const QPoint inHelp = d.HelpText()->geometry().bottomRight() - QPoint(3, 3);
        QCOMPARE(shot.pixelColor(inHelp), d.palette().color(QPalette::Window));

        QCOMPARE(QApplication::focusWidget(), d.EntryEdit());
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QCOMPARE(AccessibleName(d.OkButton()), QStringLiteral("OK"));
        QVERIFY(!AccessibleName(d.EntryEdit()).isEmpty());
    }

    void addSpamerOkFollowsText() {
        FilterEntryDialog& d = *entryDialog_;
        d.show();
        // With the field empty, OK starts disabled; typing one character enables it, and clearing
        // the field disables it again.
        QVERIFY(!d.OkButton()->isEnabled());
        Type(d.EntryEdit(), "x");
        QVERIFY(d.OkButton()->isEnabled());
        QVERIFY(d.OkButton()->isDefault());
        Type(d.EntryEdit(), "");
        QVERIFY(!d.OkButton()->isEnabled());
        // Enter does nothing while OK is disabled; Escape cancels.
        QTest::keyClick(d.EntryEdit(), Qt::Key_Return);
        QVERIFY(d.isVisible());
        QTest::keyClick(d.EntryEdit(), Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    // The caption alone decides what OK does, and the match is case-sensitive: "add item" accepts
    // the dialog but changes nothing. The text " a " sorts before "a0" because a space comes
    // before any letter.
    void addSpamerOkActsByCaption_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("editIndex");
        QTest::addColumn<QStringList>("after");
        // Start: 'a0', 'b', 'c'; the text typed is ' a '.
        QTest::newRow("add inserts sorted")
            << "Add Item" << 0 << QStringList{" a ", "a0", "b", "c"};
        // Index 1 in the sorted master list is "b", so the typed text takes its place and the rest
        // keep their order.
        QTest::newRow("edit replaces in place")
            << "Edit Item" << 1 << QStringList{"a0", " a ", "c"};
        // An index of -1 stands for an entry that is no longer there; the text is then appended at
        // the end without sorting.
        QTest::newRow("edit of a lost entry appends")
            << "Edit Item" << -1 << QStringList{"a0", "b", "c", " a "};
        QTest::newRow("other caption changes nothing")
            << "add item" << 1 << QStringList{"a0", "b", "c"};
    }

    void addSpamerOkActsByCaption() {
        QFETCH(QString, caption);
        QFETCH(int, editIndex);
        QFETCH(QStringList, after);
        // Assign is given the entries out of order, yet the "other caption" row expects a0, b, c,
        // so the master list ends up sorted.
        model_->Master().Assign({"c", "a0", "b"});
        FilterEntryDialog& d = *entryDialog_;
        d.setWindowTitle(caption);
        d.SetEditIndex(editIndex);
        d.show();
        Type(d.EntryEdit(), " a ");
        QTest::keyClick(d.EntryEdit(), Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QStringList master;
        // Entries are compared with their spaces kept, so the rows also check that the typed text
        // is stored without trimming.
        for (const auto& e : model_->Master().Entries()) master << QString::fromStdString(std::string(e));
        QCOMPARE(master, after);
    }

    // ---- Setup Filter window: look and keyboard -----------------------------

    void setupFilterLooks() {
        SetupFilterDialog& w = *setupFilter_;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Skarrow - Setup Filter"));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        // The window's centre may be at most 2 pixels, measured as a Manhattan distance, from the
        // centre of the screen's available area.
        const QPoint off = w.frameGeometry().center() - w.screen()->availableGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2, "not centred on the screen");
        QVERIFY(w.OkButton()->isDefault());

        // Picture-only buttons, named and hinted.
        const std::pair<QToolButton*, QString> buttons[] = {
            {w.AddButton(), "Add"}, {w.EditButton(), "Edit"}, {w.DeleteButton(), "Delete"}};
        for (const auto& [b, hint] : buttons) {
            QCOMPARE(b->toolTip(), hint);
            QCOMPARE(AccessibleName(b), hint);
            QVERIFY(!b->icon().isNull());
            // Checking the 16 by 16 pixmap as well as the icon shows that the picture actually
            // renders, not only that an icon object exists.
            QVERIFY(!b->icon().pixmap(16, 16).toImage().isNull());
        }
        QCOMPARE(AccessibleName(w.LinesSpin()), QStringLiteral("Receive"));
        QCOMPARE(AccessibleName(w.SpamersList()), QStringLiteral("Spamers list"));
        QCOMPARE(AccessibleName(w.FriendsList()), QStringLiteral("Friends list"));
        QCOMPARE(AccessibleName(w.UseFilterBox()), QStringLiteral("Filter mail when receive"));
        QVERIFY(!AccessibleName(w.MasterListBox()).isEmpty());

        // Spamers and Friends side by side; the master list and "Do not
        // preview messages" lie outside the window.
        QCOMPARE(w.SpamersList()->y(), w.FriendsList()->y());
        // The Spamers list's right edge lies at or left of the Friends list's left edge, so the
        // two lists never overlap.
        QVERIFY(w.SpamersList()->x() + w.SpamersList()->width() <= w.FriendsList()->x());
        QVERIFY(w.UseFilterBox()->x() < w.LearnBox()->x());
        const QRect inside = w.rect();
        // Both boxes lie outside the window's rectangle yet still count as visible, so they stay
        // in the focus chain and keep working from the keyboard.
        QVERIFY(!inside.intersects(w.NoConfirmationBox()->geometry()));
        QVERIFY(!inside.intersects(w.MasterListBox()->geometry()));
        QVERIFY(w.NoConfirmationBox()->isVisible());
        QVERIFY(w.MasterListBox()->isVisible());

        // The master list has the focus first; the hidden box follows
        // "Filter mail when receive".
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.MasterListBox()));
        w.UseFilterBox()->setFocus();
        QTest::keyClick(w.UseFilterBox(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.NoConfirmationBox()));
        w.LearnedFilterBox()->setFocus();
        // Two backward Tab steps from the learned-filter box reach the hidden box, so exactly one
        // focus stop lies between them.
        QTest::keyClick(w.LearnedFilterBox(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.NoConfirmationBox()));
    }

    // ---- Options ------------------------------------------------------------

    void firstStartOptions() {
        // With an empty store, the first start shows previews off, filtering off, learning off and
        // 15 lines, and writes the 15 back to the store.
        QVERIFY(setupFilter_->NoConfirmationBox()->isChecked());
        QVERIFY(!setupFilter_->UseFilterBox()->isChecked());
        QVERIFY(!setupFilter_->LearnBox()->isChecked());
        QCOMPARE(setupFilter_->LinesSpin()->value(), 15);
        QCOMPARE(Options().ReadInteger(layout::kLines).value(), 15);
    }

    void desktopOptions() {
        SetupFilterDialog& w = *setupFilter_;
        const QString autostartFolder = dir_->path() + "/autostart";
        // The autostart entry goes into the temporary folder, with the program path given, so
        // nothing is written to the user's own autostart folder.
        w.SetAutostart(AutostartEntry(autostartFolder.toStdString()), "/usr/bin/skarrow");
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSpinBox* every = w.CheckIntervalSpin();
        QCOMPARE(AccessibleName(every), QStringLiteral("Check every N minutes"));
        QCOMPARE(every->value(), 0);
        // When no interval is stored, the spin box shows 0 and creating the window does not write
        // one.
        QVERIFY(!Options().ValueExists(layout::kCheckInterval).value());

        // Typed in and stored at once; read again at the next start.
        every->setFocus();
        every->selectAll();
        QTest::keyClicks(every, "15");
        QCOMPARE(Options().ReadInteger(layout::kCheckInterval).value(), 15);
        QCOMPARE(model_->CheckInterval(), 15);

        // "Start Skarrow when I log in" writes and removes the autostart entry.
        const QString entry = autostartFolder + "/com.quorvane.Skarrow.desktop";
        QCOMPARE(AccessibleName(w.AutostartBox()), QStringLiteral("Start Skarrow when I log in"));
        QVERIFY(!w.AutostartBox()->isChecked());
        // One click writes the entry file and a second click removes it; neither click reports an
        // error.
        ClickBox(w.AutostartBox());
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('|')));
        QVERIFY(w.AutostartBox()->isChecked());
        QVERIFY(QFile::exists(entry));
        ClickBox(w.AutostartBox());
        QVERIFY(!QFile::exists(entry));
        QVERIFY(errors_.isEmpty());

        // The entry made by hand while the window was hidden shows when it opens.
        w.hide();
        // The entry is made directly, outside the window; showing the window again reads the
        // folder and ticks the box.
        QVERIFY(AutostartEntry(autostartFolder.toStdString()).Enable("/usr/bin/skarrow"));
        w.show();
        QVERIFY(w.AutostartBox()->isChecked());

        // A folder that cannot be made: the box stays off and the user is told.
        w.hide();
        // An ordinary file stands where a folder would have to be created, so the autostart folder
        // beneath it cannot be made, and exactly one error is reported.
        QFile blocker(dir_->path() + "/blocked");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        w.SetAutostart(AutostartEntry((blocker.fileName() + "/autostart").toStdString()), "/x");
        w.show();
        ClickBox(w.AutostartBox());
        QVERIFY(!w.AutostartBox()->isChecked());
        QCOMPARE(errors_.size(), 1);

        // The interval typed earlier comes back from the store when the window is created again.
        CreateWindows();
        QCOMPARE(setupFilter_->CheckIntervalSpin()->value(), 15);
    }

    void optionsStoredOnChangeAndReadAtCreation() {
        SetupFilterDialog& w = *setupFilter_;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Turning an option on stores the string "1"; turning it off deletes the value entirely
        // rather than storing "0".
        QTest::mouseClick(w.UseFilterBox(), Qt::LeftButton);
        QTest::mouseClick(w.LearnBox(), Qt::LeftButton);
        QCOMPARE(Options().ReadString(layout::kUseFilter).value(), std::string("1"));
        QCOMPARE(Options().ReadString(layout::kLearn).value(), std::string("1"));
        QTest::mouseClick(w.LearnBox(), Qt::LeftButton);
        QVERIFY(!Options().ValueExists(layout::kLearn).value());

        // "Do not preview messages" through the keyboard: off and stored off.
        w.UseFilterBox()->setFocus();
        QTest::keyClick(w.UseFilterBox(), Qt::Key_Tab);
        // The earlier focus check showed that Tab from the filter box reaches "Do not preview
        // messages", so Space here toggles that box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!w.NoConfirmationBox()->isChecked());
        QVERIFY(!Options().ValueExists(layout::kNoConfirmation).value());
        QVERIFY(!model_->NoConfirmation());

        // The next start reads the store again; "Do not preview messages" is on
        // at every start.
        CreateWindows();
        QVERIFY(setupFilter_->UseFilterBox()->isChecked());
        QVERIFY(model_->UseFilter());
        QVERIFY(!setupFilter_->LearnBox()->isChecked());
        QVERIFY(setupFilter_->NoConfirmationBox()->isChecked());
        QVERIFY(model_->NoConfirmation());
    }

    // Decoding is on when no value is stored, so turning it off must be stored as an explicit "0".
    // Matching is off when no value is stored, so turning it off simply deletes the value. Each
    // value is checked in both directions.
    void decodingOptionsStoredOnChangeAndReadAtCreation() {
        // A store from before the options existed: decoding on, matching off.
        SetupFilterDialog& w = *setupFilter_;
        QVERIFY(w.DecodeHeadersBox()->isChecked());
        QVERIFY(!w.MatchDecodedBox()->isChecked());
        QVERIFY(model_->DecodeHeaders());
        QVERIFY(!model_->MatchDecoded());
        QVERIFY(!Options().ValueExists(layout::kDecodeHeaders).value());
        QCOMPARE(AccessibleName(w.DecodeHeadersBox()),
                 QStringLiteral("Show decoded sender and subject"));
        QCOMPARE(AccessibleName(w.MatchDecodedBox()), QStringLiteral("Match decoded text too"));

        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::mouseClick(w.DecodeHeadersBox(), Qt::LeftButton);
        QTest::mouseClick(w.MatchDecodedBox(), Qt::LeftButton);
        QCOMPARE(Options().ReadString(layout::kDecodeHeaders).value(), std::string("0"));
        QCOMPARE(Options().ReadString(layout::kMatchDecoded).value(), std::string("1"));
        QVERIFY(!model_->DecodeHeaders());
        QVERIFY(model_->MatchDecoded());

        CreateWindows();
        QVERIFY(!setupFilter_->DecodeHeadersBox()->isChecked());
        QVERIFY(setupFilter_->MatchDecodedBox()->isChecked());
        QVERIFY(!model_->DecodeHeaders());

        setupFilter_->show();
        QVERIFY(QTest::qWaitForWindowActive(setupFilter_.get()));
        QTest::mouseClick(setupFilter_->DecodeHeadersBox(), Qt::LeftButton);
        QTest::mouseClick(setupFilter_->MatchDecodedBox(), Qt::LeftButton);
        QCOMPARE(Options().ReadString(layout::kDecodeHeaders).value(), std::string("1"));
        QVERIFY(!Options().ValueExists(layout::kMatchDecoded).value());
        CreateWindows();
        QVERIFY(setupFilter_->DecodeHeadersBox()->isChecked());
        QVERIFY(!setupFilter_->MatchDecodedBox()->isChecked());
    }

    // Stored lines are clamped to the range 1 to 30 when the window is created: 99 becomes 30 and
    // -4 becomes 1. The clamped value is also written back to the store.
    void storedLinesBroughtIntoRange_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("above") << 99 << 30;
        QTest::newRow("below") << -4 << 1;
        QTest::newRow("within") << 7 << 7;
    }

    void storedLinesBroughtIntoRange() {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QVERIFY(Options().WriteInteger(layout::kLines, stored));
        CreateWindows();
        QCOMPARE(setupFilter_->LinesSpin()->value(), shown);
        QCOMPARE(setupFilter_->LinesSpin()->text(), QString::number(shown));
        QCOMPARE(Options().ReadInteger(layout::kLines).value(), shown);
    }

    // The value is corrected only when focus leaves the field. A third digit is refused, so "123"
    // becomes 12. Letters are refused outright, and an empty field or a lone sign becomes 1.
    void typedLinesBroughtIntoRangeOnLeaving_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("too many") << "99" << 30;
        QTest::newRow("a sign only") << "-" << 1;
        QTest::newRow("negative") << "-5" << 1;
        QTest::newRow("three digits stop at two") << "123" << 12;
        QTest::newRow("letters are refused") << "ab" << 1;
        QTest::newRow("within") << "8" << 8;
    }

    void typedLinesBroughtIntoRangeOnLeaving() {
        QFETCH(QString, typed);
        QFETCH(int, result);
        SetupFilterDialog& w = *setupFilter_;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        LinesSpinBox* spin = w.LinesSpin();
        spin->setFocus();
        // Ctrl+A followed by Delete empties the field first, so only the typed text is left in it.
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, typed);
        QTest::keyClick(spin, Qt::Key_Tab);
        QVERIFY(!spin->hasFocus());
        QCOMPARE(spin->text(), QString::number(result));
        QCOMPARE(spin->value(), result);
        QCOMPARE(Options().ReadInteger(layout::kLines).value(), result);
        QCOMPARE(model_->Lines(), result);
    }

    // ---- The lists and their commands -----------------------------------

    void reloadSplitsTheList() {
        // A lone \r ends a line, so "A\r\r\n" yields "A" followed by an empty line. Entries sort
        // by byte value: "" comes before '*', '*' before 'A', and 'A' before 'b'. Entries starting
        // with '*' go to Friends and all others to Spamers.
        WriteFile("b\r\n*a\nA\r\r\nz");
        QVERIFY(setupFilter_->ReloadFilterList());
        QCOMPARE(Items(setupFilter_->MasterListBox()), (QStringList{"", "*a", "A", "b", "z"}));
        QCOMPARE(Items(setupFilter_->FriendsList()), QStringList{"*a"});
        // The empty line stays a (blank) block entry and stops nothing after it.
        QCOMPARE(Items(setupFilter_->SpamersList()), (QStringList{"", "A", "b", "z"}));

        QFile::remove(FilePath());
        // When the file is absent, reload reports failure and empties both lists, while the master
        // list keeps its 5 entries.
        QVERIFY(!setupFilter_->ReloadFilterList());
        QVERIFY(Items(setupFilter_->SpamersList()).isEmpty());
        QVERIFY(Items(setupFilter_->FriendsList()).isEmpty());
        QCOMPARE(Items(setupFilter_->MasterListBox()).size(), 5);
    }

    // The main window and the delete action reload through the model while
    // the window is hidden; the next showing shows their result, and a
    // showing with nothing changed keeps the selection.
    void listsFollowReloadsWhileHidden() {
        WriteFile("bob\r\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        setupFilter_->show();
        QVERIFY(QTest::qWaitForWindowActive(setupFilter_.get()));
        Select(setupFilter_->SpamersList(), "bob");
        setupFilter_->hide();
        setupFilter_->show();
        // Hiding and showing the window with nothing changed keeps row 0 selected.
        QCOMPARE(setupFilter_->SpamersList()->SelectedRow(), 0);
        setupFilter_->hide();

        // LearnSender changes the master list while the window is hidden; the next showing lists
        // the new sender in sorted order.
        QVERIFY(model_->LearnSender("amy@shop.example"));
        setupFilter_->show();
        QVERIFY(QTest::qWaitForWindowActive(setupFilter_.get()));
        QCOMPARE(Items(setupFilter_->SpamersList()), (QStringList{"amy@shop.example", "bob"}));
        QCOMPARE(Items(setupFilter_->MasterListBox()), (QStringList{"amy@shop.example", "bob"}));
        setupFilter_->hide();

        QFile::remove(FilePath());
        QVERIFY(!model_->ReloadFilterList());
        setupFilter_->show();
        QVERIFY(Items(setupFilter_->SpamersList()).isEmpty());
        QTest::mouseClick(setupFilter_->EditButton(), Qt::LeftButton);
        // With the Spamers list emptied, Edit has no entry to open, so no dialog runs.
        QCOMPARE(dialogsShown_, 0);
    }

    void addWritesAndReloads() {
        WriteFile("zed\r\n*bob\r\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        // The dialog is left with an Edit caption and leftover text; Add must reset both, which
        // the caption and text checks below prove.
        entryDialog_->setWindowTitle("Edit Item");
        entryDialog_->EntryEdit()->setText("left over");
        setupFilter_->show();
        dialogScript_ = [](FilterEntryDialog& d) {
            Type(d.EntryEdit(), "news");
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        };
        QTest::mouseClick(setupFilter_->AddButton(), Qt::LeftButton);
        QCOMPARE(dialogCaption_, QStringLiteral("Add Item"));
        QCOMPARE(dialogText_, QString());
        // The write sorts the whole master list, friends included, and ends every line with \r\n;
        // "*bob" comes first because '*' sorts before any letter.
        QCOMPARE(FileBytes(), QByteArray("*bob\r\nnews\r\nzed\r\n"));
        QCOMPARE(Items(setupFilter_->SpamersList()), (QStringList{"news", "zed"}));
        QVERIFY(errors_.isEmpty());
    }

    void cancelledAddWritesNothing() {
        WriteFile("zed\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        dialogScript_ = [](FilterEntryDialog& d) {
            Type(d.EntryEdit(), "news");
            QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        };
        QTest::mouseClick(setupFilter_->AddButton(), Qt::LeftButton);
        QCOMPARE(dialogsShown_, 1);
        // The file keeps its original bare \n ending, which shows that nothing was rewritten.
        QCOMPARE(FileBytes(), QByteArray("zed\n"));
        QCOMPARE(model_->Master().Count(), 1);
    }

    void editMovesFriendToSpamers() {
        WriteFile("*anna\r\nbob\r\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        setupFilter_->show();
        QVERIFY(QTest::qWaitForWindowActive(setupFilter_.get()));
        Select(setupFilter_->FriendsList(), "*anna");
        dialogScript_ = [](FilterEntryDialog& d) {
            Type(d.EntryEdit(), "anna");
            QTest::keyClick(d.EntryEdit(), Qt::Key_Return);
        };
        QTest::mouseClick(setupFilter_->EditButton(), Qt::LeftButton);
        QCOMPARE(dialogCaption_, QStringLiteral("Edit Item"));
        QCOMPARE(dialogText_, QStringLiteral("*anna"));
        // The edit index points into the master list, where "*anna" comes first, not into the
        // Friends list.
        QCOMPARE(entryDialog_->EditIndex(), 0);
        // Removing the star in the edit moves the entry from Friends to Spamers in both the file
        // and the lists.
        QCOMPARE(FileBytes(), QByteArray("anna\r\nbob\r\n"));
        QCOMPARE(Items(setupFilter_->SpamersList()), (QStringList{"anna", "bob"}));
        QVERIFY(Items(setupFilter_->FriendsList()).isEmpty());
    }

    // Entries that are not UTF-8 show as Latin-1 and keep their bytes through
    // an Edit that changes nothing; typed text is stored as UTF-8.
    void entryBytesSurviveTheWindow() {
        // 0xFC on its own is not valid UTF-8, so the line is shown by reading its bytes as
        // Latin-1.
        WriteFile("m\xFCller\r\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        QCOMPARE(Items(setupFilter_->SpamersList()), QStringList{QString::fromUtf8("m\u00fcller")});
        setupFilter_->show();
        QVERIFY(QTest::qWaitForWindowActive(setupFilter_.get()));
        Select(setupFilter_->SpamersList(), QString::fromUtf8("m\u00fcller"));
        dialogScript_ = [](FilterEntryDialog& d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); };
        QTest::mouseClick(setupFilter_->EditButton(), Qt::LeftButton);
        QCOMPARE(FileBytes(), QByteArray("m\xFCller\r\n"));

        dialogScript_ = [](FilterEntryDialog& d) {
            // QTest types ASCII keys only; this is what an input method gives.
            d.EntryEdit()->setText(QString::fromUtf8("caf\u00e9"));
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        };
        QTest::mouseClick(setupFilter_->AddButton(), Qt::LeftButton);
        // "café" is written as the UTF-8 bytes C3 A9 and sorts before "m", while the Latin-1 byte
        // of the old entry stays as it was.
        QCOMPARE(FileBytes(), QByteArray("caf\xC3\xA9\r\nm\xFCller\r\n"));
    }

    void editAndDeleteNeedASelection() {
        WriteFile("bob\r\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        // Nothing is selected, so neither button opens a dialog, asks a question or touches the
        // file.
        QTest::mouseClick(setupFilter_->EditButton(), Qt::LeftButton);
        QTest::mouseClick(setupFilter_->DeleteButton(), Qt::LeftButton);
        QCOMPARE(dialogsShown_, 0);
        QVERIFY(questions_.isEmpty());
        QCOMPARE(FileBytes(), QByteArray("bob\r\n"));
    }

    void deleteAsksThenWrites() {
        WriteFile("Foo\r\nbob\r\nfoo\r\n*eve\r\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        setupFilter_->show();
        QVERIFY(QTest::qWaitForWindowActive(setupFilter_.get()));
        Select(setupFilter_->SpamersList(), "foo");

        answerYes_ = false;
        QTest::mouseClick(setupFilter_->DeleteButton(), Qt::LeftButton);
        // Answering no leaves the file exactly as it was.
        QCOMPARE(questions_, QStringList{"Are you sure?"});
        QCOMPARE(FileBytes(), QByteArray("Foo\r\nbob\r\nfoo\r\n*eve\r\n"));

        // 'foo' finds the first of 'Foo' and 'foo' in master order.
        answerYes_ = true;
        QTest::mouseClick(setupFilter_->DeleteButton(), Qt::LeftButton);
        // The rewrite also sorts the list, so "*eve", last in the original file, now comes first.
        QCOMPARE(FileBytes(), QByteArray("*eve\r\nbob\r\nfoo\r\n"));
        QCOMPARE(Items(setupFilter_->SpamersList()), (QStringList{"bob", "foo"}));

        // The Delete key on the master list runs Delete too.
        Select(setupFilter_->FriendsList(), "*eve");
        setupFilter_->MasterListBox()->setFocus();
        QTest::keyClick(setupFilter_->MasterListBox(), Qt::Key_Delete);
        // Three questions in all: the refused one, the confirmed one, and the one raised by the
        // Delete key.
        QCOMPARE(questions_.size(), 3);
        QCOMPARE(FileBytes(), QByteArray("bob\r\nfoo\r\n"));
    }

    void pressInOneListClearsTheOther() {
        WriteFile("*eve\r\nbob\r\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        setupFilter_->show();
        QVERIFY(QTest::qWaitForWindowActive(setupFilter_.get()));
        Select(setupFilter_->SpamersList(), "bob");
        Select(setupFilter_->FriendsList(), "*eve");
        QCOMPARE(setupFilter_->SpamersList()->SelectedRow(), -1);
        // A press on the empty part of a list clears the other one as well.
        QTest::mouseClick(setupFilter_->SpamersList()->viewport(), Qt::LeftButton, {},
                          setupFilter_->SpamersList()->viewport()->rect().bottomLeft() + QPoint(5, -5));
        QCOMPARE(setupFilter_->FriendsList()->SelectedRow(), -1);

        // Selected in both (as the keyboard can do): the Friends entry wins.
        setupFilter_->SpamersList()->setCurrentRow(0);
        setupFilter_->FriendsList()->setCurrentRow(0);
        dialogScript_ = [](FilterEntryDialog& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); };
        QTest::mouseClick(setupFilter_->EditButton(), Qt::LeftButton);
        QCOMPARE(dialogText_, QStringLiteral("*eve"));
    }

    // ---- Closing --------------------------------------------------------

    void learnedFilterOptionsStoredOnChangeAndReadAtCreation() {
        // First start: on, at the engine's default, within the engine's bounds.
        SetupFilterDialog& w = *setupFilter_;
        // The threshold is stored as a whole number of hundredths and shown divided by 100, so a
        // stored 87 is shown as 0.87. Both the bounds and the default come from
        // options::kLearnedThreshold.
        QDoubleSpinBox* threshold = w.LearnedThresholdSpin();
        QVERIFY(w.LearnedFilterBox()->isChecked());
        QVERIFY(model_->Options().learnedFilter);
        QCOMPARE(threshold->value(), options::kLearnedThreshold.defaultValue / 100.0);
        QCOMPARE(threshold->minimum(), options::kLearnedThreshold.min / 100.0);
        QCOMPARE(threshold->maximum(), options::kLearnedThreshold.max / 100.0);
        QVERIFY(threshold->isEnabled());
        QCOMPARE(AccessibleName(w.LearnedFilterBox()),
                 QStringLiteral("Also tick mail like the spam I deleted"));
        QVERIFY(!AccessibleName(threshold).isEmpty());

        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        ClickBox(w.LearnedFilterBox());
        QCOMPARE(Options().ReadString(options::kLearnedFilter.name).value(), std::string("0"));
        QVERIFY(!model_->Options().learnedFilter);
        // Unticking the box disables the threshold spin box; ticking it again stores "1".
        QVERIFY(!threshold->isEnabled());
        ClickBox(w.LearnedFilterBox());
        QCOMPARE(Options().ReadString(options::kLearnedFilter.name).value(), std::string("1"));

        // Typed as a score, kept in hundredths; beyond a bound it stops there.
        threshold->setFocus();
        threshold->selectAll();
        QTest::keyClicks(threshold, "0.87");
        QCOMPARE(Options().ReadInteger(options::kLearnedThreshold.name).value(), 87);
        QCOMPARE(model_->Options().learnedThreshold, 87);
        // A value above the maximum is clamped to the maximum before it is stored.
        threshold->setValue(threshold->maximum() + 1);
        QCOMPARE(Options().ReadInteger(options::kLearnedThreshold.name).value(),
                 options::kLearnedThreshold.max);
        threshold->setValue(0.87);
        // The threshold is set back to 0.87 and the filter turned off, so the new window can prove
        // that both come back from the store.
        ClickBox(w.LearnedFilterBox());

        CreateWindows();
        QVERIFY(!setupFilter_->LearnedFilterBox()->isChecked());
        QVERIFY(!setupFilter_->LearnedThresholdSpin()->isEnabled());
        QCOMPARE(setupFilter_->LearnedThresholdSpin()->value(), 0.87);

        // A stored value out of bounds reads as the nearer bound.
        QVERIFY(Options().WriteInteger(options::kLearnedThreshold.name, 1000));
        CreateWindows();
        QCOMPARE(setupFilter_->LearnedThresholdSpin()->value(), options::kLearnedThreshold.max / 100.0);
        QCOMPARE(model_->Options().learnedThreshold, options::kLearnedThreshold.max);
    }

    // ---- Learn from a folder --------------------------------------------

    void learnFromAFolderAndAnMbox() {
        const QString folder = WriteMaildir("good", 3);
        const QString mbox = dir_->path() + "/spam.mbox";
        {
            QFile f(mbox);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each message in the mbox is preceded by its own "From " line, which is what
            // separates the messages in an mbox file.
            for (int i = 0; i < 2; ++i)
                f.write("From x@y.test Mon Jan  1 00:00:00 2024\n" + Message("spam", i) + "\n");
        }
        QStringList chosen;  // what the buttons asked for
        // The chooser stands in for the file dialog, returning the maildir for the folder button
        // and the mbox for the file button, and records which one was asked for.
        setupFilter_->SetMailChooser([&](QWidget*, bool isFolder) {
            chosen << (isFolder ? "folder" : "file");
            return isFolder ? folder : mbox;
        });
        QStringList progressLabels;
        // Sets up the user's part for the next modal dialogs. A progress box only has its label
        // recorded, which is 0 messages when it opens, and then runs on. The picker dialog gets a
        // queued sequence of clicks: check its starting state, choose a source, optionally switch
        // to good mail, then press Learn.
        auto playUser = [&](bool folderButton, bool good) {
            modalScript_ = [&, folderButton, good](QDialog& dialog) {
                if (auto* progress = qobject_cast<QProgressDialog*>(&dialog)) {
                    progressLabels << progress->labelText();
                    return;
                }
                auto* picker = qobject_cast<LearnFromFolderDialog*>(&dialog);
                QVERIFY(picker);
                QTimer::singleShot(0, picker, [picker, folderButton, good] {
                    // Learn starts disabled until a source has been chosen, and spam is the kind
                    // selected at first.
                    QVERIFY(!picker->LearnButton()->isEnabled());
                    QVERIFY(picker->SpamButton()->isChecked());
                    QTest::mouseClick(folderButton ? picker->FolderButton() : picker->FileButton(),
                                      Qt::LeftButton);
                    if (good) picker->GoodButton()->click();
                    QTest::mouseClick(picker->LearnButton(), Qt::LeftButton);
                });
            };
        };
        setupFilter_->show();
        QVERIFY(QTest::qWaitForWindowActive(setupFilter_.get()));

        playUser(true, true);
        QTest::mouseClick(setupFilter_->LearnFromFolderButton(), Qt::LeftButton);
        playUser(false, false);
        QTest::mouseClick(setupFilter_->LearnFromFolderButton(), Qt::LeftButton);

        QCOMPARE(chosen, (QStringList{"folder", "file"}));
        QCOMPARE(progressLabels, (QStringList{"Learning good mail: 0 messages", "Learning spam: 0 messages"}));
        QCOMPARE(messages_, (QStringList{"Learned 0 messages as spam and 3 as good mail.",
                                         "Learned 2 messages as spam and 0 as good mail."}));
        QVERIFY(errors_.isEmpty());
        const LearnedSnapshot counts = Counts();
        QCOMPARE(counts.goodMessages, 3u);
        QCOMPARE(counts.spamMessages, 2u);

        // The same folder again as spam: moved, not counted twice. A place
        // that is not there is an error, and nothing is learned.
        setupFilter_->LearnFromMail(folder, MailKind::kSpam);
        // The same Message-IDs learned again as spam are moved from good to spam rather than
        // counted twice, which leaves 5 spam and 0 good.
        QCOMPARE(messages_.last(), QStringLiteral("Learned 3 messages as spam and 0 as good mail (3 moved)."));
        setupFilter_->LearnFromMail(dir_->path() + "/nowhere", MailKind::kGood);
        // A path that does not exist produces exactly one error and leaves the counts unchanged.
        QCOMPARE(errors_, QStringList{"Cannot read " + dir_->path() + "/nowhere."});
        QCOMPARE(Counts().spamMessages, 5u);
        QCOMPARE(Counts().goodMessages, 0u);

        // Cancel in the picker learns nothing.
        modalScript_ = [](QDialog& dialog) {
            // The picker is rejected from inside its own event loop, so no import starts and no
            // message is added.
            QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
        };
        const int shown = static_cast<int>(messages_.size());
        QTest::mouseClick(setupFilter_->LearnFromFolderButton(), Qt::LeftButton);
        QCOMPARE(messages_.size(), shown);
    }

    void cancelEndsTheImportAfterTheBatchUnderWay() {
        // Thousands of messages: the box follows every batch, and Cancel
        // pressed while it shows the first stops the import there.
        const QString folder = WriteMaildir("spam", 1000);
        QStringList labels;
        bool paintedMeanwhile = false;
        // The progress box is the only modal dialog here. Its import run is found as a child of
        // the box and hooked before exec starts, so the first Progress signal presses Cancel.
        modalScript_ = [&](QDialog& dialog) {
            auto* progress = qobject_cast<QProgressDialog*>(&dialog);
            QVERIFY(progress);
            auto* run = progress->findChild<MailImportRun*>();
            QVERIFY(run);
            connect(run, &MailImportRun::Progress, progress, [&, progress] {
                labels << progress->labelText();
                // The window still answers while the thread works.
                paintedMeanwhile = progress->isVisible();
                QPushButton* cancel = progress->findChild<QPushButton*>();
                QVERIFY(cancel);
                QTest::mouseClick(cancel, Qt::LeftButton);
            });
        };
        setupFilter_->LearnFromMail(folder, MailKind::kSpam);
        // Only one progress label was recorded, showing 250 messages, so the import moves in
        // batches of 250 and stops at the end of the batch under way when Cancel is pressed.
        QCOMPARE(labels, QStringList{"Learning spam: 250 messages"});
        QVERIFY(paintedMeanwhile);
        QCOMPARE(messages_, QStringList{"Stopped. Learned 250 messages as spam and 0 as good mail."});
        QCOMPARE(Counts().spamMessages, 250u);
    }


    // Each way of closing the window is tried once: the OK button, the Cancel button, the Escape
    // key, and the window's close box.
    void everyCloseWritesTheMasterList_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }

    void everyCloseWritesTheMasterList() {
        QFETCH(QString, how);
        WriteFile("b\n*a\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        // The file is deleted after the reload, so any content found later must have been written
        // when the window closed.
        QFile::remove(FilePath());
        // Queued before ShowModal, so the close happens inside the modal loop that ShowModal runs.
        QTimer::singleShot(0, setupFilter_.get(), [&] {
            SetupFilterDialog& w = *setupFilter_;
            QVERIFY(QTest::qWaitForWindowActive(&w));
            if (how == "ok") QTest::mouseClick(w.OkButton(), Qt::LeftButton);
            if (how == "cancel") QTest::mouseClick(w.CancelButton(), Qt::LeftButton);
            if (how == "escape") QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            if (how == "close") w.close();
        });
        const int result = setupFilter_->ShowModal();
        // Only OK returns Accepted; every close, Accepted or not, writes the sorted master list
        // with \r\n line endings.
        QCOMPARE(result, how == "ok" ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QVERIFY(!setupFilter_->isVisible());
        QCOMPARE(FileBytes(), QByteArray("*a\r\nb\r\n"));
        QVERIFY(errors_.isEmpty());
    }

    void failedWritesAreShownAndTheWindowStillCloses() {
        WriteFile("bob\r\n*eve\r\n");
        QVERIFY(setupFilter_->ReloadFilterList());
        // A work folder that is really a file: no one, root included, can
        // create a file inside it.
        const QString notAFolder = FilePath();
        // With the work folder set to a file's path, every write of Spamers.txt fails with the
        // same message.
        model_->SetWorkDir(notAFolder.toStdString());
        const QString expected = "Cannot create file " + notAFolder + "/Spamers.txt";

        setupFilter_->show();
        QVERIFY(QTest::qWaitForWindowActive(setupFilter_.get()));
        Select(setupFilter_->SpamersList(), "bob");
        QTest::mouseClick(setupFilter_->DeleteButton(), Qt::LeftButton);
        QCOMPARE(errors_, QStringList{expected});
        // The master list keeps its change.
        QCOMPARE(model_->Master().Count(), 1);

        QTest::mouseClick(setupFilter_->OkButton(), Qt::LeftButton);
        // The write on closing fails again and is reported a second time, yet the window still
        // closes.
        QCOMPARE(errors_, (QStringList{expected, expected}));
        QVERIFY(!setupFilter_->isVisible());
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn, each one between init and
// cleanup, with every data row run separately.
QTEST_MAIN(SetupFilterUiTest)
#include "SetupFilterUiTest.moc"
