#pragma once

#include <QSettings>
#include <memory>

namespace orv::app {

// The per-user preference store: an INI file beside the engine configuration
// ($XDG_CONFIG_HOME/orvane/settings.ini), with the key tree and text values of the settings.
QString userSettingsPath();
std::unique_ptr<QSettings> openUserSettings();

} // namespace orv::app
