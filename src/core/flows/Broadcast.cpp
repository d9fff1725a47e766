#include "Broadcast.h"

#include "Session.h"
#include "db/TableAccess.h"
#include "messaging/ReleaseNotices.h"

namespace orv::flows {

Status broadcastRefresh(Session &session)
{
    // One statement flags every other row, so a row another copy holds for editing neither stops
    // the broadcast half way nor misses the flag: that copy's post writes only the fields it changed.
    auto n = db::Table<db::UserRow>(session.db())
                 .updateWhere(db::Where().ne(QStringLiteral("UserInits"), session.currentUser()), {{QStringLiteral("Refresh"), true}});
    if (!n)
        return fail(n.error());
    session.logEvent(QStringLiteral("Broadcast remote refresh message."), false);
    auto told = messaging::sendReleaseNotices(session, {}, session.currentUser());
    if (!told)
        return fail(told.error());
    return {};
}

} // namespace orv::flows
