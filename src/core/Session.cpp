/*
 * Opens a database that already holds the shared tables and runs one user's locks, events and
 * lookups on that single connection. open() hands out a Session only after the tables are found.
 * The lookups filter by m_user, so begin() has to name the user before activeRow() or
 * activeProject() can find that user's row.
 */
#include "Session.h"

#include "db/BuildTables.h"
#include "db/EngineConfig.h"
#include "EventLog.h"

namespace orv {

Result<std::unique_ptr<Session>> Session::open(const QString &location)
{
    const QString where = location.isEmpty() ? db::EngineConfig::aliasLocation() : location;
    if (where.isEmpty())
        return fail(QStringLiteral("No database alias '%1' is set up.\nRun 'orvane-cli setup DIR' or start orvane to set it up.")
                        .arg(db::EngineConfig::aliasName()));
    auto database = db::Database::open(where);
    if (!database)
        return fail(database.error());
    auto ready = (*database)->hasSharedTables();
    if (!ready)
        return fail(ready.error());
    if (!*ready)
        return fail(QStringLiteral("The database '%1' holds no Orvane tables.\nSet it up first (orvane-cli setup).")
                        .arg((*database)->spec().displayName()));
    // Reached only when the shared tables exist, so a location that is not set up is refused
    // before this call touches it.
    ORV_TRY(db::ensureEngineTables(**database));
    return std::unique_ptr<Session>(new Session(std::move(*database)));
}

Session::~Session()
{
    // The registry was started on *m_db, so it has to go while the database is still there.
    m_registry.reset();
}

Result<db::SessionRegistry *> Session::registry()
{
    // The registry takes the user current at this first call. A failed start leaves m_registry
    // empty, so the next call tries again.
    if (!m_registry) {
        auto reg = db::SessionRegistry::start(*m_db, m_user);
        if (!reg)
            return fail(reg.error());
        m_registry = std::move(*reg);
    }
    return m_registry.get();
}

Status Session::logEvent(const QString &text, bool important)
{
    return orv::logEvent(*this, text, important);
}

EventSink Session::eventSink()
{
    // The sink holds this session's address and must not outlive it. The Status of logEvent is
    // dropped here, so a caller of the sink does not learn of a failed write.
    return [this](const QString &text, bool important) { logEvent(text, important); };
}

Result<std::optional<db::ActiveRow>> Session::activeRow()
{
    return db::Table<db::ActiveRow>(*m_db).first(db::Where().eq(QStringLiteral("UserInits"), m_user));
}

Result<std::optional<db::ProjectRow>> Session::activeProject()
{
    auto active = activeRow();
    if (!active)
        return fail(active.error());
    // A user without an ACTIVE row gets an empty value, not an error; callers test for the error
    // first, then for the project.
    if (!*active)
        return std::optional<db::ProjectRow>();
    return db::Table<db::ProjectRow>(*m_db).first(db::Where().eq(QStringLiteral("Code"), (*active)->Code));
}

} // namespace orv
