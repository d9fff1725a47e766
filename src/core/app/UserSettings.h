#pragma once

#include <QSettings>
#include <memory>

namespace orv::app {

// The per-user preference store: an INI file beside the engine configuration
// ($XDG_CONFIG_HOME/orvane/settings.ini), with the key tree and text values of the settings.
QString userSettingsPath();
std::unique_ptr<QSettings> openUserSettings();

// The initials of the last user who logged on through the logon dialog from this account
// ("Logon/LastUser"); the dialog offers them first.
QString lastLogonUser(const QSettings &settings);
void rememberLogonUser(QSettings &settings, const QString &inits);

} // namespace orv::app
