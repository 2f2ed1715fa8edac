#pragma once
// One conversation with one mailbox, without a window: it owns the POP3
// client, the message table, the check session and the actions on the listed
// messages, so that the main window (with its tray and timer) and
// skarrow-check drive the same object. It takes the account from an
// AccountSource and the options and filter list from FilterSettings, at the
// moment it needs them, and shows everything through a CheckView.

#include <memory>
#include <vector>

#include "check/AccountSource.h"
#include "check/CheckSession.h"
#include "check/CheckView.h"
#include "check/FilterSettings.h"
#include "check/MessageActions.h"
#include "check/MessageTable.h"
#include "pop3/Connection.h"
#include "pop3/Pop3Client.h"

namespace skarrow {

class MailboxConversation {
public:
    /// view, accounts and filter must outlive the conversation; connection is
    /// the client's byte stream.
    MailboxConversation(std::unique_ptr<Connection> connection, CheckView& view,
                        AccountSource& accounts, FilterSettings& filter);
    ~MailboxConversation();
    MailboxConversation(const MailboxConversation&) = delete;
    MailboxConversation& operator=(const MailboxConversation&) = delete;

    /// One check of the chosen account (see CheckSession::Check). Never throws.
    CheckOutcome Check(CheckTrigger trigger = CheckTrigger::kManual) {
        return session_.Check(trigger);
    }
    /// The logon delays of the servers, kept from now on (see
    /// CheckSession::SetLogonDelays); null forgets them.
    void SetLogonDelays(std::unique_ptr<LogonDelays> delays) {
        delays_ = std::move(delays);
        session_.SetLogonDelays(delays_.get());
    }
    /// Deletes the ticked rows on the open session (see
    /// MessageActions::DeleteTicked); the message numbers deleted. Never throws.
    std::vector<int> DeleteTicked() { return actions_.DeleteTicked(); }
    /// The user unticked a row: learned as good mail (see
    /// MessageActions::UntickRow). Never throws.
    bool UntickRow(int row) { return actions_.UntickRow(row); }
    /// The body preview and the header view of a row (-1: none selected).
    void ShowBodyPreview(int row) { actions_.ShowBodyPreview(row); }
    void ShowHeaders(int row) { actions_.ShowHeaders(row); }
    /// Ends the open session with QUIT, so that the server carries out the
    /// deletions; Ok and nothing sent when none is open (see Pop3Client::Quit).
    Pop3Result End() { return client_.Quit(); }

    /// True while a check or a delete runs.
    bool Busy() const { return session_.Busy(); }
    /// Asks a running check to stop at its next step.
    void RequestStop() { session_.RequestStop(); }

    /// The rows ticked now.
    int TickedCount() const;
    /// The rows of messages not seen at an earlier check of this account.
    int NewCount() const;

    /// Where the checks remember what they fetched (see
    /// CheckSession::SetSeenStore); null: nowhere.
    void SetSeenStore(SeenStore* store) { session_.SetSeenStore(store); }

    MessageTable& Table() { return table_; }
    const MessageTable& Table() const { return table_; }
    Pop3Client& Client() { return client_; }
    CheckSession& Session() { return session_; }

private:
    Pop3Client client_;
    MessageTable table_;
    std::unique_ptr<LogonDelays> delays_;
    CheckSession session_;
    MessageActions actions_;
};

}  // namespace skarrow
