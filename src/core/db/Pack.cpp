/*
 * Rebuilds the database tables while every account is disabled, then gives the accounts their
 * earlier states back. Those states sit in a side table, whose rows double as the mark of an
 * unfinished pack. They are written in the same transaction that disables the accounts and deleted
 * in the one that restores them, so a pack killed in between can be finished later by
 * finishInterruptedPack. Before any of this, packDatabase checks that the administrator is asking
 * and that nobody else is logged on.
 */
#include "Pack.h"

#include "BuildTables.h"
#include "RowLocks.h"
#include "Rows.h"
#include "TableAccess.h"

#include <QThread>

namespace orv::db {

namespace {

const QString kPackTable = QStringLiteral("ORVANE_PACK");

// The accounts' Enabled states from before a pack, one row per account; rows only while a pack
// is under way (or was cut short).
Status ensurePackTable(Database &db)
{
    // The "C" collation makes the server compare keys byte by byte, as SQLite does by default.
    const QString text = db.backend() == Backend::Sqlite ? QStringLiteral("TEXT") : QStringLiteral("TEXT COLLATE \"C\"");
    return db
        .exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"UserInits\" %2 PRIMARY KEY, \"Enabled\" INTEGER NOT NULL)")
                  .arg(Database::quote(kPackTable), text))
        .map([](const QSqlQuery &) {});
}

// Remembers each account's Enabled state and disables every account, in one transaction. A
// memory left by a pack that was cut short is kept: it holds the states from before that one.
Status rememberAndDisable(Database &db)
{
    Table<UserRow> users(db);
    Transaction tx(db);
    // An early return from here on rolls back through the Transaction's destructor, so accounts
    // are not left disabled without their states remembered.
    ORV_TRY(tx.started());
    auto pending = db.exec(QStringLiteral("SELECT count(*) FROM %1").arg(Database::quote(kPackTable)));
    if (!pending)
        return fail(pending.error());
    // If AB was enabled when a pack was killed, the side table holds 1 but the user row now says
    // disabled. Recording again would store 0, and the restore would then leave AB disabled for
    // good.
    const bool fresh = pending->next() && pending->value(0).toInt() == 0;
    // Ends the read before the same connection starts writing.
    pending->finish();
    if (fresh) {
        auto all = users.rows();
        if (!all)
            return fail(all.error());
        for (const UserRow &u : *all)
            ORV_TRY(db.exec(QStringLiteral("INSERT INTO %1 (\"UserInits\", \"Enabled\") VALUES (?, ?)").arg(Database::quote(kPackTable)),
                            {u.UserInits, u.Enabled ? 1 : 0}));
    }
    ORV_TRY(users.updateWhere({}, {{QStringLiteral("Enabled"), false}}));
    return tx.commit();
}

// A seam for tests of a pack that is killed part way: waits between the two updates.
void pauseBetweenUpdates()
{
    const int seconds = qEnvironmentVariableIntValue("ORVANE_TEST_PACK_PAUSE");
    if (seconds > 0)
        QThread::sleep(static_cast<unsigned long>(seconds));
}

} // namespace

QString packRefusedText(const QString &inits)
{
    return QStringLiteral("All users must log off before\nproceeding with re-index.\n\nUser '%1' is still logged on.").arg(inits);
}

QString packAdministratorOnlyText()
{
    return QStringLiteral("Only the administrator can\npack the database.");
}

Result<QStringList> otherSessionUsers(Database &db, const QString &ownSession)
{
    return SessionRegistry::liveSessionUsers(db, ownSession);
}

Result<QList<QPair<QString, bool>>> interruptedPackStates(Database &db)
{
    QList<QPair<QString, bool>> states;
    auto exists = db.tableExists(kPackTable);
    if (!exists)
        return fail(exists.error());
    // A database that was never packed gives an empty list, just like one whose last pack
    // finished.
    if (!*exists)
        return states;
    auto remembered
        = db.exec(QStringLiteral("SELECT \"UserInits\", \"Enabled\" FROM %1 ORDER BY \"UserInits\"").arg(Database::quote(kPackTable)));
    if (!remembered)
        return fail(remembered.error());
    while (remembered->next())
        states.append({remembered->value(0).toString(), remembered->value(1).toInt() != 0});
    return states;
}

// Returns true only when states were put back, and false when there was nothing to restore.
Result<bool> finishInterruptedPack(Database &db)
{
    auto exists = db.tableExists(kPackTable);
    if (!exists || !*exists)
        return exists;
    Transaction tx(db);
    ORV_TRY(tx.started());
    // Read inside the transaction, so that reading, restoring and clearing the states form one
    // unit.
    auto states = interruptedPackStates(db);
    if (!states)
        return fail(states.error());
    if (states->isEmpty())
        return false;
    Table<UserRow> users(db);
    for (const auto &[inits, enabled] : *states)
        ORV_TRY(users.updateWhere(Where().eq(QStringLiteral("UserInits"), inits), {{QStringLiteral("Enabled"), enabled}}));
    // Rows left behind would count as an unfinished pack, and the next pack would keep these old
    // states instead of recording current ones. The table itself stays.
    ORV_TRY(db.exec(QStringLiteral("DELETE FROM %1").arg(Database::quote(kPackTable))));
    ORV_TRY(tx.commit());
    return true;
}

// An empty string in the result means that nobody else was found.
Result<QString> otherLoggedOnUser(Database &db, const QString &currentUser, const QString &ownSession)
{
    auto all = Table<UserRow>(db).rows();
    if (!all)
        return fail(all.error());
    for (const auto &u : *all)
        if (u.LoggedOn && u.UserInits != currentUser)
            return u.UserInits;
    // A command-line copy does not set LoggedOn; its session shows it.
    auto running = otherSessionUsers(db, ownSession);
    if (!running)
        return fail(running.error());
    // On an empty list value(0) gives an empty string rather than failing.
    return running->value(0);
}

// Three outcomes: an error when the check itself failed, a text when the pack is refused, and an
// empty string when it may go ahead.
Result<QString> packRefusal(Database &db, const QString &currentUser, const QString &ownSession)
{
    if (currentUser != administratorInits())
        return packAdministratorOnlyText();
    auto other = otherLoggedOnUser(db, currentUser, ownSession);
    if (!other)
        return fail(other.error());
    return other->isEmpty() ? QString() : packRefusedText(*other);
}

Status packDatabase(Database &db, const QString &currentUser, const QString &ownSession, Interaction &ui)
{
    auto refusal = packRefusal(db, currentUser, ownSession);
    if (!refusal)
        return fail(refusal.error());
    if (!refusal->isEmpty()) {
        ui.error(*refusal);
        return fail(*refusal);
    }

    // Nobody may log on while the tables are rebuilt.
    ORV_TRY(ensurePackTable(db));
    // This commits before the rebuild starts, so other connections already see the accounts
    // disabled while the tables change.
    ORV_TRY(rememberAndDisable(db));
    pauseBetweenUpdates();
    auto built = buildTables(db, &ui);
    ui.progress(0, 0);
    // Runs before the rebuild's result is looked at, because a failed rebuild must not leave
    // everyone disabled. If both fail, the rebuild's error is the one returned.
    auto restored = finishInterruptedPack(db);
    if (!built) {
        ui.error(QStringLiteral("Failed to pack database."));
        return fail(built.error());
    }
    if (!restored)
        return fail(restored.error());
    ui.inform(QStringLiteral("Orvane database packed\nsuccessfully."));
    return {};
}

} // namespace orv::db
