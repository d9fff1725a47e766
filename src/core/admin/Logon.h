#pragma once

#include "Result.h"
#include "db/Database.h"
#include "db/Rows.h"

namespace orv {
class Session;
}

namespace orv::admin {

// The support account's initials; hidden from every list of users.
inline QString supportInits()
{
    return QStringLiteral("KOPA");
}

QString unknownUserText();
QString invalidPasswordText();
QString accountDisabledText();
QString alreadyLoggedOnText(const QString &inits);

// Finds an account the logon may see (never the support account).
Result<std::optional<db::UserRow>> findVisibleUser(db::Database &db, const QString &inits);

// Run once the password passed: the administrator's logon finishes a pack that was cut short
// (every account gets back the Enabled state it had before it). Returns the account as it is now.
Result<db::UserRow> finishPackAtLogon(db::Database &db, const db::UserRow &user);

// The logon checks in order: known user, password, enabled account.
Result<db::UserRow> checkLogon(db::Database &db, const QString &inits, const QString &password);
// Logs the user on to the session: the checks above, without touching LoggedOn.
Result<db::UserRow> logOn(Session &session, const QString &inits, const QString &password);

} // namespace orv::admin
