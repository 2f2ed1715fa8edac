#include "check/MessageActions.h"

#include <algorithm>

#include "check/BodyDecoder.h"
#include "check/CheckTexts.h"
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

    // A refused DELE ends the session and empties the table; so does a close
    // run from the window's message processing. Either way the rows that are
    // left belong to nothing, and the command ends.
    const std::uint64_t generation = table_.Generation();
    for (int r = 0; r < table_.RowCount(); ++r) {
        if (table_.Generation() != generation) break;
        if (!table_.Row(r).checked) continue;
        if (filter_.Options().learn && !table_.Sender(r).empty()) {
            if (!filter_.LearnSender(LearnedEntry(table_.Sender(r)))) break;
            if (table_.Generation() != generation) break;
        }
        const Pop3Result dele = client_.Dele(static_cast<std::uint16_t>(r + 1));
        // A session the server has ended (idle too long) empties the list;
        // say why, or the rows would just vanish.
        if (dele.ConnectionLost()) view_.SetStatusText(dele.text);
        if (table_.Generation() != generation || !dele) break;
        table_.SetPicture(r, kPictureDeleted);
        deleted.push_back(r + 1);
    }
    return deleted;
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
