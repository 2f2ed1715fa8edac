/*
 * Decides whether the sender of a deleted message may be learned into the block list, and builds
 * the status line naming those left out. Sender values are reduced to a lower-case address and
 * compared with every kept sender. The stored text's header block is then searched for a List-Post
 * or List-Id that names that same address.
 */
#include "check/SenderGuard.h"

#include "check/AsciiText.h"
#include "check/HeaderDecoder.h"
#include "check/LearnedTexts.h"
#include "check/StoredText.h"

namespace skarrow {

namespace {

// The text between the first "<" and the ">" after it, else the whole.
std::string_view Bracketed(std::string_view value) {
    const std::size_t lt = value.find('<');
    if (lt == std::string_view::npos) return TrimBlanks(value);
    const std::size_t gt = value.find('>', lt);
    if (gt == std::string_view::npos) return TrimBlanks(value);
    return TrimBlanks(value.substr(lt + 1, gt - lt - 1));
}

}  // namespace

std::string SenderAddress(std::string_view senderValue) {
    return AsciiLowered(Bracketed(senderValue));
}

SenderSkip CheckSender(std::string_view senderValue, std::string_view storedText,
                       const std::vector<std::string>& keptSenderValues) {
    const std::string address = SenderAddress(senderValue);
    // With no address there is nothing to compare against kept senders or list headers.
    if (address.empty()) return SenderSkip::kNone;
    for (const std::string& kept : keptSenderValues)
        if (SenderAddress(kept) == address) return SenderSkip::kKeptSender;

    const std::vector<std::string_view> lines = SplitLines(storedText, 2000);
    std::size_t end = lines.empty() ? 0 : 1;  // the stored text's first line is empty
    while (end < lines.size() && !lines[end].empty()) ++end;
    const std::size_t begin = lines.empty() ? 0 : 1;
    if (auto post = FindHeaderField(lines, begin, end, "List-Post")) {
        std::string list = AsciiLowered(Bracketed(*post));
        if (list.rfind("mailto:", 0) == 0) list.erase(0, 7);
        list = list.substr(0, list.find('?'));
        if (list == address) return SenderSkip::kMailingList;
    }
    if (auto id = FindHeaderField(lines, begin, end, "List-Id")) {
        std::string spelled = address;
        const std::size_t at = spelled.find('@');
        if (at != std::string::npos) spelled[at] = '.';
        if (AsciiLowered(Bracketed(*id)) == spelled) return SenderSkip::kMailingList;
    }
    return SenderSkip::kNone;
}

std::string SkippedSendersText(const std::vector<SkippedSender>& skipped) {
    std::string text;
    for (const SkippedSender& s : skipped) {
        if (s.why == SenderSkip::kNone) continue;
        // Entries of kind kNone are skipped, so a list holding only those gives empty text.
        text += text.empty() ? texts::kNotLearned : std::string_view(", ");
        text += s.address + " (";
        text += s.why == SenderSkip::kKeptSender ? texts::kSkippedKeptSender
                                                 : texts::kSkippedListSender;
        text += ')';
    }
    return text;
}

}  // namespace skarrow
