// Uploads a file into its stored form and downloads it back, as a check-in and a get do, and
// prints the seconds of both together and the peak memory of the process in KiB.

#include "BenchSupport.h"
#include "Interaction.h"
#include "archive/Transfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (!orv::bench::argumentsFit(argc, {3}, "orvane-bench-transfer FILE WORKDIR"))
        return 2;
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QDir work(QString::fromLocal8Bit(argv[2]));
    const QString stored = work.filePath(QStringLiteral("stored.bin"));
    const QString back = work.filePath(QStringLiteral("back.bin"));
    orv::SilentInteraction ui;

    QElapsedTimer timer;
    timer.start();
    if (!orv::archive::uploadFile(source, stored, false, ui, {}) || !orv::archive::downloadFile(stored, back, ui, {})) {
        std::fprintf(stderr, "transfer failed\n");
        return 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%.4f %ld\n", seconds, orv::bench::statusKiB("VmHWM:"));
    QFile::remove(stored);
    QFile::remove(back);
    return 0;
}
