#pragma once
// The window texts of the Setup Filter window and the Add Spamer dialog. The
// texts the filter commands themselves produce (the file errors, "Are you
// sure?", the dialog captions) live with them in filter/FilterTexts.h.

namespace skarrow::filter_texts {

inline constexpr char kSetupCaption[] = "Skarrow - Setup Filter";
inline constexpr char kAddHint[] = "Add";
inline constexpr char kEditHint[] = "Edit";
inline constexpr char kDeleteHint[] = "Delete";
inline constexpr char kReceive[] = "Receive";
inline constexpr char kLinesForPreview[] = "message lines for preview";
inline constexpr char kUseFilter[] = "Filter mail when receive";
inline constexpr char kLearn[] = "Remember spamer on delete";
inline constexpr char kNoConfirmation[] = "Do not preview messages";
inline constexpr char kDecodeHeaders[] = "Show decoded sender and subject";
inline constexpr char kMatchDecoded[] = "Match decoded text too";
inline constexpr char kSpamersList[] = "Spamers list";
inline constexpr char kFriendsList[] = "Friends list";
inline constexpr char kMasterList[] = "Filter list";
/// The accessible name of the Add Spamer dialog's entry field, which has no label.
inline constexpr char kEntryField[] = "Entry";
inline constexpr char kServerTimeout[] = "Server timeout";
inline constexpr char kTimeoutSeconds[] = "seconds";
inline constexpr char kOk[] = "OK";
inline constexpr char kCancel[] = "Cancel";

// The desktop options: timed checks and starting at login.
inline constexpr char kDesktopGroup[] = "Desktop";
inline constexpr char kCheckEvery[] = "Check every";
inline constexpr char kMinutes[] = "minutes";
inline constexpr char kCheckEveryName[] = "Check every N minutes";
inline constexpr char kCheckEveryOff[] = "0 turns timed checks off.";
inline constexpr char kStartAtLogin[] = "Start Skarrow when I log in";

// The learned filter: its options and learning from mail on disk.
inline constexpr char kLearnedFilter[] = "Also tick mail like the spam I deleted";
inline constexpr char kLearnedThreshold[] = "at spam score";
inline constexpr char kLearnedThresholdTip[] =
    "A message whose score is at least this is ticked: 0.50 ticks the most, 0.99 only "
    "mail very like the spam learned.";
inline constexpr char kLearnFromFolder[] = "Learn from a folder\u2026";
inline constexpr char kLearnFromFolderCaption[] = "Skarrow - Learn from a folder";
inline constexpr char kMailPlace[] = "Folder, mbox file or message file";
inline constexpr char kChooseFolder[] = "Folder\u2026";
inline constexpr char kChooseFile[] = "File\u2026";
inline constexpr char kLearnAsSpam[] = "This is spam";
inline constexpr char kLearnAsGood[] = "This is good mail";
inline constexpr char kLearnButton[] = "Learn";
/// The progress of an import, %1 the messages learned so far.
inline constexpr char kLearningSpam[] = "Learning spam: %1 messages";
inline constexpr char kLearningGood[] = "Learning good mail: %1 messages";
/// Before the count of an import that the user cancelled.
inline constexpr char kLearningStopped[] = "Stopped. ";

inline constexpr char kConfirmTitle[] = "Confirm";
inline constexpr char kErrorTitle[] = "Error";

/// The help text of the Add Spamer dialog, one entry per shown line.
inline constexpr const char* kHelpLines[] = {
    "Type spamer's e-mail address for block single ",
    "spamer. When you want to block whole domain, ",
    "type only domain name (e.g. mailservice.example). Also, ",
    "you can type any word to block message contains ",
    "that word. If you want to receive messages from ",
    "trusted friendly addresses, type * before address ",
    "(e.g. *friend@mailservice.example)",
};

}  // namespace skarrow::filter_texts
