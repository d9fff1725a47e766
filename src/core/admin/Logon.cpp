/*
 * Decides whether initials and a password may start a session. logOn runs checkLogon, which looks
 * the account up, compares the password, lets the administrator finish an interrupted pack and
 * then tests Enabled; the session begins with the initials of the row found. Refusals and engine
 * failures come back alike, as an error with its text.
 */
#include "Logon.h"

#include "Session.h"
#include "db/PasswordDigest.h"
#include "db/Pack.h"
#include "db/TableAccess.h"

namespace orv::admin {

QString unknownUserText()
{
    return QStringLiteral("Unknown user - access denied.");
}

QString invalidPasswordText()
{
    return QStringLiteral("Invalid password - access denied.");
}

QString accountDisabledText()
{
    return QStringLiteral("User account is currently disabled.\n\nThis normally means there is a software\nupdate in process, "
                          "or administration is\nbeing done.\n\nPlease try again later.");
}

QString alreadyLoggedOnText(const QString &inits)
{
    return QStringLiteral("User '%1' is already flagged\nas logged onto the system.\n\nAre you sure you want to continue?").arg(inits);
}

// Initials are matched trimmed and in upper case, so " ab " finds "AB". The support account gives
// an empty result, just as unknown initials do.
Result<std::optional<db::UserRow>> findVisibleUser(db::Database &db, const QString &inits)
{
    return db::Table<db::UserRow>(db).first(
        db::Where().ne(QStringLiteral("UserInits"), supportInits()).eq(QStringLiteral("UserInits"), inits.trimmed().toUpper()));
}

Result<db::UserRow> finishPackAtLogon(db::Database &db, const db::UserRow &user)
{
    if (user.UserInits != db::administratorInits())
        return user;
    auto finished = db::finishInterruptedPack(db);
    if (!finished)
        return fail(finished.error());
    if (!*finished)
        return user;
    // Finishing the pack can change Enabled, so the row is read again; if it has gone, the row
    // passed in is returned.
    auto now = findVisibleUser(db, user.UserInits);
    if (!now)
        return fail(now.error());
    return *now ? **now : user;
}

Result<db::UserRow> checkLogon(db::Database &db, const QString &inits, const QString &password)
{
    auto user = findVisibleUser(db, inits);
    if (!user)
        return fail(user.error());
    if (!*user)
        return fail(unknownUserText());
    if (!db::checkPassword(password, (*user)->Password1, (*user)->Password2))
        return fail(invalidPasswordText());
    // Has to come before the Enabled test, which must see the state after the pack.
    auto current = finishPackAtLogon(db, **user);
    if (!current)
        return current;
    if (!current->Enabled)
        return fail(accountDisabledText());
    return current;
}

Result<db::UserRow> logOn(Session &session, const QString &inits, const QString &password)
{
    auto user = checkLogon(session.db(), inits, password);
    if (!user)
        return fail(user.error());
    ORV_TRY(session.begin(user->UserInits));
    return user;
}

} // namespace orv::admin
