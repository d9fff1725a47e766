#pragma once

#include <QLocale>
#include <QString>

namespace orv::app {

// The About box's three lines of system information.
QString aboutCaption();
// Physical memory in kilobytes with thousands separators.
QString memoryLine(quint64 kilobytes, const QLocale &locale = QLocale());
// "%s %d.%d (Build %d: %s)", "%s %d.%d (Build %d)" without a distribution name, "%s" alone when
// the kernel version cannot be read.
QString systemLine(const QString &kernelName, const QString &kernelVersion, const QString &distribution);
QString versionLine();
// One line naming the licence, for --version and the About box.
QString licenceNotice();

// This machine's facts.
quint64 physicalMemoryKilobytes();
QString thisSystemLine();

} // namespace orv::app
