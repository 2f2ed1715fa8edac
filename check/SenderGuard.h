#pragma once
// Learning the senders of deleted mail into the block list must not poison
// it: a sender who also sent mail the user kept is a correspondent, not a
// spammer, and a mailing list that carried one spam carries the user's good
// mail too. The guard says whether a deleted message's sender may be learned.

#include <string>
#include <string_view>
#include <vector>

namespace skarrow {

enum class SenderSkip {
    kNone,         // may be learned
    kKeptSender,   // also sent mail the user kept
    kMailingList,  // the sender is the mailing list that carried the message
};

/// The address in a sender value: what stands inside "<" and ">" when there
/// are both, else the value without blanks around it; lower case.
std::string SenderAddress(std::string_view senderValue);

/// Whether the sender of a deleted message (its sender value and stored
/// text) may be learned, given the sender values of the messages kept.
/// A mailing list is known by List-Id or List-Post; its sender is the list
/// when the address is the List-Post address or spells the List-Id
/// ("name@host" for "<name.host>").
SenderSkip CheckSender(std::string_view senderValue, std::string_view storedText,
                       const std::vector<std::string>& keptSenderValues);

/// A sender left out and why.
struct SkippedSender {
    std::string address;
    SenderSkip why = SenderSkip::kNone;
};

/// The status line after learning: "Not learned: a@b.test (also sent mail
/// you kept), list@c.test (is a mailing list)"; empty when nothing was left out.
std::string SkippedSendersText(const std::vector<SkippedSender>& skipped);

}  // namespace skarrow
