#include "AppIcons.h"

#include <array>

#include "check/MessageTable.h"

// The resource lives in this static library; a reference from code keeps the
// linker from dropping it, and Q_INIT_RESOURCE must stand outside a namespace.
static void InitIconResource() {
    Q_INIT_RESOURCE(icons);
}

namespace skarrow {

namespace {

QIcon Load(const char* name) {
    static const bool loaded = (InitIconResource(), true);
    (void)loaded;
    // QIcon picks "<name>@2x.png" by itself on high-density screens.
    return QIcon(QStringLiteral(":/icons/") + QLatin1String(name) + QStringLiteral(".png"));
}

}  // namespace

const QIcon& ToolbarIcon(ToolbarPicture picture) {
    static const std::array<QIcon, 7> icons = {
        Load("check-mail"),     Load("delete-msgs"),  Load("new-account"), Load("edit-account"),
        Load("delete-account"), Load("setup-filter"), Load("exit")};
    return icons[static_cast<std::size_t>(picture)];
}

const QIcon& ListPicture(int position) {
    static const QIcon none;
    static const QIcon message = Load("message");
    static const QIcon deleted = Load("deleted");
    static const QIcon noSubject = Load("no-subject");
    static const QIcon attachment = Load("attachment");
    switch (position) {
        case kPictureNew:
            return message;
        case kPictureDeleted:
            return deleted;
        case kPictureNoSubject:
            return noSubject;
        case kPictureAttachment:
            return attachment;
        default:
            return none;
    }
}

}  // namespace skarrow
