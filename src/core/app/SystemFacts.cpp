/*
 * Formats the About box texts and the version line, and reads the machine's facts. The formatters
 * work from their arguments or build-time constants; thisSystemLine() asks Qt for the kernel and
 * distribution and passes the answers to systemLine().
 */
#include "SystemFacts.h"

#include "Version.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <unistd.h>

namespace orv::app {

QString aboutCaption()
{
    return QStringLiteral("Orvane ") + QString::asprintf("%3.2f", kVersion) + QStringLiteral(" - About");
}

QString memoryLine(quint64 kilobytes, const QLocale &locale)
{
    QLocale grouped = locale;
    // With the omit flag cleared, 16384000 prints as 16,384,000 in a US English locale, whatever
    // number options the caller's locale carried.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return QStringLiteral("Memory available to the system: ") + grouped.toString(kilobytes) + QStringLiteral(" KB");
}

QString systemLine(const QString &kernelName, const QString &kernelVersion, const QString &distribution)
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const auto m = numbers.match(kernelVersion);
    if (!m.hasMatch())
        return kernelName;
    // "5.15.3" ends in "Build 3"; a version of two numbers leaves the third capture empty, which
    // toInt() turns into 0.
    const QString base = QStringLiteral("%1 %2.%3 (Build %4").arg(kernelName, m.captured(1), m.captured(2)).arg(m.captured(3).toInt());
    if (distribution.isEmpty())
        return base + QLatin1Char(')');
    return base + QStringLiteral(": ") + distribution + QLatin1Char(')');
}

QString licenceNotice()
{
    return QStringLiteral(ORVANE_LICENSE_NOTICE);
}

QString versionLine()
{
    return QString::asprintf("Orvane Version: %5.2f.%3.3d", kVersion, kBuildNumber);
}

quint64 physicalMemoryKilobytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf() returns -1 for a value it cannot tell; 0 then stands for unknown.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<quint64>(pages) * static_cast<quint64>(pageSize) / 1024;
}

QString thisSystemLine()
{
    QString name = QSysInfo::kernelType();
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return systemLine(name, QSysInfo::kernelVersion(), QSysInfo::prettyProductName());
}

} // namespace orv::app
