#pragma once

#include "EventSink.h"
#include "Interaction.h"
#include "db/Database.h"
#include "db/Edit.h"
#include "db/Rows.h"

#include <memory>

namespace orv {

// One logged-on copy: its connection, its registered session (for row locks) and CurrentUser.
class Session
{
public:
    // Opens the shared data location (the alias when location is empty).
    static Result<std::unique_ptr<Session>> open(const QString &location = {});
    ~Session();

    db::Database &db() { return *m_db; }
    const QString &currentUser() const { return m_user; }

    // Makes inits the current user, once checked (admin::logOn, or the desktop's dialog).
    Status begin(const QString &inits)
    {
        m_user = inits;
        return {};
    }
    // The session that holds this copy's row locks, registered when the first lock is taken: a
    // copy that only reads writes nothing to the shared location.
    Result<db::SessionRegistry *> registry();

    // The event writer writes only while the session's tables are open.
    void setTablesOpen(bool open) { m_tablesOpen = open; }
    bool tablesOpen() const { return m_tablesOpen; }
    Status logEvent(const QString &text, bool important);
    EventSink eventSink();

    // The current user's ACTIVE row and its project, when set.
    Result<std::optional<db::ActiveRow>> activeRow();
    Result<std::optional<db::ProjectRow>> activeProject();

    template<class Row>
    Result<db::Edit<Row>> lockAndEdit(const Row &current, Interaction &ui)
    {
        auto session = registry();
        if (!session)
            return fail(session.error());
        return db::Edit<Row>::take(**session, current, ui);
    }

private:
    explicit Session(std::unique_ptr<db::Database> db)
        : m_db(std::move(db))
    { }
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<db::SessionRegistry> m_registry;
    QString m_user;
    bool m_tablesOpen = false;
};

} // namespace orv
