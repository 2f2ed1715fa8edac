#include "check/MessageActions.h"

#include <algorithm>

#include "check/BodyDecoder.h"
#include "check/CheckTexts.h"
#include "check/LearnedMail.h"
#include "check/LearnedTexts.h"
#include "check/StoredText.h"

namespace skarrow {

std::vector<std::string> DisplayLines(const std::string& stored) {
    const std::vector<std::string_view> lines = SplitLines(stored);
    std::vector<std::string> shown;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // A uuencoded attachment starts here; nothing from it on is shown.
        if (lines[i].starts_with("begin 6")) break;
        shown.emplace_back(lines[i]);
    }
    return shown;
}

std::string LearnedEntry(const std::string& sender) {
    const bool address = sender.find('@') != std::string::npos && !sender.starts_with('*') &&
                         sender.find('<') != std::string::npos;
    if (!address) return sender;
    const auto lt = sender.find('<');
    const auto gt = sender.find('>');
    if (gt == std::string::npos || gt < lt) return std::string();
    return sender.substr(lt + 1, gt - lt - 1);
}

MessageActions::MessageActions(Pop3Client& client, MessageTable& table, CheckView& view,
                               FilterSettings& filter, CheckSession& session)
    : client_(client), table_(table), view_(view), filter_(filter), session_(session) {
}

std::vector<int> MessageActions::DeleteTicked() {
    // Deleting on the session a running check is reading from would interleave
    // two conversations on one connection.
    if (session_.Busy()) return {};
    session_.SetDeleting(true);
    std::vector<int> deleted;
    try {
        deleted = DeleteTickedRows();
    } catch (...) {
    }
    session_.SetDeleting(false);
    return deleted;
}

std::vector<int> MessageActions::DeleteTickedRows() {
    std::vector<int> deleted;
    bool anyTicked = false;
    for (int r = 0; r < table_.RowCount() && !anyTicked; ++r) anyTicked = table_.Row(r).checked;
    if (!anyTicked) return deleted;
    if (!filter_.Options().noConfirmation && !view_.Confirm(std::string(texts::kDeleteSelected)))
        return deleted;

    const CheckOptions options = filter_.Options();
    // The senders of the rows the user keeps: whoever also sent one of them
    // is a correspondent, and learning the address would tick their mail.
    std::vector<std::string> keptSenders;
    if (options.learn)
        for (int r = 0; r < table_.RowCount(); ++r)
            if (!table_.Row(r).checked) keptSenders.push_back(table_.Sender(r));
    std::vector<SkippedSender> skipped;
    std::vector<bool> deletedRows(static_cast<std::size_t>(table_.RowCount()), false);

    // A refused DELE ends the session and empties the table; so does a close
    // run from the window's message processing. Either way the rows that are
    // left belong to nothing, and the command ends.
    const std::uint64_t generation = table_.Generation();
    bool complete = true;
    for (int r = 0; r < table_.RowCount(); ++r) {
        if (table_.Generation() != generation) {
            complete = false;
            break;
        }
        if (!table_.Row(r).checked) continue;
        if (filter_.Options().learn && !table_.Sender(r).empty()) {
            const std::string& sender = table_.Sender(r);
            const SenderSkip why = CheckSender(sender, table_.Slot(r + 1), keptSenders);
            if (why != SenderSkip::kNone) {
                std::string address = SenderAddress(sender);
                const bool known = std::any_of(skipped.begin(), skipped.end(),
                                               [&](const SkippedSender& s) { return s.address == address; });
                if (!known) skipped.push_back({std::move(address), why});
            } else if (!filter_.LearnSender(LearnedEntry(sender))) {
                complete = false;
                break;
            }
            if (table_.Generation() != generation) {
                complete = false;
                break;
            }
        }
        const Pop3Result dele = client_.Dele(static_cast<std::uint16_t>(r + 1));
        // A session the server has ended (idle too long) empties the list;
        // say why, or the rows would just vanish.
        if (dele.ConnectionLost()) view_.SetStatusText(dele.text);
        if (table_.Generation() != generation || !dele) {
            complete = false;
            break;
        }
        table_.SetPicture(r, kPictureDeleted);
        deleted.push_back(r + 1);
        deletedRows[static_cast<std::size_t>(r)] = true;
    }
    // Only a delete that went through teaches: a list cut short would teach
    // the rows not reached as good mail.
    if (complete && !deleted.empty()) LearnDeletion(deletedRows, skipped);
    return deleted;
}

void MessageActions::LearnDeletion(const std::vector<bool>& deletedRows,
                                   const std::vector<SkippedSender>& skipped) {
    const CheckOptions options = filter_.Options();
    std::string status;
    LearnedMail* learned = filter_.Learned();
    if (options.learn && options.learnedFilter && learned) {
        std::vector<std::string_view> texts;
        int spam = 0;
        int good = 0;
        for (int r = 0; r < table_.RowCount(); ++r) {
            texts.emplace_back(table_.Slot(r + 1));
            if (texts.back().empty()) continue;
            (deletedRows[static_cast<std::size_t>(r)] ? spam : good) += 1;
        }
        const Result<LearnOutcome> outcome = learned->LearnDeletion(texts, deletedRows);
        status = outcome ? LearnedText(spam, good, outcome.value())
                         : std::string(texts::kLearningFailed) + outcome.status().message();
    }
    const std::string notLearned = SkippedSendersText(skipped);
    if (!notLearned.empty()) status += (status.empty() ? "" : " ") + notLearned;
    if (!status.empty()) view_.SetStatusText(status);
}

bool MessageActions::UntickRow(int row) {
    if (session_.Busy()) return false;
    try {
        if (row < 0 || row >= table_.RowCount()) return false;
        table_.SetChecked(row, false);
        LearnedMail* learned = filter_.Learned();
        const std::string& text = table_.Slot(row + 1);
        if (!filter_.Options().learnedFilter || !learned || text.empty()) return false;
        const Result<LearnOutcome> outcome = learned->Learn(text, MailKind::kGood);
        if (!outcome) {
            view_.SetStatusText(std::string(texts::kLearningFailed) + outcome.status().message());
            return false;
        }
        view_.SetStatusText(LearnedText(0, 1, outcome.value()));
        return true;
    } catch (...) {
    }
    return false;
}

void MessageActions::ShowHeaders(int selectedRow) {
    try {
        view_.ClearPreview();
        if (selectedRow < 0 || selectedRow >= table_.RowCount()) return;
        view_.AddPreviewLines(DisplayLines(table_.Slot(selectedRow + 1)));
    } catch (...) {
    }
}

void MessageActions::ShowBodyPreview(int selectedRow) {
    try {
        view_.ClearPreview();
        if (selectedRow < 0 || selectedRow >= table_.RowCount()) return;
        std::vector<std::string> lines = DisplayLines(table_.Slot(selectedRow + 1));
        if (filter_.Options().decodeHeaders) lines = DecodeBodyLines(lines);
        const auto blank = std::find(lines.begin(), lines.end(), std::string());
        if (blank == lines.end()) return;
        std::vector<std::string> body;
        for (auto it = blank; it != lines.end(); ++it)
            if (!it->empty()) body.push_back(std::move(*it));
        view_.AddPreviewLines(body);
    } catch (...) {
    }
}

}  // namespace skarrow
