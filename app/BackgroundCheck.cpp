#include "BackgroundCheck.h"

namespace skarrow {

BackgroundCheck::BackgroundCheck(std::unique_ptr<Connection> connection,
                                 std::unique_ptr<AccountSource> accounts, FilterSettings& filter,
                                 std::function<void()> pump)
    : accounts_(std::move(accounts)), pump_(std::move(pump)) {
    conversation_ =
        std::make_unique<MailboxConversation>(std::move(connection), *this, *accounts_, filter);
}

BackgroundCheck::~BackgroundCheck() {
    conversation_.reset();
}

CheckOutcome BackgroundCheck::Check() {
    problem_.clear();
    status_.clear();
    return conversation_->Check(CheckTrigger::kTimed);
}

void BackgroundCheck::Finish() {
    // Not left logged on: the next timed check is minutes away, and a server
    // that locks the mailbox would refuse the user's own check meanwhile.
    conversation_->End();
}

}  // namespace skarrow
