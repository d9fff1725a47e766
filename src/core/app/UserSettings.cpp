/*
 * Locates and opens the INI file of user preferences; the two logon functions work on whatever
 * QSettings object the caller has opened.
 */
#include "UserSettings.h"

#include "db/EngineConfig.h"

#include <QDir>
#include <QFileInfo>

namespace orv::app {

QString userSettingsPath()
{
    return QFileInfo(db::EngineConfig::filePath()).dir().filePath(QStringLiteral("settings.ini"));
}

std::unique_ptr<QSettings> openUserSettings()
{
    db::EngineConfig::makePrivate(userSettingsPath());
    return std::make_unique<QSettings>(userSettingsPath(), QSettings::IniFormat);
}

QString lastLogonUser(const QSettings &settings)
{
    // Without a stored name this gives an empty string.
    return settings.value(QStringLiteral("Logon/LastUser")).toString();
}

void rememberLogonUser(QSettings &settings, const QString &inits)
{
    settings.setValue(QStringLiteral("Logon/LastUser"), inits);
}

} // namespace orv::app
