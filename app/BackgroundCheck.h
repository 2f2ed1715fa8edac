#pragma once
// A timed check of one account that is not shown: its own mailbox
// conversation with a view that shows nothing. What the check would have said
// in a message box is kept as its problem; the window pumps its messages while
// the check waits, as during any check. Each check ends with QUIT (Finish),
// so no connection stays open and nothing is ever deleted.

#include <functional>
#include <memory>
#include <string>

#include "check/CheckView.h"
#include "check/MailboxConversation.h"

namespace skarrow {

class BackgroundCheck : public CheckView {
public:
    /// accounts answers with the one account to check; filter must outlive
    /// this; pump lets the window process its messages.
    BackgroundCheck(std::unique_ptr<Connection> connection, std::unique_ptr<AccountSource> accounts,
                    FilterSettings& filter, std::function<void()> pump);
    ~BackgroundCheck() override;

    /// One timed check of the account (a server's logon delay holds it back);
    /// its rows stay in Table() until Finish. Never throws.
    CheckOutcome Check();
    /// Ends the session with QUIT (which empties the rows). Never throws.
    void Finish();

    /// The text a message box would have shown at the last run; empty when none.
    const std::string& Problem() const { return problem_; }
    /// The last status text of the last run.
    const std::string& StatusText() const { return status_; }

    MailboxConversation& Conversation() { return *conversation_; }
    const MessageTable& Table() const { return conversation_->Table(); }

    // CheckView: nothing is shown.
    void SetStatusText(const std::string& text) override { status_ = text; }
    void SetProgressMax(int) override {}
    void SetProgress(int) override {}
    void ShowError(const std::string& text) override { problem_ = text; }
    void ShowMessage(const std::string& text) override { problem_ = text; }
    bool Confirm(const std::string&) override { return false; }
    void ClearPreview() override {}
    void AddPreviewLines(const std::vector<std::string>&) override {}
    void ProcessMessages() override {
        if (pump_) pump_();
    }

private:
    std::unique_ptr<AccountSource> accounts_;
    std::function<void()> pump_;
    std::unique_ptr<MailboxConversation> conversation_;
    std::string problem_;
    std::string status_;
};

}  // namespace skarrow
