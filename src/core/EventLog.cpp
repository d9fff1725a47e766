/*
 * Writes session events to the event table, filed under the active project and filtered by that
 * project's logging level. logEvent reads this target for each event unless a batch for the same
 * session runs on the thread; then the first event stores it in the thread-local record and later
 * ones reuse it. A change of active project or level therefore takes effect only once the
 * outermost batch has ended.
 */
#include "EventLog.h"

#include "Session.h"
#include "db/TableAccess.h"

#include <QDateTime>

namespace orv {

namespace {

Status store(Session &session, const EventTarget &target, const QString &text, bool important)
{
    if (!(target.level == 2 || (target.level == 1 && important)))
        return {};
    const QDateTime now = QDateTime::currentDateTime();
    db::EventRow ev;
    ev.ProjCode = target.projCode;
    ev.Date = now.date();
    ev.Time = now.time();
    ev.User = session.currentUser();
    ev.Desc = text.left(kEventTextLimit);
    auto posted = db::Table<db::EventRow>(session.db()).insert(ev);
    if (!posted)
        return fail(posted.error());
    return {};
}

Result<EventTarget> readTarget(Session &session)
{
    auto active = session.activeRow();
    if (!active)
        return fail(active.error());
    EventTarget target; // a user without an active project: every event, filed under no project
    if (*active) {
        target.projCode = (*active)->Code;
        auto project = db::Table<db::ProjectRow>(session.db()).first(db::Where().eq(QStringLiteral("Code"), target.projCode));
        if (!project)
            return fail(project.error());
        // A project code without a row gives level 0, so nothing is written for it.
        target.level = *project ? (*project)->EventLogging : 0;
    }
    return target;
}

// The running batch on this thread: its session, its depth and the target read for it.
struct RunningBatch
{
    Session *session = nullptr;
    int depth = 0;
    std::optional<EventTarget> target;
};
thread_local RunningBatch running;

} // namespace

EventBatch::EventBatch(Session &session)
    : m_session(&session)
{
    if (running.depth > 0 && running.session != &session) {
        m_session = nullptr; // another session's batch runs on this thread: this one reads per event
        return;
    }
    running.session = &session;
    ++running.depth;
}

EventBatch::~EventBatch()
{
    // Only the outermost batch clears the record. A batch with a null session never raised the
    // depth, so it must not lower it.
    if (m_session && --running.depth == 0)
        running = RunningBatch {};
}

Status logEvent(Session &session, const QString &text, bool important)
{
    if (!session.tablesOpen())
        return {};
    std::optional<EventTarget> *kept = running.session == &session ? &running.target : nullptr;
    if (!kept || !*kept) {
        // A failed read is not kept, so the batch's next event tries again.
        auto read = readTarget(session);
        if (!read)
            return fail(read.error());
        if (!kept)
            return store(session, *read, text, important);
        *kept = *read;
    }
    return store(session, **kept, text, important);
}

} // namespace orv
