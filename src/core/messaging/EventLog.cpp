/*
 * Stores one event for the logged-on user, after the active project's logging level has decided
 * whether it is wanted.
 */
#include "EventLog.h"

#include "Session.h"
#include "db/TableAccess.h"

#include <QDateTime>

namespace orv::messaging {

Status logEvent(Session &session, const QString &text, bool important)
{
    if (!session.tablesOpen())
        return {};
    auto active = session.activeRow();
    if (!active)
        return fail(active.error());
    db::EventRow ev;
    int level = 2; // a user without an active project: every event, filed under project 0
    if (*active) {
        ev.ProjCode = (*active)->Code;
        auto project = db::Table<db::ProjectRow>(session.db()).first(db::Where().eq(QStringLiteral("Code"), ev.ProjCode));
        if (!project)
            return fail(project.error());
        // An active project whose row is gone counts as level 0, so nothing is logged.
        level = *project ? (*project)->EventLogging : 0;
    }
    // At level 1 an unimportant event ends here, as a success.
    if (!(level == 2 || (level == 1 && important)))
        return {};
    const QDateTime now = QDateTime::currentDateTime();
    ev.Date = now.date();
    ev.Time = now.time();
    ev.User = session.currentUser();
    // Longer texts are cut to their first 255 characters.
    ev.Desc = text.left(kEventTextLimit);
    auto posted = db::Table<db::EventRow>(session.db()).insert(ev);
    if (!posted)
        return fail(posted.error());
    return {};
}

} // namespace orv::messaging
