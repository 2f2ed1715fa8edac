// The single-instance guard: the argument text rule, and real copies of the
// skarrow program (offscreen) started one after another and at the same moment.

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "SingleInstance.h"

using namespace skarrow;

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void argumentText_data();
    void argumentText();
    void instanceFolderIsPrivate();
    void laterCopyHandsOverItsArgumentsAndEnds();
    void twoCopiesAtOnceLeaveOne();
    void guardListensAgainAfterItCouldNotAccept();

private:
    /// A fresh runtime folder, store and work directory shared by the copies started.
    struct Desk {
        QTemporaryDir dir;
        QString ArgumentsFile() const { return dir.path() + QStringLiteral("/arguments.txt"); }
        QStringList Arguments() const {
            QFile file(ArgumentsFile());
            if (!file.open(QIODevice::ReadOnly)) return {};
            QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
            return lines;
        }
    };
    std::unique_ptr<QProcess> Start(const Desk& desk, const QStringList& arguments);
};

void SingleInstanceTest::argumentText_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("two") << QStringList{"a", "b"} << QStringLiteral("a b ");
    QTest::newRow("program file then x")
        << QStringList{"C:\\Tools\\skarrow.exe", "x"} << QStringLiteral("x ");
    QTest::newRow("any letter case")
        << QStringList{"a", "Run.ExE", "b", "c"} << QStringLiteral("b c ");
    QTest::newRow("last argument names a program") << QStringList{"a", "b.exe"} << QString();
    QTest::newRow("contained, not at the end")
        << QStringList{"a", "x.exec", "z"} << QStringLiteral("z ");
    QTest::newRow("the blank keeps a dot from an EXE apart")
        << QStringList{"a.", "EXE"} << QStringLiteral("a. EXE ");
    QTest::newRow("blank kept inside")
        << QStringList{"two words", ""} << QStringLiteral("two words  ");
    QTest::newRow("exe without its dot")
        << QStringList{"exe", "setup_exe"} << QStringLiteral("exe setup_exe ");
}

void SingleInstanceTest::argumentText() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    QCOMPARE(ArgumentText(arguments), text);
}

void SingleInstanceTest::instanceFolderIsPrivate() {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir open;
    // A runtime folder that others can reach is not used.
    QFile::setPermissions(open.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    qputenv("XDG_RUNTIME_DIR", open.path().toLocal8Bit());
    const QString fallback = InstanceFolder();
    QVERIFY(!fallback.isEmpty());
    QVERIFY(fallback != open.path());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(fallback).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    QCOMPARE(st.st_uid, ::getuid());

    QFile::setPermissions(open.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(InstanceFolder(), open.path());
    qputenv("XDG_RUNTIME_DIR", saved);
}

std::unique_ptr<QProcess> SingleInstanceTest::Start(const Desk& desk, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), desk.dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), desk.dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("SKARROW_TEST_ARGUMENTS_FILE"), desk.ArgumentsFile());
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(desk.dir.path());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(SKARROW_BINARY), arguments);
    return process;
}

void SingleInstanceTest::laterCopyHandsOverItsArgumentsAndEnds() {
    Desk desk;
    QVERIFY(QDir(desk.dir.path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(desk.dir.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    auto first = Start(desk, {QStringLiteral("first")});
    QVERIFY(first->waitForStarted());
    const QString socket =
        desk.dir.path() + QStringLiteral("/run/skarrow-%1.socket").arg(::getuid());
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));

    struct Case {
        QStringList arguments;
        QStringList received;  // everything the first copy has noted so far
    };
    const std::vector<Case> cases = {
        {{"a", "b"}, {"a b "}},
        {{"/opt/Skarrow.EXE", "x"}, {"a b ", "x "}},
        {{}, {"a b ", "x "}},  // nothing sent for an empty text
        {{"tool.exe"}, {"a b ", "x "}},
    };
    for (const Case& c : cases) {
        auto later = Start(desk, c.arguments);
        QVERIFY(later->waitForFinished(15000));
        QCOMPARE(later->exitStatus(), QProcess::NormalExit);
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(desk.Arguments(), c.received);
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Once the first copy is gone, the next start runs as the only copy.
    first->terminate();
    QVERIFY(first->waitForFinished(10000));
    auto next = Start(desk, {QStringLiteral("again")});
    QVERIFY(next->waitForStarted());
    QVERIFY(!next->waitForFinished(1500));
    next->terminate();
    QVERIFY(next->waitForFinished(10000));
}

void SingleInstanceTest::twoCopiesAtOnceLeaveOne() {
    Desk desk;
    QVERIFY(QDir(desk.dir.path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(desk.dir.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto one = Start(desk, {QStringLiteral("one")});
    auto two = Start(desk, {QStringLiteral("two")});
    QVERIFY(one->waitForStarted());
    QVERIFY(two->waitForStarted());

    // Exactly one of them ends (with exit code 0), and its text reaches the other.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return one->state() == QProcess::NotRunning || two->state() == QProcess::NotRunning;
        },
        15000));
    QTest::qWait(1000);
    QProcess* ended = one->state() == QProcess::NotRunning ? one.get() : two.get();
    QProcess* running = ended == one.get() ? two.get() : one.get();
    QCOMPARE(running->state(), QProcess::Running);
    QCOMPARE(ended->exitCode(), 0);
    QCOMPARE(desk.Arguments(),
             QStringList{ended == one.get() ? QStringLiteral("one ") : QStringLiteral("two ")});
    running->terminate();
    QVERIFY(running->waitForFinished(10000));
}

// Out of descriptors, the first copy cannot accept a later copy's connection,
// and Qt then closes its server and removes the socket. A later copy that
// gets no answer runs on its own; once descriptors are there again the first
// copy listens again and later copies reach it.
void SingleInstanceTest::guardListensAgainAfterItCouldNotAccept() {
    Desk desk;
    QVERIFY(QDir(desk.dir.path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(desk.dir.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto first = Start(desk, {QStringLiteral("first")});
    QVERIFY(first->waitForStarted());
    const QString socket =
        desk.dir.path() + QStringLiteral("/run/skarrow-%1.socket").arg(::getuid());
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));
    QTest::qWait(3000);  // the window up and every helper thread started

    // No descriptor left for the first copy: its limit below what it holds.
    const pid_t pid = static_cast<pid_t>(first->processId());
    struct rlimit saved {};
    QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, nullptr, &saved), 0);
    struct rlimit none = saved;
    none.rlim_cur = 3;
    QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, &none, nullptr), 0);

    // A connection it cannot accept: Qt closes the server and its socket.
    const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socket);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    QCOMPARE(::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A length for the guard to read. The connection alone is what it cannot
    // accept, so the bytes may find it gone already: a send that cannot go
    // out (or would wait) is no failure, and this test never waits on it.
    const char empty[4] = {0, 0, 0, 0};
    const ssize_t sent = ::send(peer, empty, 4, MSG_DONTWAIT | MSG_NOSIGNAL);
    QVERIFY2(sent == 4 || errno == EAGAIN || errno == EPIPE || errno == ECONNRESET,
             std::strerror(errno));
    QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(socket); }, 10000));
    ::close(peer);

    // A later copy gets no answer within its five seconds and runs on.
    auto unheard = Start(desk, {QStringLiteral("unheard")});
    QVERIFY(unheard->waitForStarted());
    QVERIFY(!unheard->waitForFinished(9000));
    unheard->terminate();
    QVERIFY(unheard->waitForFinished(10000));
    QCOMPARE(first->state(), QProcess::Running);

    // Descriptors again: the first copy listens again, and hears the next one.
    QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, &saved, nullptr), 0);
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));
    auto later = Start(desk, {QStringLiteral("heard")});
    QVERIFY(later->waitForFinished(15000));
    QCOMPARE(later->exitCode(), 0);
    QCOMPARE(desk.Arguments(), QStringList{QStringLiteral("heard ")});
    QCOMPARE(first->state(), QProcess::Running);
    first->terminate();
    QVERIFY(first->waitForFinished(10000));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
