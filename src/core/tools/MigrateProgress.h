#pragma once

#include "Result.h"
#include "db/Database.h"

namespace orv::tools {

// What a migration keeps in its target (the table ORVANE_MIGRATION, step -> value): the source it
// copies, how far each table and store has come, and whether it finished.
class MigrateProgress
{
public:
    explicit MigrateProgress(db::Database &target)
        : m_db(target)
    { }

    // Where a data location is, the same however it was written.
    static QString identity(const db::ConnectionSpec &spec);

    // Takes the target for a migration from source: an empty target is marked (false), an
    // unfinished migration from the same source goes on (true); anything else is refused, naming
    // what the target holds. shownTarget is the target as the refusal names it.
    Result<bool> claim(db::Database &source, const QString &shownTarget);

    // A step's value; empty when it has none.
    Result<QString> value(const QString &step);
    // Sets a step's value (in the caller's transaction, if one is open).
    Status set(const QString &step, const QString &value);
    // Marks the migration finished: the target is an installation from now on.
    Status finish();

private:
    Result<QString> found(const QString &shownTarget);
    db::Database &m_db;
};

} // namespace orv::tools
