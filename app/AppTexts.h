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

// The keys of the toolbar's commands, shown after the tip: "tip (keys)".
inline constexpr char kTipWithKeys[] = "%1 (%2)";
inline constexpr char kCheckMailKeys[] = "F5 or Ctrl+R";
inline constexpr char kDeleteMsgsKeys[] = "Delete";
inline constexpr char kNewAccountKeys[] = "Ctrl+N";
inline constexpr char kEditAccountKeys[] = "Enter or F2 on an account";
inline constexpr char kSetupFilterKeys[] = "Ctrl+, or the Menu key";

/// What the accounts list says while it has no row.
inline constexpr char kNoAccountYet[] = "No account yet: press New Account";

// Accounts list columns.
inline constexpr char kAccountsColumn[] = "Accounts";
inline constexpr char kUserColumn[] = "User";
inline constexpr char kHostColumn[] = "Host";
/// The column of messages not yet seen in the list; a cell's spoken text is
/// kNewCount.
inline constexpr char kNewColumn[] = "New";
/// "3 new": a count of new messages (accounts list cell, status line panel);
/// %1 is the count.
inline constexpr char kNewCount[] = "%1 new";
/// A line of the tray tip for an account with new messages: "work: 3 new".
inline constexpr char kTrayNewLine[] = "%1: %2 new";
/// What a screen reader says of a row of a new message (shown bold).
inline constexpr char kNewMessageMark[] = "New message";

// Message list columns.
inline constexpr char kFromColumn[] = "From";
inline constexpr char kSubjectColumn[] = "Subject";
inline constexpr char kDateColumn[] = "Date";
inline constexpr char kAttachmentColumn[] = "Attachment";
inline constexpr char kSizeColumn[] = "Size";
/// The learned filter's score of each row; the user may hide the column.
inline constexpr char kScoreColumn[] = "Score";

// Preview bar.
inline constexpr char kMessagePreview[] = "Message Preview";
inline constexpr char kShowHeaders[] = "Show Headers";

// Accessible names of the controls that show no caption of their own.
inline constexpr char kAccountsListName[] = "Accounts list";
inline constexpr char kMessageListName[] = "Message list";
inline constexpr char kProgressName[] = "Progress";
/// The status line's accessible description (its name is its text).
inline constexpr char kStatusName[] = "Status";
// The status bar's buttons: take back the last deletes, stop a check.
inline constexpr char kUndo[] = "Undo";
inline constexpr char kUndoTip[] = "Keep the messages marked for deletion (Ctrl+Z)";
inline constexpr char kStop[] = "Stop";
// The password box, when the keyring cannot give an account's password.
inline constexpr char kPasswordBoxTitle[] = "Password";
inline constexpr char kPasswordBoxQuestion[] =
    "The desktop keyring cannot give the password of %1. Type it to check now:";
inline constexpr char kPasswordLabel[] = "&Password:";
inline constexpr char kRemember[] = "&Remember (keep it in the keyring)";
inline constexpr char kStopTip[] = "Stop the check (Esc)";
/// The status line while a command of the user waits for the timed check of
/// another account (%1) to stop.
inline constexpr char kWaitingForTimedCheck[] = "Stopping the timed check of %1 first...";

// The box that asks whether to trust a server's certificate.
inline constexpr char kCertificateNotVerified[] =
    "The server's certificate could not be verified, so the connection is not known to be "
    "secure.";
inline constexpr char kCertificateChanged[] =
    "The server's certificate has changed since you trusted it. It may be a new certificate, or "
    "someone may be between you and the server.";
inline constexpr char kCertificateSubject[] = "Subject: ";
inline constexpr char kCertificateIssuer[] = "Issuer: ";
inline constexpr char kCertificateValidFrom[] = "Valid from: ";
inline constexpr char kCertificateValidUntil[] = "Valid until: ";
inline constexpr char kCertificateFingerprint[] = "SHA-256 fingerprint: ";
inline constexpr char kCertificateQuestion[] =
    "Trust it only if you know that this is your server's certificate.";
inline constexpr char kTrustCertificate[] = "Trust this certificate";
inline constexpr char kCancelTrust[] = "Cancel";
// The tray icon's menu.
inline constexpr char kTrayShow[] = "Show Skarrow";
inline constexpr char kTrayCheckMail[] = "Check Mail";
inline constexpr char kTrayExit[] = "Exit";

// The notification after a timed check that found new mail: the summary names
// the account (%1); the body says how many messages are new (%1) and how
// many of those were ticked as spam (%2).
inline constexpr char kNotificationSummary[] = "New mail in %1";
inline constexpr char kNotificationBody[] = "%1 new messages, %2 ticked as spam";
inline constexpr char kNotificationBodyOne[] = "1 new message, %1 ticked as spam";
/// Asked under the reason when a sign-in is no longer accepted.
inline constexpr char kSignInAgainQuestion[] = "Sign in again now?";
/// The label of the notification's default action (activating it).
inline constexpr char kNotificationShow[] = "Show Skarrow";

}  // namespace skarrow::texts
