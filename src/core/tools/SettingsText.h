#pragma once

#include <QSettings>
#include <QString>
#include <climits>

// Per-user settings are stored as text: integers in decimal, true/false as "1"/"0". A missing value,
// or one that is not a number, reads as its default.
namespace orv::tools::settings_text {

inline int readInt(QSettings &s, const QString &key, int fallback, int low = INT_MIN, int high = INT_MAX)
{
    bool ok = false;
    const int v = s.value(key).toString().trimmed().toInt(&ok);
    return ok && v >= low && v <= high ? v : fallback;
}

inline bool readBool(QSettings &s, const QString &key, bool fallback)
{
    const QString v = s.value(key).toString().trimmed();
    return v == QLatin1String("1") ? true : v == QLatin1String("0") ? false : fallback;
}

inline void writeInt(QSettings &s, const QString &key, int v)
{
    s.setValue(key, QString::number(v));
}

inline void writeBool(QSettings &s, const QString &key, bool v)
{
    s.setValue(key, v ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace orv::tools::settings_text
