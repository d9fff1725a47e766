/*
 * Looks settings up in an INI file under the user's configuration directory and gives a built-in
 * fallback for a missing key. For the data location, the lock timeout and disk syncing an
 * environment variable is tried before the file. Registering a location narrows the file's
 * permissions first and strips the password from what it stores.
 */
#include "EngineConfig.h"

#include "Database.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace orv::db {

namespace {

QString value(const QString &key, const QString &fallback)
{
    const QSettings s(EngineConfig::filePath(), QSettings::IniFormat);
    return s.value(key, fallback).toString();
}

} // namespace

QString EngineConfig::filePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("orvane/engine.ini"));
}

QString EngineConfig::aliasLocation()
{
    const QString env = qEnvironmentVariable("ORVANE_DATABASE");
    if (!env.isEmpty())
        return env;
    return value(QStringLiteral("Aliases/") + aliasName(), QString());
}

bool EngineConfig::registerAlias(const QString &location)
{
    // Permissions are narrowed before anything is written, and if that fails the location is not
    // stored.
    if (!makePrivate(filePath()))
        return false;
    QSettings s(filePath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Aliases/") + aliasName(), locationWithoutPassword(location));
    // QSettings delays its writes, so without this sync the status below could not report a failed
    // one.
    s.sync();
    return s.status() == QSettings::NoError;
}

bool EngineConfig::makePrivate(const QString &settingsFile)
{
    const QString dir = QFileInfo(settingsFile).absolutePath();
    // Must be asked before mkpath, after which the directory exists either way; one that was
    // already there keeps its permissions.
    const bool made = !QFileInfo::exists(dir);
    if (!QDir().mkpath(dir))
        return false;
    if (made)
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The settings are rewritten through a file beside them that takes over these permissions.
    QFile f(settingsFile);
    if (!f.exists()) {
        // Append prevents truncation should another process create the file after the exists
        // check.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
            return false;
        f.close();
    }
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

int EngineConfig::lockTimeoutSeconds()
{
    bool ok = false;
    int v = qEnvironmentVariableIntValue("ORVANE_LOCK_TIMEOUT", &ok);
    // Only an unset or non-numeric variable falls through to the file: "abc" lets a StaleSeconds
    // of 45 count, while "0" parses, skips the file and ends as 30.
    if (!ok)
        v = value(QStringLiteral("Locks/StaleSeconds"), QStringLiteral("30")).toInt(&ok);
    return ok && v > 0 ? v : 30;
}

bool EngineConfig::syncToDisk()
{
    static const bool enabled = [] {
        const QString env = qEnvironmentVariable("ORVANE_SYNC_TO_DISK");
        const QString v = env.isEmpty() ? value(QStringLiteral("Files/SyncToDisk"), QStringLiteral("true")) : env;
        // Any other text, such as "yes" or "on", turns syncing off.
        return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }();
    return enabled;
}

QString EngineConfig::supportPassword()
{
    return value(QStringLiteral("Setup/SupportPassword"), QStringLiteral("kopa2support"));
}

QString EngineConfig::supportEmail()
{
    return value(QStringLiteral("Setup/SupportEmail"), QStringLiteral("support@tolvar.example"));
}

} // namespace orv::db
