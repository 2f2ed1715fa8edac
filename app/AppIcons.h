#pragma once
// The program's own pictures, kept in the resource file app/icons/icons.qrc.

#include <QIcon>

namespace skarrow {

enum class ToolbarPicture {
    kCheckMail,
    kDeleteMsgs,
    kNewAccount,
    kEditAccount,
    kDeleteAccount,
    kSetupFilter,
    kExit
};

/// The picture of a toolbar button; never a null icon.
const QIcon& ToolbarIcon(ToolbarPicture picture);

/// The picture at position of the window's picture list (0 message or account,
/// 2 deleted, 3 no subject, 5 attachment); a null icon for any other position,
/// kNoPicture included.
const QIcon& ListPicture(int position);

}  // namespace skarrow
