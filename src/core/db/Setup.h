#pragma once

#include "Database.h"
#include "Interaction.h"

namespace orv::db {

// Creates, writes a test line into and deletes "orvane.$$$" in dir; the error carries the
// system's text and code.
Status testWriteAccess(const QString &dir);

// The refusal of a directory that failed the write test; role names it ("alias", "master", ...).
QString directoryInvalidText(const QString &role, const QString &systemText);

// Trims blanks and drops one trailing separator, as a directory is stored; a relative directory
// is made absolute against the working directory. A database address (scheme://) stays as it is.
QString normaliseDirectory(const QString &entry);

// The alias setup: checks the location, prepares the database when it is new (tables and the
// two default accounts) and registers the alias. Returns the message to show.
Result<QString> setupAlias(const QString &entry);

// Appends the administrator and the support account.
Status createDefaultAccounts(Database &db);

} // namespace orv::db
