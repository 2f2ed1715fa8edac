#pragma once
// The program's own texts of the main window and the start-up.

namespace skarrow::texts {

inline constexpr char kApplicationTitle[] = "Skarrow";
inline constexpr char kMainCaption[] = "Quorvane - Skarrow";

// Toolbar: caption and tip of each button, left to right.
inline constexpr char kCheckMail[] = "Check Mail";
inline constexpr char kCheckMailTip[] = "Check Mail / Connect";
inline constexpr char kDeleteMsgs[] = "Delete Msgs";
inline constexpr char kDeleteMsgsTip[] = "Delete Message";
inline constexpr char kNewAccount[] = "New Account";
inline constexpr char kNewAccountTip[] = "Add Account";
inline constexpr char kEditAccount[] = "Edit Account";
inline constexpr char kEditAccountTip[] = "Account Properties";
inline constexpr char kDeleteAccount[] = "Delete Account";
inline constexpr char kDeleteAccountTip[] = "Delete Account";
inline constexpr char kSetupFilter[] = "Setup Filter";
inline constexpr char kSetupFilterTip[] = "Setup Filter";
inline constexpr char kExit[] = "Exit";
inline constexpr char kExitTip[] = "Panic Button!";

// Accounts list columns.
inline constexpr char kAccountsColumn[] = "Accounts";
inline constexpr char kUserColumn[] = "User";
inline constexpr char kHostColumn[] = "Host";

// Message list columns.
inline constexpr char kFromColumn[] = "From";
inline constexpr char kSubjectColumn[] = "Subject";
inline constexpr char kDateColumn[] = "Date";
inline constexpr char kAttachmentColumn[] = "Attachment";
inline constexpr char kSizeColumn[] = "Size";

// Preview bar.
inline constexpr char kMessagePreview[] = "Message Preview";
inline constexpr char kShowHeaders[] = "Show Headers";

// Accessible names of the controls that show no caption of their own.
inline constexpr char kAccountsListName[] = "Accounts list";
inline constexpr char kMessageListName[] = "Message list";
inline constexpr char kProgressName[] = "Progress";
inline constexpr char kStatusName[] = "Status";

// The tray icon's menu.
inline constexpr char kTrayShow[] = "Show Skarrow";
inline constexpr char kTrayCheckMail[] = "Check Mail";
inline constexpr char kTrayExit[] = "Exit";

// The notification after a timed check that found mail; %1 messages wait,
// %2 of them were ticked as spam.
inline constexpr char kNotificationSummary[] = "Skarrow";
inline constexpr char kNotificationBody[] = "%1 message(s) waiting, %2 ticked as spam";
/// The label of the notification's default action (activating it).
inline constexpr char kNotificationShow[] = "Show Skarrow";

}  // namespace skarrow::texts
