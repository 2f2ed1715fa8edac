#include "settings/keyring/SecretServiceVault.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

#include "settings/SettingsTexts.h"

namespace skarrow {

namespace {

// Account names and passwords are the store's bytes; the keyring keeps the
// name as text (Latin-1 maps every byte to one character and back) and the
// password as binary data, so both come back byte for byte.
QString KeyOf(const std::string& account) {
    return QString::fromLatin1(account.data(), static_cast<qsizetype>(account.size()));
}

// Runs job to its end in a local event loop; true when it succeeded.
bool Run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    // Never a clear-text file in place of the keyring.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

Status Failure(const QKeychain::Job& job) {
    std::string text(texts::kKeyringUnanswered);
    const QString detail = job.errorString();
    if (!detail.isEmpty()) text += " (" + detail.toStdString() + ")";
    return Status::Error(std::move(text));
}

}  // namespace

SecretServiceVault::SecretServiceVault(QString service) : service_(std::move(service)) {
}

Status SecretServiceVault::Write(const std::string& account, const std::string& password) {
    QKeychain::WritePasswordJob job(service_);
    job.setKey(KeyOf(account));
    job.setBinaryData(QByteArray::fromStdString(password));
    if (!Run(job)) return Failure(job);
    return {};
}

Result<std::string> SecretServiceVault::Read(const std::string& account) {
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(KeyOf(account));
    if (!Run(job)) return Failure(job);
    return job.binaryData().toStdString();
}

Status SecretServiceVault::Remove(const std::string& account) {
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(KeyOf(account));
    if (Run(job) || job.error() == QKeychain::EntryNotFound) return {};
    return Failure(job);
}

}  // namespace skarrow
