#pragma once
// One import of mail on disk into the learned filter, run on a thread of its
// own so that the window keeps painting and answering while thousands of
// messages are read. The thread opens its own connection to the counts file;
// it reports each batch learned and ends on Stop() after the batch under way.

#include <QObject>
#include <QSemaphore>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/MailImport.h"
#include "common/Status.h"

class QThread;

namespace skarrow {

class MailImportRun : public QObject {
    Q_OBJECT

public:
    /// The counts file of workFolder learns every message at paths as kind,
    /// each cut to bodyLines body lines as a check fetches it.
    MailImportRun(std::string workFolder, std::vector<std::string> paths, MailKind kind,
                  int bodyLines, QObject* parent = nullptr);
    /// Stops a run still under way and waits for its thread.
    ~MailImportRun() override;

    /// Starts the thread; Finished() follows once it has ended.
    void Start();
    /// Asks the run to end after the batch under way (any thread).
    void Stop() { stop_ = true; }
    bool Running() const;
    /// What the run did, once Finished() was sent; nothing before.
    const std::optional<Result<ImportOutcome>>& Outcome() const { return outcome_; }

signals:
    /// messages learned so far. The thread waits while it is handled, so a
    /// Stop() made by its receiver counts before the next batch.
    void Progress(qulonglong messages);
    void Finished();

private:
    std::string workFolder_;
    std::vector<std::string> paths_;
    MailKind kind_;
    int bodyLines_;
    std::atomic<bool> stop_{false};
    QSemaphore handled_;  // one release per progress report handled
    std::optional<Result<ImportOutcome>> outcome_;
    std::optional<Result<ImportOutcome>> threadOutcome_;  // written by the thread only
    QThread* thread_ = nullptr;
};

}  // namespace skarrow
