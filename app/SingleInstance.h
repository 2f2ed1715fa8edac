#pragma once
// Keeps the program to one running copy per user. The first copy holds a lock
// file for its whole life and listens on a per-user local socket; a later copy
// finds the lock taken, hands its argument text to the first copy over the
// socket and ends.
//
// Wire format on the socket (one exchange per connection): the later copy
// writes a 32-bit big-endian byte count followed by that many bytes of UTF-8
// argument text (a count of 0 when the text is empty: it only asks the first
// copy to come forward); the first copy answers with one byte, 0x06, once it
// has brought its window forward, and closes the connection.
//
// The socket can stop listening under the first copy (Qt closes a local
// server, and removes its socket, when accepting fails, as it does when the
// process is out of descriptors); the first copy then listens again as soon
// as it can. A later copy that gets no answer from the lock holder runs as a
// copy of its own rather than end without a word.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class QWidget;

namespace skarrow {

/// The text a second copy hands over: every argument after the program name,
/// each followed by one blank, dropping everything up to and including the last
/// argument whose text so far contains ".EXE" in any letter case.
QString ArgumentText(const QStringList& argumentsAfterProgram);

/// Where the lock file and the socket of this user live: $XDG_RUNTIME_DIR when it
/// is a folder of this user that only they can reach, else a folder
/// "skarrow-<uid>" in the temporary folder, made with mode 0700. Empty when no
/// such folder can be had (the guard then lets every copy run).
QString InstanceFolder();

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        kOnlyCopy,      ///< this copy goes on starting
        kOtherCopyRuns  ///< the text was handed over; this copy must end with exit code 0
    };

    /// folder: where the lock file and the socket go (InstanceFolder() in the program).
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Looks for another running copy of this user. When there is none, takes the
    /// lock, starts listening and returns kOnlyCopy. When there is one, sends it
    /// ArgumentText(argumentsAfterProgram) (nothing when empty) and returns
    /// kOtherCopyRuns once it has answered; when it does not answer within
    /// five seconds, returns kOnlyCopy (without the lock).
    Outcome Claim(const QStringList& argumentsAfterProgram);

    /// The window brought forward when another copy starts.
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }

    /// Brings this copy forward: the open modal dialog if there is one, else the
    /// main window, shown again when a minimise request hid it, restored when
    /// minimised, raised and activated. Returns the window it brought forward
    /// (null when there is none).
    QWidget* BringForward();

    /// The path of the local socket, for tests and messages.
    QString ServerPath() const;

signals:
    /// A later copy handed over a non-empty argument text.
    void ArgumentsReceived(const QString& text);

private:
    void OnNewConnection();
    /// Listens again when the server has stopped listening.
    void KeepListening();
    bool Listen();
    bool SendToRunningCopy(const QString& text) const;

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    QTimer listenTimer_;
    QPointer<QWidget> mainWindow_;
};

}  // namespace skarrow
