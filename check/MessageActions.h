#pragma once
// What the user does with the listed messages: delete the ticked ones on the
// open session (learning their senders), and look at one in the preview pane
// as its body preview or with its whole header.

#include <string>
#include <vector>

#include "check/CheckSession.h"
#include "check/CheckView.h"
#include "check/MessageTable.h"
#include "check/FilterSettings.h"
#include "check/SenderGuard.h"
#include "pop3/Pop3Client.h"

namespace skarrow {

/// The display lines of a stored text: its lines without the first one,
/// ending before the first line that begins with "begin 6". Never fails.
std::vector<std::string> DisplayLines(const std::string& stored);

/// The filter entry learned from a sender value: the address between the
/// first "<" and the first ">" when the value holds "@" and "<" and does not
/// begin with "*" (empty when no ">" follows the "<"); else the value itself.
std::string LearnedEntry(const std::string& sender);

class MessageActions {
public:
    MessageActions(Pop3Client& client, MessageTable& table, CheckView& view,
                   FilterSettings& filter, CheckSession& session);

    /// Sends DELE for every ticked row in row order (after the confirmation
    /// unless NoConfirmation), learning senders when Learn is on, and marks
    /// each deleted row with picture 2. Returns the message numbers whose DELE
    /// was sent and accepted. Never throws: any failure ends the command
    /// silently there. Does nothing while a check runs.
    ///
    /// With Learn on, a sender is learned only when CheckSender lets it (no
    /// address that also sent a row left unticked, no mailing list), and with
    /// the learned filter on as well, once every ticked row is deleted the
    /// deleted messages are learned as spam and the other rows as good mail.
    /// The status line then says what was learned and which senders were not.
    std::vector<int> DeleteTicked();
    /// The user unticked row `row`: its tick goes (when it still has one), and
    /// with the learned filter on its message is learned as good mail, moved
    /// when it was learned as spam before; the status line says so. False
    /// when nothing was learned. Never throws; does nothing while a check or
    /// a delete runs.
    bool UntickRow(int row);
    /// Body preview of row `selectedRow` (-1: none selected), its text parts
    /// decoded when DecodeHeaders is on. Never throws.
    void ShowBodyPreview(int selectedRow);
    /// Header view of row `selectedRow` (-1: none selected). Never throws.
    void ShowHeaders(int selectedRow);

private:
    std::vector<int> DeleteTickedRows();
    /// After the deletes: the learned filter learns the rows, and the status
    /// line tells what was learned and which senders were left out.
    void LearnDeletion(const std::vector<bool>& deletedRows,
                       const std::vector<SkippedSender>& skipped);

    Pop3Client& client_;
    MessageTable& table_;
    CheckView& view_;
    FilterSettings& filter_;
    CheckSession& session_;
};

}  // namespace skarrow
