#include "Broadcast.h"

#include "Session.h"
#include "db/TableAccess.h"

namespace orv::flows {

Status broadcastRefresh(Session &session)
{
    auto n = db::Table<db::UserRow>(session.db()).updateWhere(db::Where().ne(QStringLiteral("UserInits"), session.currentUser()),
                                                              {{QStringLiteral("Refresh"), true}});
    if (!n)
        return fail(n.error());
    session.logEvent(QStringLiteral("Broadcast remote refresh message."), false);
    return {};
}

} // namespace orv::flows
