#pragma once

#include <QString>

namespace orv::db {

// The per-user engine configuration: the alias "Orvane" naming the shared data location, and
// engine settings. ORVANE_DATABASE overrides the alias; ORVANE_LOCK_TIMEOUT the stale period;
// ORVANE_SYNC_TO_DISK the file sync setting.
class EngineConfig
{
public:
    static QString filePath();
    static QString aliasName() { return QStringLiteral("Orvane"); }
    // The location behind the alias (or the override); empty when none is registered.
    static QString aliasLocation();
    static bool hasAlias() { return !aliasLocation().isEmpty(); }
    // Stores the location without a database password.
    static bool registerAlias(const QString &location);
    // Makes a settings file readable by its owner only (created empty when missing), and its
    // directory too when it is made here.
    static bool makePrivate(const QString &settingsFile);

    // The stale period of row locks written into a database that has none yet; the database's
    // own value decides afterwards (SessionRegistry::staleSeconds).
    static int lockTimeoutSeconds();
    // Whether written files are forced to disk (power-loss durability at the cost of disk-speed
    // transfers); on unless the setting says otherwise. Read once per process.
    static bool syncToDisk();
    // Password and e-mail address of the support account made with a new database.
    static QString supportPassword();
    static QString supportEmail();
};

} // namespace orv::db
