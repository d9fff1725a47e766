#pragma once

#include <QString>

namespace orv::app {

constexpr double kVersion = 2.05;
constexpr int kBuildNumber = 12;

// The main window's title once initialised; a running copy carries it.
inline QString mainTitle()
{
    return QStringLiteral("Orvane ") + QString::asprintf("%3.2f", kVersion);
}

inline QString trayTip()
{
    return QStringLiteral("Orvane ") + QString::asprintf("%3.2f", kVersion);
}

} // namespace orv::app
