#include "MailImportRun.h"

#include <QThread>

#include "check/LearnedMail.h"

namespace skarrow {

MailImportRun::MailImportRun(std::string workFolder, std::vector<std::string> paths, MailKind kind,
                             int bodyLines, QObject* parent)
    : QObject(parent),
      workFolder_(std::move(workFolder)),
      paths_(std::move(paths)),
      kind_(kind),
      bodyLines_(bodyLines) {
}

MailImportRun::~MailImportRun() {
    if (!thread_) return;
    // A thread waiting for its report to be handled gives up once stopped.
    stop_ = true;
    thread_->wait();
    delete thread_;
}

bool MailImportRun::Running() const {
    return thread_ && !outcome_;
}

void MailImportRun::Start() {
    if (thread_) return;
    thread_ = QThread::create([this] {
        // SQLite connections stay on the thread that opened them.
        LearnedMail learned(workFolder_);
        threadOutcome_ = learned.Import(
            paths_, kind_, bodyLines_,
            [this](std::size_t messages) {
                // The report is handled before the next batch is read, so the
                // window shows every batch and a Cancel pressed while it
                // handles one counts at once; a stop ends the wait.
                QMetaObject::invokeMethod(this, [this, messages] {
                    emit Progress(messages);
                    handled_.release();
                });
                while (!handled_.tryAcquire(1, 20))
                    if (stop_) return;
            },
            &stop_);
    });
    connect(thread_, &QThread::finished, this, [this] {
        outcome_ = std::move(threadOutcome_);
        emit Finished();
    });
    thread_->start();
}

}  // namespace skarrow
