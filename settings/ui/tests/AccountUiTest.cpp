// The account editor and the account commands, in a real (offscreen) window
// over a real SQLite store in a temporary folder. The editor runs modally as
// it does for the user; a script started by a zero timer plays the user.

#include <QAccessible>
#include <QComboBox>
#include <QSpinBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "settings/AccountCommands.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTexts.h"
#include "settings/StartupSettings.h"
#include "settings/StoreLayout.h"
#include "settings/ui/AccountCommandsUi.h"
#include "settings/ui/AccountEditor.h"
#include "settings/ui/ConnectionFields.h"
#include "settings/ui/LogonFields.h"
#include "OAuthTestProvider.h"
#include "TestBrowser.h"
#include "oauth/OAuthTexts.h"
#include "oauth/TokenService.h"
#include "settings/SignInStore.h"
#include "WidgetTestKit.h"

using namespace skarrow;
using skarrow::test::AccessibleName;
using skarrow::test::Type;

namespace {

// The key passed to the commands and to every SaveAccount, ReadAccountPassword and ReadSignIn call
// here, so a password saved through the editor deciphers in the checks under the same key.
const std::string kKey = "0A1B2C3D";

// The text of the label a screen reader finds for w through its relations.
QString LabelOf(QWidget* w) {
    // Goes through Qt's accessibility layer, not the widget tree, so the check passes only when
    // the label is tied to the widget by an accessible Label relation, not merely placed near it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    // A widget without an accessible interface yields an empty string, which then fails any
    // comparison against a label text.
    if (!iface) return {};
    // Only the first relation with a non-null interface counts; further labels are ignored.
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
        if (other) return other->text(QAccessible::Name);
    }
    return {};
}
// The keyring as a map; answering can be turned off.
class MapVault : public PasswordVault {
public:
    // Keyed by account name; Write overwrites an existing entry, so saving the same account twice
    // keeps one password.
    std::map<std::string, std::string> entries;
    // When false, every call returns an error before touching entries, which stay as they were;
    // the keyring tests use this for the fall-back paths.
    bool answers = true;

    Status Write(const std::string& account, const std::string& password) override {
        if (!answers) return Status::Error("no keyring");
        entries[account] = password;
        return {};
    }
    Result<std::string> Read(const std::string& account) override {
        if (!answers) return Status::Error("no keyring");
        auto it = entries.find(account);
        // A missing account is reported as an error, not as an empty password.
        if (it == entries.end()) return Status::Error("not there");
        return it->second;
    }
    Status Remove(const std::string& account) override {
        if (!answers) return Status::Error("no keyring");
        // Removing an absent account still succeeds, since erasing a missing key from a std::map
        // does nothing.
        entries.erase(account);
        return {};
    }
};

}  // namespace

// Qt Test runs each private slot as a test function, with init before and cleanup after each one,
// so every test starts with a fresh temporary folder, store and commands object and with all
// recorded prompts cleared.
class AccountUiTest : public QObject {
    Q_OBJECT

    // What the fake message boxes were asked, and how they answer.
    QStringList errors_;
    // Texts passed to the confirm prompt, in order; every confirm answers with answerYes_.
    QStringList questions_;
    bool answerYes_ = true;
    // The user's part while the editor is shown modally.
    std::function<void(AccountEditor&)> script_;
    // Counts runModal calls, so a test can tell whether a command refused before opening any
    // editor.
    int editorsShown_ = 0;
    // What the rebuild found, as the main window would show it.
    int rebuilds_ = 0;
    // Overwritten by each rebuild with the start-up settings loaded afresh from the store, so
    // checks see the account list as it stands after the command.
    StartupSettings lastRebuild_;
    // Read by the commands through a lambda at call time; empty means no row is selected.
    std::optional<AccountRow> selected_;

    // Declared folder, store, commands; cleanup resets them in the reverse order, so the commands
    // go before the store passed to them and the store before its folder is removed.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<AccountCommandsUi> commands_;

    // Replaces the message boxes and the modal run the commands use: errors and questions are
    // recorded instead of shown, and the modal run hands the dialog to the current script.
    Prompts FakePrompts() {
        Prompts p;
        p.error = [this](QWidget*, const QString& text) { errors_ << text; };
        p.confirm = [this](QWidget*, const QString& text) {
            questions_ << text;
            return answerYes_;
        };
        // Schedules the script with a zero-delay timer and then enters exec; the timer only fires
        // once exec's event loop runs, so the script acts on a shown modal editor as a user would,
        // and exec returns what OK or Cancel decided.
        p.runModal = [this](QDialog& dialog) {
            ++editorsShown_;
            // The callback dereferences this result, so every dialog run through this prompt is
            // taken to be an AccountEditor.
            auto* editor = qobject_cast<AccountEditor*>(&dialog);
            // Parenting the timer to the dialog drops the callback if the dialog is destroyed
            // before it fires.
            QTimer::singleShot(0, &dialog, [this, editor] {
                if (script_) script_(*editor);
                // A script that left the editor open gets it closed here.
                if (editor->isVisible()) editor->reject();
            });
            // exec blocks until the dialog is accepted or rejected; the reject in the callback
            // makes it return even for scripts that only read fields.
            return dialog.exec();
        };
        return p;
    }

    // Names in the order the last rebuild listed them; empty before any rebuild.
    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        for (const auto& r : lastRebuild_.accounts) names.push_back(r.name);
        return names;
    }

    // Writes an account straight through SaveAccount, without the editor or the commands, so no
    // rebuild is counted; host and user derive from the name, e.g. "Work" gives host
    // pop.Work.example and user u-Work, which later tests repeat in their AccountRow.
    void Save(const std::string& name, const std::string& password) {
        QVERIFY(SaveAccount(
            *store_, Account{name, "pop." + name + ".example", "u-" + name, password}, kKey));
    }

private slots:
    void init() {
        errors_.clear();
        questions_.clear();
        answerYes_ = true;
        script_ = nullptr;
        editorsShown_ = 0;
        rebuilds_ = 0;
        lastRebuild_ = {};
        selected_.reset();
        // A new temporary folder per test keeps each test's SQLite file apart; the folder is
        // deleted when dir_ is reset.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        store_ = std::make_unique<SettingsStore>((dir_->path() + "/settings.sqlite").toStdString());
        // The selection and the key are fetched through lambdas, so a test may set selected_ after
        // the commands are built and each command sees the current value.
        commands_ = std::make_unique<AccountCommandsUi>(
            *store_, [] { return kKey; }, [this] { return selected_; },
            [this] {
                // The main window's rebuild: the start-up steps over the store again.
                ++rebuilds_;
                // Reloads from the store and the folder, so a rebuild reflects only what was
                // actually written, not what the editor displayed.
                lastRebuild_ = LoadStartupSettings(*store_, dir_->path().toStdString());
            },
            nullptr, FakePrompts());
    }

    void cleanup() {
        commands_.reset();
        store_.reset();
        dir_.reset();
    }

    void editorLooksAndReads() {
        // Opened from a window in a corner, it still centres on the screen.
        QWidget owner;
        // Placing the owner in the top-left corner makes centring on the owner differ from
        // centring on the screen, so the check below can tell the two apart.
        owner.setGeometry(0, 0, 200, 150);
        owner.show();
        AccountEditor editor(&owner);
        editor.show();
        // Waiting for activation lets the window manager place the window before geometry and
        // focus are checked.
        QVERIFY(QTest::qWaitForWindowActive(&editor));

        QCOMPARE(editor.windowTitle(), QStringLiteral("Add Account"));
        // With all four fields empty, OK starts disabled while already being the default button.
        QVERIFY(!editor.OkButton()->isEnabled());
        QVERIFY(editor.OkButton()->isDefault());
        // Fixed size: the layout pins the dialog to its size hint.
        QCOMPARE(editor.minimumSize(), editor.maximumSize());
        // Offset between the frame's centre and the available screen area's centre; up to 2 pixels
        // in Manhattan distance is accepted to allow for rounding of odd sizes.
        const QPoint off =
            editor.frameGeometry().center() - editor.screen()->availableGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2, "not centred on the screen");

        // Each field is named by the label above it.
        const QLineEdit* fields[] = {editor.NameEdit(), editor.HostEdit(), editor.UserEdit(),
                                     editor.PasswordEdit()};
        const char* labels[] = {"Account Name:", "Host:", "Username:", "Password:"};
        for (int i = 0; i < 4; ++i) {
            // The accessible name must equal the label text, so each field has to take its name
            // from its label.
            QCOMPARE(AccessibleName(const_cast<QLineEdit*>(fields[i])), QString(labels[i]));
            // A positive top and a strictly growing y confirm the fields are stacked in this order
            // below the window's top edge.
            QVERIFY(fields[i]->geometry().top() > 0);
            if (i > 0) QVERIFY(fields[i]->y() > fields[i - 1]->y());
        }
        QCOMPARE(AccessibleName(editor.OkButton()), QStringLiteral("OK"));
        QCOMPARE(AccessibleName(editor.CancelButton()), QStringLiteral("Cancel"));
        // OK and Cancel side by side under the password field.
        QCOMPARE(editor.OkButton()->y(), editor.CancelButton()->y());
        QVERIFY(editor.OkButton()->y() > editor.PasswordEdit()->y());

        // The password shows as stars, while the field holds the plain text.
        Type(editor.PasswordEdit(), "s3cret");
        // Six typed characters show as six stars, while text() still holds the plain value.
        QCOMPARE(editor.PasswordEdit()->displayText(), QStringLiteral("******"));
        QCOMPARE(editor.PasswordEdit()->text(), QStringLiteral("s3cret"));
        // Tab walks the fields from top to bottom.
        editor.NameEdit()->setFocus();
        // Tab is sent to whatever has focus, so the check follows the real focus chain rather than
        // a chosen widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), editor.HostEdit());
    }

    // OK follows the four fields together: before each field is typed OK is still off, so it stays
    // disabled after three and only turns on after the fourth.
    void okFollowsAllFourFields() {
        AccountEditor editor;
        editor.show();
        QLineEdit* fields[] = {editor.NameEdit(), editor.HostEdit(), editor.UserEdit(), editor.PasswordEdit()};
        for (QLineEdit* f : fields) {
            QVERIFY(!editor.OkButton()->isEnabled());
            Type(f, "x");
        }
        QVERIFY(editor.OkButton()->isEnabled());
        // Emptying any single field disables OK again and refilling enables it; the object name in
        // the failure message tells which field broke the rule.
        for (QLineEdit* f : fields) {
            Type(f, "");
            QVERIFY2(!editor.OkButton()->isEnabled(), qPrintable(f->objectName()));
            Type(f, "y");
            QVERIFY2(editor.OkButton()->isEnabled(), qPrintable(f->objectName()));
        }
        // Enter on a disabled OK does nothing.
        Type(editor.UserEdit(), "");
        // Return in a field would press the default button; with OK disabled the editor has to
        // stay open.
        QTest::keyClick(editor.UserEdit(), Qt::Key_Return);
        QVERIFY(editor.isVisible());
    }

    void portFollowsTheSecurityChoice() {
        AccountEditor editor;
        editor.show();
        ConnectionFields& c = *editor.Connection();
        QCOMPARE(AccessibleName(c.PortBox()), QStringLiteral("Port:"));
        QCOMPARE(LabelOf(c.SecurityBox()), QStringLiteral("Security:"));
        // mapTo turns the port box's origin into editor coordinates, since the box sits inside the
        // connection group and its own y is relative to that.
        QVERIFY(c.PortBox()->mapTo(&editor, QPoint()).y() > editor.PasswordEdit()->y());
        QVERIFY(editor.OkButton()->y() > c.mapTo(&editor, QPoint()).y());
        QStringList choices;
        for (int i = 0; i < c.SecurityBox()->count(); ++i) choices << c.SecurityBox()->itemText(i);
        QCOMPARE(choices, (QStringList{"None", "STARTTLS", "SSL/TLS"}));

        // A new account starts as accounts always did.
        QCOMPARE(c.PortBox()->value(), 110);
        QCOMPARE(c.SecurityBox()->currentText(), QStringLiteral("None"));
        // typedPort is only used when choice is -1; port is the value expected after the step.
        struct Step {
            int choice;  // index into None, STARTTLS, SSL/TLS; -1 types the port instead
            int typedPort;
            int port;
        };
        // Traced from 110: SSL/TLS gives 995, None brings back 110, STARTTLS keeps 110; from 995,
        // STARTTLS also gives 110; once 2995 is typed, neither SSL/TLS nor None changes it, so the
        // port only follows the choice while it still holds one of the default ports.
        const Step steps[] = {
            {2, 0, 995},    // SSL/TLS moves 110 to 995
            {0, 0, 110},    // and None moves it back
            {1, 0, 110},    // STARTTLS stays on 110
            {2, 0, 995},
            {1, 0, 110},    // STARTTLS leaves 995 too
            {-1, 2995, 2995},
            {2, 0, 2995},   // a port the user typed stays
            {0, 0, 2995},
        };
        for (const Step& step : steps) {
            if (step.choice < 0) {
                c.PortBox()->setFocus();
                // Selecting all first makes the typed digits replace the current value instead of
                // appending to it.
                c.PortBox()->selectAll();
                QTest::keyClicks(c.PortBox(), QString::number(step.typedPort));
            } else {
                c.SecurityBox()->setCurrentIndex(step.choice);
            }
            // Checked after every step, so a wrong intermediate value fails at its own step.
            QCOMPARE(c.PortBox()->value(), step.port);
        }
    }

    void portAndSecurityAreStoredAndReadBack() {
        script_ = [&](AccountEditor& e) {
            Type(e.NameEdit(), "Provider");
            Type(e.HostEdit(), "pop.provider.example");
            Type(e.UserEdit(), "anna");
            Type(e.PasswordEdit(), "pw");
            // Index 2 is SSL/TLS, which moves the port to 995 before OK.
            e.Connection()->SecurityBox()->setCurrentIndex(2);
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        QVERIFY(commands_->NewAccount());
        // Reads the stored values directly from the account's key, below the functions the
        // commands use.
        auto key = store_->OpenKey(layout::AccountKey("Provider"), false);
        QVERIFY(key);
        // The port is written as an integer 995 and the security as the string "tls".
        QCOMPARE(key.value().ReadInteger(layout::kPort).value(), 995);
        QCOMPARE(key.value().ReadString(layout::kSecurity).value(), std::string("tls"));

        // The row must name the saved account, or EditAccount opens nothing.
        selected_ = AccountRow{"Provider", "anna", "pop.provider.example"};
        int shownPort = 0;
        QString shownSecurity;
        script_ = [&](AccountEditor& e) {
            shownPort = e.Connection()->PortBox()->value();
            shownSecurity = e.Connection()->SecurityBox()->currentText();
            // Index 1 is STARTTLS, which moves 995 back to 110.
            e.Connection()->SecurityBox()->setCurrentIndex(1);
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        QVERIFY(commands_->EditAccount());
        QCOMPARE(shownPort, 995);
        QCOMPARE(shownSecurity, QStringLiteral("SSL/TLS"));
        // STARTTLS on 110: the port is the default again and is not stored.
        QVERIFY(!key.value().ValueExists(layout::kPort).value());
        QCOMPARE(key.value().ReadString(layout::kSecurity).value(), std::string("starttls"));
        // Only the name is given; ReadAccountConnection fills the connection fields from the
        // store.
        Account read{"Provider", "", "", ""};
        QVERIFY(ReadAccountConnection(*store_, read));
        QCOMPARE(read.security, ConnectionSecurity::kStartTls);
        QCOMPARE(read.port, std::optional<int>());
    }

    void timerChoiceIsStoredAndShownAgain() {
        // Off at first, its interval locked until it is ticked; the interval
        // at 0 is the common one.
        bool offAtFirst = false;
        bool lockedAtFirst = false;
        QString commonText;
        script_ = [&](AccountEditor& e) {
            // Both states are captured inside the script and checked after NewAccount returns.
            offAtFirst = !e.TimerBox()->isChecked();
            lockedAtFirst = !e.TimerMinutesBox()->isEnabled();
            // At value 0 the minutes box shows the text "common interval" instead of a number.
            commonText = e.TimerMinutesBox()->text();
            Type(e.NameEdit(), "Timed");
            Type(e.HostEdit(), "pop.timed.example");
            Type(e.UserEdit(), "tim");
            Type(e.PasswordEdit(), "pw");
            e.TimerBox()->setChecked(true);
            // Ticking the box unlocks the minutes, and 20 is stored and read back as 20.
            e.TimerMinutesBox()->setValue(20);
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        QVERIFY(commands_->NewAccount());
        QVERIFY(offAtFirst);
        QVERIFY(lockedAtFirst);
        QCOMPARE(commonText, QStringLiteral("common interval"));
        Account read{"Timed", "", "", ""};
        QVERIFY(ReadAccountConnection(*store_, read));
        QVERIFY(read.checkOnTimer);
        QCOMPARE(read.timerMinutes, std::optional<int>(20));

        selected_ = AccountRow{"Timed", "tim", "pop.timed.example"};
        bool shownOn = false;
        int shownMinutes = 0;
        script_ = [&](AccountEditor& e) {
            shownOn = e.TimerBox()->isChecked() && e.TimerMinutesBox()->isEnabled();
            shownMinutes = e.TimerMinutesBox()->value();
            // Setting 0 while the box stays ticked keeps the timer on but with the common
            // interval: checkOnTimer stays true and the minutes read back as an empty optional.
            e.TimerMinutesBox()->setValue(0);
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        QVERIFY(commands_->EditAccount());
        QVERIFY(shownOn);
        QCOMPARE(shownMinutes, 20);
        QVERIFY(ReadAccountConnection(*store_, read));
        QVERIFY(read.checkOnTimer);
        QCOMPARE(read.timerMinutes, std::optional<int>());
    }

    void newAccountSavesAndRebuilds() {
        QString caption;
        script_ = [&](AccountEditor& e) {
            caption = e.windowTitle();
            Type(e.NameEdit(), "Home");
            Type(e.HostEdit(), "127.0.0.1");
            Type(e.UserEdit(), "anna");
            // The space in the password checks that it is kept exactly as typed.
            Type(e.PasswordEdit(), "pa ss");
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
            // A QVERIFY inside the script returns only from the lambda, not from the test
            // function; Qt Test still records the failure.
            QVERIFY(!e.isVisible());
        };
        QVERIFY(commands_->NewAccount());
        QCOMPARE(caption, QStringLiteral("Add Account"));
        // Exactly one rebuild follows a successful save.
        QCOMPARE(rebuilds_, 1);
        QCOMPARE(RowNames(), std::vector<std::string>{"Home"});
        QCOMPARE(lastRebuild_.accounts[0].host, std::string("127.0.0.1"));
        QCOMPARE(lastRebuild_.accounts[0].user, std::string("anna"));
        // Stored enciphered, and it deciphers back under the same key.
        auto key = store_->OpenKey(layout::AccountKey("Home"), false);
        QVERIFY(key);
        // The raw stored value differs from the typed text, so it is not kept in the clear;
        // ReadAccountPassword under the same key recovers it.
        QVERIFY(key.value().ReadString(layout::kPassword).value() != "pa ss");
        QCOMPARE(ReadAccountPassword(*store_, "Home", kKey).value(), std::string("pa ss"));
        QVERIFY(errors_.isEmpty());
    }

    void keyringBoxMovesThePassword() {
        MapVault vault;
        // From here the commands can move passwords into this vault when the keyring box is
        // ticked.
        commands_->SetPasswordVault(&vault);
        // True only when the account key exists and holds the named value; a missing key counts as
        // not stored.
        const auto stored = [&](std::string_view value) {
            auto key = store_->OpenKey(layout::AccountKey("Home"), false);
            return key && key.value().ValueExists(value).value();
        };
        bool boxOff = false;
        script_ = [&](AccountEditor& e) {
            QCOMPARE(e.KeyringBox()->text(), QStringLiteral("Keep the password in the desktop keyring"));
            boxOff = !e.KeyringBox()->isChecked();
            Type(e.NameEdit(), "Home");
            Type(e.HostEdit(), "h");
            Type(e.UserEdit(), "u");
            Type(e.PasswordEdit(), "pa ss");
            // Clicks near the left edge at mid height, inside the check box, to tick it as a user
            // would.
            QTest::mouseClick(e.KeyringBox(), Qt::LeftButton, {}, QPoint(6, e.KeyringBox()->height() / 2));
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        QVERIFY(commands_->NewAccount());
        QVERIFY(boxOff);  // off unless asked for
        // After OK the vault holds exactly the one entry under the account name, the store holds
        // the password-store value and no enciphered password.
        QCOMPARE(vault.entries, (std::map<std::string, std::string>{{"Home", "pa ss"}}));
        QVERIFY(stored(layout::kPasswordStore));
        QVERIFY(!stored(layout::kPassword));
        QVERIFY(errors_.isEmpty());

        // Edit shows it from the keyring, ticked; unticked, it moves back.
        selected_ = AccountRow{"Home", "u", "h"};
        QString shownPassword;
        bool boxOn = false;
        script_ = [&](AccountEditor& e) {
            shownPassword = e.PasswordEdit()->text();
            boxOn = e.KeyringBox()->isChecked();
            // Clicking again unticks the box; after OK the vault is empty and the password is back
            // in the store, enciphered.
            QTest::mouseClick(e.KeyringBox(), Qt::LeftButton, {}, QPoint(6, e.KeyringBox()->height() / 2));
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        QVERIFY(commands_->EditAccount());
        QCOMPARE(shownPassword, QStringLiteral("pa ss"));
        QVERIFY(boxOn);
        // The entry is gone from the vault, not merely left behind beside the stored copy.
        QVERIFY(vault.entries.empty());
        QVERIFY(!stored(layout::kPasswordStore));
        QCOMPARE(ReadAccountPassword(*store_, "Home", kKey).value(), std::string("pa ss"));

        // No keyring answers: saved enciphered all the same, and the user is told.
        vault.answers = false;
        script_ = [&](AccountEditor& e) {
            QTest::mouseClick(e.KeyringBox(), Qt::LeftButton, {}, QPoint(6, e.KeyringBox()->height() / 2));
            Type(e.PasswordEdit(), "n3w");
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        QVERIFY(commands_->EditAccount());
        // The expected text is built from data and size, so its length does not depend on a
        // terminating zero.
        QCOMPARE(errors_, QStringList{QString::fromUtf8(texts::kKeyringFellBack.data(),
                                                        qsizetype(texts::kKeyringFellBack.size()))});
        QVERIFY(!stored(layout::kPasswordStore));
        QCOMPARE(ReadAccountPassword(*store_, "Home", kKey).value(), std::string("n3w"));

        // An account in a keyring that no longer answers: said plainly, no editor.
        vault.answers = true;
        // Saves straight into the vault while it answers, and checks the returned place says the
        // keyring was used.
        QVERIFY(SaveAccount(*store_, {"Home", "h", "u", "k"}, kKey, PasswordPlace::kKeyring, &vault)
                    .place == PasswordPlace::kKeyring);
        // With the vault now silent the password cannot be read, so EditAccount refuses before any
        // editor opens: the count stays and one error is reported.
        vault.answers = false;
        errors_.clear();
        const int shown = editorsShown_;
        QVERIFY(!commands_->EditAccount());
        QCOMPARE(editorsShown_, shown);
        QCOMPARE(errors_.size(), 1);
    }

    void cancelWritesNothing() {
        // Escape rejects the editor, so nothing typed is saved.
        script_ = [](AccountEditor& e) {
            Type(e.NameEdit(), "Home");
            Type(e.HostEdit(), "h");
            Type(e.UserEdit(), "u");
            Type(e.PasswordEdit(), "p");
            QTest::keyClick(e.PasswordEdit(), Qt::Key_Escape);
            QVERIFY(!e.isVisible());
        };
        // A cancelled editor makes NewAccount return false with no rebuild.
        QVERIFY(!commands_->NewAccount());
        QCOMPARE(rebuilds_, 0);
        // Not even the parent key for all accounts exists, so cancelling creates no empty
        // structure either.
        QVERIFY(!store_->KeyExists(layout::kAccountsKey).value());
    }

    void refusesWhatTheStoreCannotHold_data() {
        // Each row gives the typed name and password and the single error expected; an empty error
        // means the save must succeed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("backslash in name")
            << "Work\\Mail"
            << "pw" << QString::fromUtf8(texts::kAccountNameBackslash.data());
        // 184 ASCII 'p' characters are 184 bytes in UTF-8, one past the longest password accepted;
        // the 183-byte row saves with no error.
        QTest::newRow("184-byte password")
            << "Work" << QString(184, 'p') << QString::fromUtf8(texts::kPasswordTooLong.data());
        QTest::newRow("183-byte password") << "Work" << QString(183, 'p') << QString();
    }

    void refusesWhatTheStoreCannotHold() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, error);
        bool openAfterOk = false;
        script_ = [&](AccountEditor& e) {
            Type(e.NameEdit(), name);
            Type(e.HostEdit(), "h");
            Type(e.UserEdit(), "u");
            // setText fills the long password in one step instead of typing it key by key.
            e.PasswordEdit()->setText(password);
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
            // Records whether OK left the editor open: a refused save keeps it open for
            // correction, and the timer callback then rejects it.
            openAfterOk = e.isVisible();
        };
        // When the editor ends through that closing reject, NewAccount returns false.
        const bool saved = commands_->NewAccount();
        if (error.isEmpty()) {
            QVERIFY(saved);
            QVERIFY(!openAfterOk);
            QVERIFY(errors_.isEmpty());
            QCOMPARE(ReadAccountPassword(*store_, name.toStdString(), kKey).value(),
                     password.toStdString());
        } else {
            QVERIFY(!saved);
            QVERIFY(openAfterOk);
            QCOMPARE(errors_, QStringList{error});
            QCOMPARE(rebuilds_, 0);
            QVERIFY(!store_->KeyExists(layout::kAccountsKey).value());
        }
    }

    void editFillsFromRowAndStore() {
        // Saved directly, so the store holds a password the row itself does not carry.
        Save("Work", "old pw");
        selected_ = AccountRow{"Work", "u-Work", "pop.Work.example"};
        QString caption;
        bool nameEnabled = true;
        QString password;
        script_ = [&](AccountEditor& e) {
            caption = e.windowTitle();
            nameEnabled = e.NameEdit()->isEnabled();
            // The password shown comes from the store, since the row only carries name, user and
            // host.
            password = e.PasswordEdit()->text();
            QCOMPARE(e.NameEdit()->text(), QStringLiteral("Work"));
            QCOMPARE(e.HostEdit()->text(), QStringLiteral("pop.Work.example"));
            QCOMPARE(e.UserEdit()->text(), QStringLiteral("u-Work"));
            QVERIFY(e.OkButton()->isEnabled());
            Type(e.HostEdit(), "mail.example");
            Type(e.PasswordEdit(), "new pw");
            // Return in the password field presses the default OK button.
            QTest::keyClick(e.PasswordEdit(), Qt::Key_Return);
        };
        QVERIFY(commands_->EditAccount());
        QCOMPARE(caption, QStringLiteral("Account Properties"));
        // In edit mode the name field is disabled, so the name cannot be changed.
        QVERIFY(!nameEnabled);
        QCOMPARE(password, QStringLiteral("old pw"));
        QCOMPARE(rebuilds_, 1);
        // Still one row: editing replaced the account instead of adding a second one.
        QCOMPARE(lastRebuild_.accounts.size(), std::size_t{1});
        QCOMPARE(lastRebuild_.accounts[0].host, std::string("mail.example"));
        QCOMPARE(ReadAccountPassword(*store_, "Work", kKey).value(), std::string("new pw"));
    }

    // "Logon:" with an OAuth2 provider: no password asked, "Sign in…" runs the
    // sign-in against the suite's provider (the test playing the browser),
    // the state shows who is signed in, OK keeps the method, and editing the
    // account shows both again.
    void signInFromTheEditor() {
        // The suite's provider signs in the given address.
        testsupport::OAuthTestProvider provider("alice@example.org");
        testsupport::TestBrowser browser;
        TokenService tokens(*store_, [] { return kKey; }, nullptr, 10);
        commands_->SetTokenService(&tokens);
        // The sign-in page goes to the test browser instead of a desktop browser.
        commands_->SetOpenUrl([&browser](const std::string& url) { browser.Open(url); });
        QString stateAfter;
        script_ = [&](AccountEditor& e) {
            Type(e.NameEdit(), "Outlook");
            Type(e.HostEdit(), "pop.example.org");
            Type(e.UserEdit(), "alice@example.org");
            LogonFields* logon = e.Logon();
            QCOMPARE(LabelOf(logon->LogonBox()), QStringLiteral("Logon:"));
            QCOMPARE(logon->LogonBox()->currentText(), QStringLiteral("Automatic"));
            QVERIFY(!logon->SignInButton()->isVisible());
            // Under automatic logon a password is still required, so with three fields typed OK is
            // off.
            QVERIFY(!e.OkButton()->isEnabled());  // a password is still wanted
            // Choosing the OAuth2 entry enables OK without a password, disables the password field
            // and shows the sign-in controls.
            logon->LogonBox()->setCurrentIndex(
                logon->LogonBox()->findText(QString::fromUtf8("OAuth2 (other)\u2026")));
            QVERIFY(e.OkButton()->isEnabled());
            QVERIFY(!e.PasswordEdit()->isEnabled());
            QVERIFY(logon->SignInButton()->isVisible());
            QCOMPARE(logon->SignInState()->text(), QStringLiteral("Not signed in"));
            const std::pair<QLineEdit*, const char*> fields[] = {
                {logon->AuthorizeUrlEdit(), "Authorize URL:"}, {logon->TokenUrlEdit(), "Token URL:"},
                {logon->ScopeEdit(), "Scope:"},                {logon->ClientIdEdit(), "Client ID:"},
                {logon->ClientSecretEdit(), "Client secret:"}};
            for (const auto& [field, label] : fields) {
                QVERIFY(field->isVisible());
                QCOMPARE(AccessibleName(field), QString::fromLatin1(label));
            }
            QCOMPARE(AccessibleName(logon->SignInButton()), QString::fromUtf8("Sign in\u2026"));
            Type(logon->AuthorizeUrlEdit(), QString::fromStdString(provider.AuthorizeUrl()));
            Type(logon->TokenUrlEdit(), QString::fromStdString(provider.TokenUrl()));
            Type(logon->ScopeEdit(), "pop3");
            // Without a client the provider is not asked at all.
            QTest::mouseClick(logon->SignInButton(), Qt::LeftButton);
            // Without a client ID the click reports kNoClientId and opens no URL.
            QCOMPARE(errors_, QStringList{QString::fromLatin1(oauthtexts::kNoClientId.data(),
                                                              qsizetype(oauthtexts::kNoClientId.size()))});
            QVERIFY(browser.opened.empty());
            Type(logon->ClientIdEdit(), QString::fromStdString(provider.ClientId()));
            // The state is read right after the click, so the test expects sign-in to have
            // finished by the time the click returns.
            QTest::mouseClick(logon->SignInButton(), Qt::LeftButton);
            stateAfter = logon->SignInState()->text();
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        QVERIFY(commands_->NewAccount());
        QCOMPARE(stateAfter, QStringLiteral("Signed in as alice@example.org"));
        // The stored account keeps the XOAUTH2 logon and an empty password.
        auto account = ReadAccount(*store_, "Outlook", kKey);
        QVERIFY(account && account.value());
        QCOMPARE(account.value()->logon, LogonMethod::kXoauth2);
        QCOMPARE(account.value()->password, std::string());
        // The sign-in is kept by host and user, with provider "custom" and a non-empty refresh
        // token.
        auto kept = ReadSignIn(*store_, "pop.example.org", "alice@example.org", kKey, nullptr);
        QVERIFY(kept && kept.value());
        QCOMPARE(kept.value()->provider, std::string("custom"));
        QVERIFY(!kept.value()->refreshToken.empty());

        selected_ = AccountRow{"Outlook", "alice@example.org", "pop.example.org"};
        QString shownLogon;
        QString shownState;
        // The script only reads, so the timer callback rejects the editor afterwards and
        // EditAccount's result is not checked.
        script_ = [&](AccountEditor& e) {
            shownLogon = e.Logon()->LogonBox()->currentText();
            shownState = e.Logon()->SignInState()->text();
        };
        commands_->EditAccount();
        QCOMPARE(shownLogon, QString::fromUtf8("OAuth2 (other)\u2026"));
        QCOMPARE(shownState, QStringLiteral("Signed in as alice@example.org"));
        // Detaches the token service before it goes out of scope at the end of the test.
        commands_->SetTokenService(nullptr);
    }

    // A name that is not UTF-8 (written by another program) shows as Latin-1
    // and still names the same key when saved.
    void editKeepsTheNameBytes() {
        // A byte above 0x7F on its own is not valid UTF-8, so this name cannot round-trip through
        // a UTF-8 conversion.
        const std::string name = "M\xFCller";
        Save(name, "pw");
        selected_ = AccountRow{name, "u", "h"};
        QString shown;
        script_ = [&](AccountEditor& e) {
            shown = e.NameEdit()->text();
            Type(e.UserEdit(), "new user");
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        QVERIFY(commands_->EditAccount());
        QCOMPARE(shown, QString::fromUtf8("M\u00fcller"));
        // The row list still holds the original bytes, so the edit wrote to the same key and no
        // second account appeared.
        QCOMPARE(RowNames(), std::vector<std::string>{name});
        QCOMPARE(lastRebuild_.accounts[0].user, std::string("new user"));
    }

    void editWithoutPasswordKeepsOkDisabled() {
        // Builds an account key by hand with host and user only, so the store has no password for
        // it.
        auto key = store_->OpenKey(layout::AccountKey("Bare"), true);
        QVERIFY(key);
        QVERIFY(key.value().WriteString(layout::kHost, "h"));
        QVERIFY(key.value().WriteString(layout::kUser, "u"));
        selected_ = AccountRow{"Bare", "u", "h"};
        bool okEnabled = true;
        script_ = [&](AccountEditor& e) {
            QCOMPARE(e.PasswordEdit()->text(), QString());
            okEnabled = e.OkButton()->isEnabled();
        };
        // The editor opens with an empty password and OK disabled; the script only reads, so the
        // callback rejects it, EditAccount returns false and nothing is rebuilt.
        QVERIFY(!commands_->EditAccount());
        QCOMPARE(editorsShown_, 1);
        QVERIFY(!okEnabled);
        QCOMPARE(rebuilds_, 0);
    }

    void commandsNeedASelectedRow() {
        // Also an account that vanished from the store behind the list's back.
        for (std::optional<AccountRow> row :
             {std::optional<AccountRow>{}, std::optional<AccountRow>{AccountRow{"Gone", "", ""}}}) {
            // Covers both no selection and a row whose key no longer exists; neither opens an
            // editor.
            selected_ = row;
            QVERIFY(!commands_->EditAccount());
            QCOMPARE(editorsShown_, 0);
        }
        selected_.reset();
        // Delete without a selection neither asks nor rebuilds.
        QVERIFY(!commands_->DeleteAccount());
        QVERIFY(questions_.isEmpty());
        QCOMPARE(rebuilds_, 0);
    }

    void deleteAsksFirst() {
        Save("Work", "pw");
        selected_ = AccountRow{"Work", "u-Work", "pop.Work.example"};
        answerYes_ = false;
        QVERIFY(!commands_->DeleteAccount());
        // The question names the account and shows user and host as user@host.
        QCOMPARE(questions_,
                 QStringList{"Are you sure?\n"
                             "The account \"Work\" (u-Work@pop.Work.example) will be deleted."});
        QVERIFY(store_->KeyExists(layout::AccountKey("Work")).value());
        QCOMPARE(rebuilds_, 0);

        // With a yes the key is removed and one rebuild shows an empty list.
        answerYes_ = true;
        QVERIFY(commands_->DeleteAccount());
        QVERIFY(!store_->KeyExists(layout::AccountKey("Work")).value());
        QCOMPARE(rebuilds_, 1);
        QVERIFY(lastRebuild_.accounts.empty());
    }

    // The tick stays at the stored position, whatever account stands there
    // after the rebuild.
    void tickFollowsStoredPosition() {
        Save("b", "pw");
        // Stores position 0 as the ticked one while "b" is the only account.
        QVERIFY(PickAccount(*store_, 0));

        script_ = [](AccountEditor& e) {
            Type(e.NameEdit(), "a");
            Type(e.HostEdit(), "h");
            Type(e.UserEdit(), "u");
            Type(e.PasswordEdit(), "p");
            QTest::mouseClick(e.OkButton(), Qt::LeftButton);
        };
        // The new "a" is listed before "b", so position 0 now holds "a" and the tick stays on
        // position 0 rather than following "b".
        QVERIFY(commands_->NewAccount());
        QCOMPARE(RowNames(), (std::vector<std::string>{"a", "b"}));
        QCOMPARE(lastRebuild_.tickedRow, std::optional<int>(0));

        // Deleting the ticked 'a' moves the tick to 'b', now at its place.
        selected_ = AccountRow{"a", "u", "h"};
        QVERIFY(commands_->DeleteAccount());
        QCOMPARE(RowNames(), std::vector<std::string>{"b"});
        QCOMPARE(lastRebuild_.tickedRow, std::optional<int>(0));

        // Deleting the last row while it is ticked leaves nothing ticked.
        Save("c", "pw");
        // With "b" at 0 and "c" at 1, position 1 is ticked; after "c" goes, no row stands at 1, so
        // nothing is ticked.
        QVERIFY(PickAccount(*store_, 1));
        selected_ = AccountRow{"c", "u-c", "pop.c.example"};
        QVERIFY(commands_->DeleteAccount());
        QCOMPARE(RowNames(), std::vector<std::string>{"b"});
        QCOMPARE(lastRebuild_.tickedRow, std::nullopt);
    }
};

// QTEST_MAIN supplies main with a QApplication, which the widgets and the offscreen windows need.
QTEST_MAIN(AccountUiTest)
#include "AccountUiTest.moc"
