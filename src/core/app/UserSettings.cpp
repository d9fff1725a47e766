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

} // namespace orv::app
