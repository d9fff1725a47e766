#pragma once

#include "Interaction.h"
#include "Result.h"
#include "db/Database.h"
#include "db/Rows.h"

#include <QSettings>

namespace orv::app {

// The automatic logon's entry in the user's settings (group "AutoLogOn"): the initials and a
// token. The token is an HMAC over the account's stored password pair, the initials and a random
// salt, keyed on a random key of this machine's user (autoLogOnKeyPath(), mode 0600) that never
// goes to the shared database: the password cannot be read back from the token, nobody without the
// key can make one, and a password change or a new key voids it.
struct AutoLogOnEntry
{
    QString inits;
    QString token;
};

AutoLogOnEntry readAutoLogOn(const QSettings &settings);
// Turns the automatic logon on for the account after checking the typed password against it;
// a plain-text password left by an older version is removed.
Status enableAutoLogOn(QSettings &settings, const db::UserRow &user, const QString &typedPassword);
void disableAutoLogOn(QSettings &settings);

// The key file beside the user's settings; made on first use.
QString autoLogOnKeyPath();
// A token for the account; makes the key when there is none yet.
Result<QString> makeAutoLogOnToken(const db::UserRow &user);
// False also when the key is missing, not a private regular file of this user, or damaged.
bool autoLogOnTokenMatches(const QString &token, const db::UserRow &user);

// The automatic logon's checks, in order: initials set and known (never the support account),
// token valid (silently), account enabled (box), not flagged as logged on or confirmed (box).
// Returns the account when the automatic logon applies; the caller then marks it logged on.
Result<std::optional<db::UserRow>> tryAutoLogOn(db::Database &db, const AutoLogOnEntry &entry, Interaction &ui);

} // namespace orv::app
