// The program on a real X11 desktop and session bus, which desktop-session.sh
// starts for this test: Xvfb with the openbox window manager, and a private
// D-Bus session bus on which the test itself plays the notification service
// (org.freedesktop.Notifications), recording every call. A real Dovecot on
// 127.0.0.1 holds the mailbox.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

#include "DesktopNotifier.h"
#include "ListViews.h"
#include "filter/ui/FilterEntryDialog.h"
#include "DovecotServer.h"
#include "MessageListModel.h"
#include "WindowTestKit.h"
#include "filter/ui/SetupFilterDialog.h"
#include "settings/AccountCommands.h"

using namespace skarrow;
using namespace skarrow::test;
using testsupport::DovecotServer;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// _NET_WM_STATE of a window as the X server holds it, read by xprop.
QString WindowState(QWidget* window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_NET_WM_STATE")});
    if (!xprop.waitForFinished(5000)) return QStringLiteral("<xprop hangs>");
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

// The window a property of type WINDOW names ("window id # 0x..."), or 0.
WId NamedWindow(const QStringList& where, const QString& property) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), where + QStringList{property});
    if (!xprop.waitForFinished(5000)) return 0;
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    const qsizetype hash = out.indexOf(QStringLiteral("# 0x"));
    return hash < 0 ? 0 : out.mid(hash + 2).trimmed().section(QLatin1Char(','), 0, 0).toULongLong(nullptr, 16);
}

WId TransientFor(QWidget* window) {
    return NamedWindow({QStringLiteral("-id"), QString::number(window->winId())},
                       QStringLiteral("WM_TRANSIENT_FOR"));
}

WId ActiveWindow() {
    return NamedWindow({QStringLiteral("-root")}, QStringLiteral("_NET_ACTIVE_WINDOW"));
}

bool SkipsTaskbarAndPager(QWidget* window) {
    const QString state = WindowState(window);
    return state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
           state.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"));
}

}  // namespace

// The notification service as a desktop runs it, reduced to what it was asked.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        Q_UNUSED(replacesId)
        Q_UNUSED(appIcon)
        Q_UNUSED(hints)
        Q_UNUSED(expireTimeout)
        calls.append({appName, summary, body, actions});
        return static_cast<uint>(calls.size()) + 40;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mainAndSetupFilterWindowsSkipTaskbarAndPager();
    void timedCheckNotifiesAndTheNotificationShowsTheWindow();
    void dialogsStayWithTheirWindowAndGiveTheFocusBack();
    void windowKeepsItsSizeOrFitsTheScreen();

private:
    // Shows dialog while opener is active: transient for it and off the task
    // bar and pager; hidden again, the window manager and Qt name opener active.
    void CheckDialog(const char* what, QWidget* dialog, QWidget* opener);
};

void DesktopTest::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X11 display (run through desktop-session.sh --x11)");
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus (run through desktop-session.sh --bus)");
}

void DesktopTest::mainAndSetupFilterWindowsSkipTaskbarAndPager() {
    TestHome home;
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY2(QTest::qWaitFor([&] { return SkipsTaskbarAndPager(&form); }, 5000),
             qPrintable(WindowState(&form)));

    // The window manager drops the state when a window is withdrawn; shown
    // again, the window asks again.
    form.hide();
    QTest::qWait(200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY2(QTest::qWaitFor([&] { return SkipsTaskbarAndPager(&form); }, 5000),
             qPrintable(WindowState(&form)));

    SetupFilterDialog& setupFilter = program->SetupFilter();
    setupFilter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&setupFilter));
    QVERIFY2(QTest::qWaitFor([&] { return SkipsTaskbarAndPager(&setupFilter); }, 5000),
             qPrintable(WindowState(&setupFilter)));
    setupFilter.hide();
}

void DesktopTest::timedCheckNotifiesAndTheNotificationShowsTheWindow() {
    if (DovecotServer::FindBinary().empty()) QSKIP("dovecot is not installed");
    DovecotServer server;
    const auto messages = server.Generate(3, 11);
    std::string error;
    QVERIFY2(server.Start(&error), error.c_str());

    // The service, on a connection of its own to the same private bus.
    QDBusConnection service =
        QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                      QStringLiteral("fake-notifications"));
    QVERIFY(service.isConnected());
    FakeNotifications fake;
    QVERIFY(service.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(kService));

    TestHome home;
    home.AddAccount("local", server.Host(), server.User(), server.Password());
    home.SetSelAccount(0);
    // A second account on a server of its own (a mailbox the first check has
    // not seen), on the timer at twice the interval.
    DovecotServer spareServer;
    spareServer.Generate(3, 11);
    QVERIFY2(spareServer.Start(&error), error.c_str());
    Account spare{"spare", spareServer.Host(), spareServer.User(), spareServer.Password()};
    spare.port = spareServer.Port();
    spare.checkOnTimer = true;
    spare.timerMinutes = 2;
    QVERIFY(SaveAccount(home.Store(), spare, kTestVolumeKey));
    QFile list(home.WorkDir() + QStringLiteral("/Spamers.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(QByteArray::fromStdString(messages[1].address + "\r\n"));
    list.close();
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, server.Port());
    MainWindow& form = program->Window();
    QVERIFY(program->Filter().LoadMasterList());
    QVERIFY(program->Filter().SetUseFilter(true));
    QVERIFY(program->Filter().SetCheckInterval(1));
    QSignalSpy delivered(&program->Notifier(), &DesktopNotifier::Delivered);

    // In the tray, untouched: the timer alone checks.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.hide();
    form.SetTimerMinute(std::chrono::milliseconds(300));
    QVERIFY(QTest::qWaitFor([&] { return !fake.calls.isEmpty(); }, 15000));
    form.CheckTimer()->stop();
    QCOMPARE(form.Model().rowCount(), 3);
    QCOMPARE(fake.calls.size(), 1);
    QCOMPARE(fake.calls[0].appName, QStringLiteral("Skarrow"));
    QCOMPARE(fake.calls[0].summary, QStringLiteral("New mail in local"));
    QCOMPARE(fake.calls[0].body, QStringLiteral("3 new messages, 1 ticked as spam"));
    QVERIFY(fake.calls[0].actions.contains(QStringLiteral("default")));
    QVERIFY(QTest::qWaitFor([&] { return delivered.count() == 1; }, 5000));
    QCOMPARE(delivered.first().at(0).toBool(), true);
    QVERIFY(form.isHidden());
    // The second account is checked beside the list and notified of by name;
    // the list stays the chosen account's.
    QVERIFY(QTest::qWaitFor([&] { return fake.calls.size() == 2; }, 15000));
    form.AccountTimer("spare")->stop();
    QCOMPARE(fake.calls[1].summary, QStringLiteral("New mail in spare"));
    QCOMPARE(fake.calls[1].body, QStringLiteral("3 new messages, 1 ticked as spam"));
    QCOMPARE(form.AccountList()->topLevelItem(1)->text(MainWindow::kNewColumn), QStringLiteral("3"));
    QCOMPARE(TickedAccounts(form.AccountList()), std::vector<int>{0});

    // Another program's notification clicked: not ours, nothing happens.
    QDBusMessage other =
        QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    other << uint(7) << QStringLiteral("default");
    QVERIFY(service.send(other));
    QTest::qWait(300);
    QVERIFY(form.isHidden());
    // Ours clicked, the one about the second account: the window comes with
    // that account chosen.
    QDBusMessage clicked =
        QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    clicked << uint(42) << QStringLiteral("default");
    QVERIFY(service.send(clicked));
    QVERIFY(QTest::qWaitFor([&] { return form.isVisible(); }, 5000));
    QCOMPARE(TickedAccounts(form.AccountList()), std::vector<int>{1});
    QCOMPARE(form.Model().rowCount(), 3);

    // Without the service the notifier falls back to the tray's balloon.
    QVERIFY(service.unregisterService(kService));
    QStringList balloons;
    program->Notifier().SetFallback([&](const QString& summary, const QString& body) {
        balloons << summary + QLatin1Char('|') + body;
        return true;
    });
    program->Notifier().Notify(QStringLiteral("Skarrow"),
                               QStringLiteral("2 message(s) waiting, 0 ticked as spam"));
    QVERIFY(QTest::qWaitFor([&] { return !balloons.isEmpty(); }, 5000));
    QCOMPARE(balloons,
             QStringList{QStringLiteral("Skarrow|2 message(s) waiting, 0 ticked as spam")});
    QCOMPARE(fake.calls.size(), 2);

    // The timed check deleted nothing: closing the window ends the session
    // with QUIT, and every message is still there.
    form.close();
    QVERIFY(QTest::qWaitFor([&] { return !form.Pop3().Connected(); }, 5000));
    QCOMPARE(server.MessageCount(), 3);
    QVERIFY(prompts.errors.isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
}

void DesktopTest::CheckDialog(const char* what, QWidget* dialog, QWidget* opener) {
    opener->activateWindow();
    QVERIFY2(QTest::qWaitFor([&] {
                 return QApplication::activeWindow() == opener && ActiveWindow() == opener->winId();
             }, 5000),
             what);
    dialog->show();
    QVERIFY2(QTest::qWaitForWindowExposed(dialog), what);
    QVERIFY2(QTest::qWaitFor([&] { return TransientFor(dialog) == opener->winId(); }, 5000),
             qPrintable(QStringLiteral("%1: transient for %2, not %3")
                            .arg(QLatin1String(what))
                            .arg(TransientFor(dialog), 0, 16)
                            .arg(opener->winId(), 0, 16)));
    QVERIFY2(QTest::qWaitFor([&] { return SkipsTaskbarAndPager(dialog); }, 5000),
             qPrintable(QLatin1String(what) + QStringLiteral(": ") + WindowState(dialog)));
    QVERIFY2(QTest::qWaitFor([&] { return ActiveWindow() == dialog->winId(); }, 5000), what);
    dialog->hide();
    QVERIFY2(QTest::qWaitFor([&] { return ActiveWindow() == opener->winId(); }, 5000),
             qPrintable(QStringLiteral("%1: %2 active after it closed (dialog %3, opener %4)")
                            .arg(QLatin1String(what))
                            .arg(ActiveWindow(), 0, 16)
                            .arg(dialog->winId(), 0, 16)
                            .arg(opener->winId(), 0, 16)));
    QVERIFY2(QTest::qWaitFor([&] { return QApplication::activeWindow() == opener; }, 5000), what);
}

void DesktopTest::dialogsStayWithTheirWindowAndGiveTheFocusBack() {
    TestHome home;
    home.AddAccount("work", "pop.example.test", "bob", "secret");
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MessageList()->setFocus();

    // A box of the window (error, question, the certificate's): a child of it.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Skarrow"), QStringLiteral("Refused."),
                    QMessageBox::Ok, &form);
    CheckDialog("error box", &box, &form);
    if (QTest::currentTestFailed()) return;
    // The focus is back where it was.
    QCOMPARE(QApplication::focusWidget(), form.MessageList());

    // The account editor, made by its command; Setup Filter and, from it,
    // Add Spamer, which have no parent widget.
    prompts.dialogSteps.push_back([&](QDialog& editor) {
        CheckDialog("account editor", &editor, &form);
        return int(QDialog::Rejected);
    });
    prompts.dialogSteps.push_back([&](QDialog& setupFilter) {
        CheckDialog("Setup Filter", &setupFilter, &form);
        setupFilter.show();
        if (!QTest::qWaitForWindowExposed(&setupFilter)) return int(QDialog::Rejected);
        CheckDialog("Add Spamer", &program->EntryDialog(), &setupFilter);
        setupFilter.hide();
        return int(QDialog::Rejected);
    });
    QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
    if (QTest::currentTestFailed()) return;
    QTest::keyClick(&form, Qt::Key_Comma, Qt::ControlModifier);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(prompts.dialogs.size(), 2);
    QVERIFY(QTest::qWaitFor([&] { return ActiveWindow() == form.winId(); }, 5000));
}

void DesktopTest::windowKeepsItsSizeOrFitsTheScreen() {
    TestHome home;
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, 110);
    MainWindow& form = program->Window();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The desktop's face, as the dialogs have it.
    QCOMPARE(form.font(), QApplication::font());

    const QRect area = form.screen()->availableGeometry();
    QVERIFY2(QTest::qWaitFor([&] { return area.contains(form.frameGeometry()); }, 5000),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                            .arg(form.frameGeometry().x())
                            .arg(form.frameGeometry().y())
                            .arg(form.frameGeometry().width())
                            .arg(form.frameGeometry().height())
                            .arg(area.width())
                            .arg(area.height())));
    // The session at a scale of 2 on 1920x1080 must take the fitting path.
    if (qgetenv("QT_SCALE_FACTOR") == "2") QCOMPARE(form.screen()->size(), QSize(960, 540));
    const int frameHeight = form.frameGeometry().height() - form.height();
    if (area.height() >= 549 + frameHeight && area.width() >= 658) {
        QVERIFY(!form.FittedToScreen());
        QCOMPARE(form.size(), QSize(658, 549));
        return;
    }
    // Too small (2x on 1920x1080): fitted, resizable, every control inside.
    QVERIFY(form.FittedToScreen());
    QVERIFY(form.height() < 549);
    QVERIFY(form.maximumHeight() > form.height());
    for (QWidget* control : std::initializer_list<QWidget*>{
             form.ExitButton(), form.AccountList(), form.MessageList(), form.ShowHeadersButton(),
             form.PreviewPane(), form.Progress(), form.StatusLine()}) {
        const QRect inForm(control->mapTo(&form, QPoint()), control->size());
        QVERIFY2(form.rect().contains(inForm), qPrintable(control->objectName()));
    }
    QVERIFY(form.Progress()->mapTo(&form, QPoint(0, form.Progress()->height())).y() <=
            form.StatusLine()->mapTo(&form, QPoint()).y());
    QVERIFY(form.MessageList()->height() >= 60);
    QVERIFY(form.PreviewPane()->height() >= 60);
}

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
