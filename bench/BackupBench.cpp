// Packs a directory into a zip archive as the backup does and prints the seconds it took and
// the peak memory of the process in KiB.

#include "BenchSupport.h"
#include "tools/Backup.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (!orv::bench::argumentsFit(argc, {4}, "orvane-bench-backup DIR ARCHIVE LEVEL"))
        return 2;
    orv::tools::BackupJob job;
    job.privateDir = QString::fromLocal8Bit(argv[1]);
    job.archivePath = QString::fromLocal8Bit(argv[2]);
    job.level = QString::fromLocal8Bit(argv[3]).toInt();

    QElapsedTimer timer;
    timer.start();
    const auto written = orv::tools::writeBackupArchive(job);
    if (!written) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(written.error().text));
        return 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%.4f %ld\n", seconds, orv::bench::statusKiB("VmHWM:"));
    return 0;
}
