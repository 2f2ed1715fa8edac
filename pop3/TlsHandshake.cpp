// Qt reports certificate problems through sslErrors while the handshake runs;
// the handler below is where the trusted fingerprint may let it go on
// (ignoreSslErrors works only from there). Everything else is decided once
// the handshake has ended: encrypted, failed, or out of time.

#include "TlsHandshake.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "CaFile.h"
#include "OpenTurns.h"
#include "TlsTexts.h"

namespace skarrow {

namespace {

using Reason = SecureConnectionError::Reason;

// Longest text of a certificate shown to the user.
constexpr qsizetype kMaxShownText = 256;

std::string Sentence(const char* pattern, const std::string& reason) {
    std::string out = pattern;
    out.replace(out.find("%s"), 2, reason);
    return out;
}

// A text from the server or the TLS library, made safe for a terminal or a
// window: control characters become '?', and it is cut at kMaxShownText.
QString Shown(QString text) {
    if (text.size() > kMaxShownText) text = text.left(kMaxShownText) + QStringLiteral("...");
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || c.category() == QChar::Other_Format) {
            c = QLatin1Char('?');
        }
    }
    return text;
}

// A reason as the second half of a sentence: no full stop of its own, and a
// lower-case start unless it begins with an abbreviation ("SSL ...").
std::string Clause(QString reason) {
    reason = Shown(reason.trimmed());
    while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower()) {
        reason[0] = reason[0].toLower();
    }
    return reason.toStdString();
}

std::string Fingerprint(const QSslCertificate& certificate) {
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    return FingerprintFromDigest(std::string_view(digest.constData(), digest.size()));
}

QString DistinguishedName(const QSslCertificate& certificate, bool issuer) {
    QStringList parts;
    const QList<QByteArray> attributes =
        issuer ? certificate.issuerInfoAttributes() : certificate.subjectInfoAttributes();
    for (const QByteArray& attribute : attributes) {
        const QStringList values =
            issuer ? certificate.issuerInfo(attribute) : certificate.subjectInfo(attribute);
        for (const QString& value : values) {
            parts << QString::fromLatin1(attribute) + QLatin1Char('=') + value;
        }
    }
    return parts.join(QStringLiteral(", "));
}

std::string Date(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")).toStdString();
}

int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

// True once the handshake has failed for good: the socket no longer connected,
// or an error other than a wait that ran out.
bool HandshakeOver(const QSslSocket& socket) {
    const QAbstractSocket::SocketError error = socket.error();
    return socket.state() != QAbstractSocket::ConnectedState ||
           (error != QAbstractSocket::UnknownSocketError &&
            error != QAbstractSocket::SocketTimeoutError);
}

// Waits for the handshake in slices, with a turn between them. Qt's event
// loop, run in a turn, may move the handshake on (or end it) itself.
bool AwaitEncrypted(QSslSocket& socket, const QDeadlineTimer& deadline, OpenTurns& turns) {
    if (!turns.Given()) return socket.waitForEncrypted(Remaining(deadline));
    while (!socket.isEncrypted()) {
        if (HandshakeOver(socket) || deadline.hasExpired()) return false;
        if (socket.waitForEncrypted(turns.Slice(Remaining(deadline)))) return true;
        turns.Take();
    }
    return true;
}

// The system's CA certificates: read and parsed in one call that takes a
// few hundred milliseconds of CPU. With turns it runs on a thread of Qt's
// pool while the turns go on; a stop leaves it to finish there.
QList<QSslCertificate> SystemCaCertificates(OpenTurns& turns) {
    if (!turns.Given()) return QSslConfiguration::systemCaCertificates();
    struct Loading {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<QList<QSslCertificate>> certificates;
    };
    auto loading = std::make_shared<Loading>();
    QThreadPool::globalInstance()->start([loading] {
        QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
        const std::lock_guard lock(loading->mutex);
        loading->certificates = std::move(certificates);
        loading->done.notify_all();
    });
    while (true) {
        {
            std::unique_lock lock(loading->mutex);
            if (loading->done.wait_for(lock, std::chrono::milliseconds(turns.Slice(INT_MAX)),
                                       [&] { return loading->certificates.has_value(); })) {
                return std::move(*loading->certificates);
            }
        }
        turns.Take();
    }
}

// Ends the sslErrors handler's connection however the handshake ends.
class HandlerScope {
public:
    explicit HandlerScope(QMetaObject::Connection connection) : connection_(connection) {}
    ~HandlerScope() { QObject::disconnect(connection_); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    QMetaObject::Connection connection_;
};

}  // namespace

bool TlsAvailable() {
    return QSslSocket::supportsSsl();
}

CertificateDetails DescribeCertificate(const QSslCertificate& certificate) {
    CertificateDetails details;
    details.subject = Shown(DistinguishedName(certificate, false)).toStdString();
    details.issuer = Shown(DistinguishedName(certificate, true)).toStdString();
    details.validFrom = Date(certificate.effectiveDate());
    details.validUntil = Date(certificate.expiryDate());
    details.sha256 = Fingerprint(certificate);
    return details;
}

void RunTlsHandshake(QSslSocket& socket, const SecurityOptions& options, const QString& peerName,
                     int timeoutMs, OpenTurns& turns) {
    if (!QSslSocket::supportsSsl()) {
        throw SecureConnectionError(Reason::kUnavailable, tlstexts::kUnavailable);
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!options.caFile.empty()) {
        // Read as a regular file of bounded size only: a FIFO in its place
        // must not hold the connection.
        const std::optional<std::string> pem = ReadCaFile(options.caFile);
        const QList<QSslCertificate> extra =
            pem ? QSslCertificate::fromData(QByteArray::fromStdString(*pem), QSsl::Pem)
                : QList<QSslCertificate>();
        if (extra.isEmpty()) {
            throw SecureConnectionError(Reason::kUnavailable,
                                        Sentence(tlstexts::kCaFileUnusable, options.caFile));
        }
        // Setting CA certificates ends the loading of the system's on demand,
        // so they are named here with the extra ones.
        config.setCaCertificates(SystemCaCertificates(turns) + extra);
    }
    socket.setSslConfiguration(config);
    socket.setPeerVerifyName(peerName);

    QList<QSslError> errors;
    QSslCertificate presented;
    bool trusted = false;
    std::optional<HandlerScope> handler;
    handler.emplace(QObject::connect(
        &socket, &QSslSocket::sslErrors, &socket, [&](const QList<QSslError>& reported) {
            errors = reported;
            presented = socket.peerCertificate();
            if (!options.trustedSha256.empty() && !presented.isNull() &&
                Fingerprint(presented) == options.trustedSha256) {
                trusted = true;
                socket.ignoreSslErrors();
            }
        }));
    const QDeadlineTimer deadline(timeoutMs);
    socket.startClientEncryption();
    const bool encrypted = AwaitEncrypted(socket, deadline, turns);
    handler.reset();
    if (encrypted) return;

    if (!errors.isEmpty() && !trusted && !presented.isNull()) {
        QStringList reasons;
        for (const QSslError& error : errors) {
            const QString reason = QString::fromStdString(Clause(error.errorString()));
            if (!reasons.contains(reason)) reasons << reason;
        }
        const std::string why = reasons.join(QStringLiteral("; ")).toStdString();
        if (!options.trustedSha256.empty()) {
            throw SecureConnectionError(Reason::kChanged,
                                        Sentence(tlstexts::kCertificateChanged, why),
                                        DescribeCertificate(presented));
        }
        throw SecureConnectionError(Reason::kUntrusted,
                                    Sentence(tlstexts::kCertificateUntrusted, why),
                                    DescribeCertificate(presented));
    }
    std::string why;
    if (socket.state() == QAbstractSocket::ConnectedState && deadline.hasExpired()) {
        why = tlstexts::kServerSilent;
    } else if (socket.error() == QAbstractSocket::RemoteHostClosedError) {
        why = tlstexts::kServerClosed;
    } else {
        why = Clause(socket.errorString());
    }
    throw SecureConnectionError(Reason::kHandshakeFailed,
                                Sentence(tlstexts::kHandshakeFailed, why));
}

}  // namespace skarrow
