#pragma once

#include "Database.h"
#include "Interaction.h"

namespace orv::db {

// Compacts and re-indexes the database; the administrator only, while nobody else is logged on
// and no other copy has a session. The accounts are disabled while the tables are rebuilt; the
// Enabled state of each is remembered in the database first and given back afterwards, also when
// the rebuild fails. ownSession is the packer's own session id (empty when it has none).
Status packDatabase(Database &db, const QString &currentUser, const QString &ownSession, Interaction &ui);

// The Enabled state of each account as remembered by a pack that ended before it could give them
// back (empty when there is none).
Result<QList<QPair<QString, bool>>> interruptedPackStates(Database &db);

// Gives every account the Enabled state remembered by a pack that ended before it could (a
// killed copy) and forgets it; true when there was such a pack.
Result<bool> finishInterruptedPack(Database &db);

// The initials of the sessions other than ownSession, in order: the copies that are running now.
Result<QStringList> otherSessionUsers(Database &db, const QString &ownSession);

// The first user other than currentUser who is logged on (LoggedOn set, or a running copy other
// than ownSession): who keeps a task on the whole database from starting. Empty when nobody is.
Result<QString> otherLoggedOnUser(Database &db, const QString &currentUser, const QString &ownSession);

// Why the user may not pack now: packAdministratorOnlyText() or packRefusedText() naming a user
// still logged on; empty when the pack may start.
Result<QString> packRefusal(Database &db, const QString &currentUser, const QString &ownSession);

QString packRefusedText(const QString &inits);
QString packAdministratorOnlyText();

} // namespace orv::db
