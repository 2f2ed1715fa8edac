// Single-instance guard: a lock file held for the life of the first copy, and a
// local socket on which it takes the argument text of later copies. The wire
// format is described in SingleInstance.h.

#include "SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

namespace skarrow {

namespace {

constexpr char kAck = 0x06;
// A later copy gives up on a first copy that does not answer within this time
// (it ends all the same: the first copy holds the lock, so it is alive).
constexpr int kHandOverMs = 5000;
// Longest argument text taken; anything longer is a stranger, not a copy of ours.
constexpr quint32 kMaxTextBytes = 1u << 20;
// How often the first copy looks whether its server still listens.
constexpr int kListenCheckMs = 1000;

QString UserTag() {
    return QString::number(::getuid());
}

// A folder that only this user can reach: a directory (not a link), owned by
// the user, with no rights for group or others.
bool IsPrivateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

QString ArgumentText(const QStringList& argumentsAfterProgram) {
    QString text;
    for (const QString& argument : argumentsAfterProgram) {
        text += argument;
        text += QLatin1Char(' ');
        if (text.toUpper().contains(QLatin1String(".EXE"))) text.clear();
    }
    return text;
}

QString InstanceFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime)) return QString::fromLocal8Bit(runtime);

    const QByteArray own =
        QFile::encodeName(QDir::tempPath() + QLatin1String("/skarrow-") + UserTag());
    ::mkdir(own.constData(), 0700);  // an existing folder is checked below like a new one
    if (IsPrivateFolder(own)) return QFile::decodeName(own);
    return {};
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    listenTimer_.setInterval(kListenCheckMs);
    connect(&listenTimer_, &QTimer::timeout, this, &SingleInstance::KeepListening);
}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lock_) lock_->unlock();
}

QString SingleInstance::ServerPath() const {
    return QDir(folder_).filePath(QLatin1String("skarrow-") + UserTag() + QLatin1String(".socket"));
}

SingleInstance::Outcome SingleInstance::Claim(const QStringList& argumentsAfterProgram) {
    if (folder_.isEmpty()) return Outcome::kOnlyCopy;

    lock_ = std::make_unique<QLockFile>(
        QDir(folder_).filePath(QLatin1String("skarrow-") + UserTag() + QLatin1String(".lock")));
    // Held for the life of the process: never stale by age, only when its
    // holder has died (QLockFile checks the process id and the file lock).
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        Listen();  // a copy that cannot listen still runs, and tries again
        listenTimer_.start();
        return Outcome::kOnlyCopy;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        // The lock file cannot be made at all: better a second copy than none.
        lock_.reset();
        return Outcome::kOnlyCopy;
    }
    lock_.reset();
    if (SendToRunningCopy(ArgumentText(argumentsAfterProgram))) return Outcome::kOtherCopyRuns;
    // The lock holder is alive but does not answer (it cannot accept, or it
    // hangs): better a copy of its own than a start that shows nothing.
    return Outcome::kOnlyCopy;
}

bool SingleInstance::Listen() {
    // Whatever socket is there is stale: we hold the lock.
    QLocalServer::removeServer(ServerPath());
    return server_.listen(ServerPath());
}

void SingleInstance::KeepListening() {
    if (!server_.isListening()) Listen();
}

bool SingleInstance::SendToRunningCopy(const QString& text) const {
    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    // The first copy may hold the lock a moment before it listens.
    for (;;) {
        socket.connectToServer(ServerPath());
        if (socket.waitForConnected(500)) break;
        if (clock.elapsed() > kHandOverMs) return false;
        QThread::msleep(50);
    }
    const QByteArray bytes = text.toUtf8();
    uchar count[4];
    qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), count);
    socket.write(reinterpret_cast<const char*>(count), 4);
    socket.write(bytes);
    if (!socket.waitForBytesWritten(kHandOverMs)) return false;
    // Like a synchronous window message: wait until the first copy has handled it.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kHandOverMs)) return false;
    }
    char ack = 0;
    socket.read(&ack, 1);
    socket.disconnectFromServer();
    return ack == kAck;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(kHandOverMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < 4) return;
            uchar count[4];
            socket->peek(reinterpret_cast<char*>(count), 4);
            const quint32 size = qFromBigEndian<quint32>(count);
            if (size > kMaxTextBytes) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < 4 + static_cast<qint64>(size)) return;
            socket->skip(4);
            const QString text = QString::fromUtf8(socket->read(size));
            BringForward();
            if (!text.isEmpty()) emit ArgumentsReceived(text);
            socket->write(&kAck, 1);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

QWidget* SingleInstance::BringForward() {
    QWidget* main = mainWindow_.data();
    if (main) {
        // A minimise request hides the main window; coming forward shows it again.
        if (main->isMinimized()) main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
        if (main->isHidden()) main->show();
    }
    QWidget* target = QApplication::activeModalWidget();
    if (!target) target = main;
    if (!target) return nullptr;
    if (target->isMinimized()) {
        target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    }
    if (target->isHidden()) target->show();
    target->raise();
    target->activateWindow();
    return target;
}

}  // namespace skarrow
