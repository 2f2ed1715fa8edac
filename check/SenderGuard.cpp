#include "check/SenderGuard.h"

#include "check/HeaderDecoder.h"
#include "check/LearnedTexts.h"
#include "check/StoredText.h"

namespace skarrow {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The text between the first "<" and the ">" after it, else the whole.
std::string_view Bracketed(std::string_view value) {
    const std::size_t lt = value.find('<');
    if (lt == std::string_view::npos) return Trim(value);
    const std::size_t gt = value.find('>', lt);
    if (gt == std::string_view::npos) return Trim(value);
    return Trim(value.substr(lt + 1, gt - lt - 1));
}

}  // namespace

std::string SenderAddress(std::string_view senderValue) {
    return Lower(Bracketed(senderValue));
}

SenderSkip CheckSender(std::string_view senderValue, std::string_view storedText,
                       const std::vector<std::string>& keptSenderValues) {
    const std::string address = SenderAddress(senderValue);
    if (address.empty()) return SenderSkip::kNone;
    for (const std::string& kept : keptSenderValues)
        if (SenderAddress(kept) == address) return SenderSkip::kKeptSender;

    const std::vector<std::string_view> lines = SplitLines(storedText, 2000);
    std::size_t end = lines.empty() ? 0 : 1;  // the stored text's first line is empty
    while (end < lines.size() && !lines[end].empty()) ++end;
    const std::size_t begin = lines.empty() ? 0 : 1;
    if (auto post = FindHeaderField(lines, begin, end, "List-Post")) {
        std::string list = Lower(Bracketed(*post));
        if (list.rfind("mailto:", 0) == 0) list.erase(0, 7);
        list = list.substr(0, list.find('?'));
        if (list == address) return SenderSkip::kMailingList;
    }
    if (auto id = FindHeaderField(lines, begin, end, "List-Id")) {
        std::string spelled = address;
        const std::size_t at = spelled.find('@');
        if (at != std::string::npos) spelled[at] = '.';
        if (Lower(Bracketed(*id)) == spelled) return SenderSkip::kMailingList;
    }
    return SenderSkip::kNone;
}

std::string SkippedSendersText(const std::vector<SkippedSender>& skipped) {
    std::string text;
    for (const SkippedSender& s : skipped) {
        if (s.why == SenderSkip::kNone) continue;
        text += text.empty() ? texts::kNotLearned : std::string_view(", ");
        text += s.address + " (";
        text += s.why == SenderSkip::kKeptSender ? texts::kSkippedKeptSender
                                                 : texts::kSkippedListSender;
        text += ')';
    }
    return text;
}

}  // namespace skarrow
