#pragma once

#include "Database.h"
#include "Interaction.h"

namespace orv::db {

// Creates every missing shared table (with its indexes) and compacts and re-indexes every
// existing one, in build order, keeping all rows. Progress goes 0..8 when interaction is given.
Status buildTables(Database &db, Interaction *progress = nullptr);

// The engine's own bookkeeping (sessions, row locks, schema version, stale period); created when
// missing. The stale period of a new database comes from EngineConfig::lockTimeoutSeconds().
Status ensureEngineTables(Database &db);

// What is wrong with the shared tables, one line each: a missing table, field, primary key or
// index, or a primary key that rows share. Empty when they are whole.
Result<QStringList> checkTables(Database &db);

// CREATE TABLE statement of a shared table, for this database's dialect.
QStringList createStatements(const Database &db, const QString &table);

} // namespace orv::db
