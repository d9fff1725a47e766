// Uploads a file into its stored form and downloads it back, as a check-in and a get do, and
// prints the seconds of both together and the peak memory of the process in KiB. With a data
// location the stored form goes into that database's store instead of a file beside the source;
// then the seconds of the upload and of the download go to standard error.

#include "BenchSupport.h"
#include "Interaction.h"
#include "archive/DatabaseStore.h"
#include "archive/Transfer.h"
#include "db/BuildTables.h"
#include "db/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// A project code no project has: the benchmark's object never meets a project's own.
constexpr int kBenchProject = 999999;

orv::Status throughDatabase(const QString &location, const QString &source, const QString &back)
{
    auto db = orv::db::Database::open(location, orv::db::Database::OpenMode::Create);
    if (!db)
        return orv::fail(db.error());
    ORV_TRY(orv::db::ensureEngineTables(**db));
    const orv::archive::DatabaseStore store(**db, kBenchProject);
    const QString key = QStringLiteral("bench.bin");
    QElapsedTimer timer;
    timer.start();
    ORV_TRY(store.putPlain(source, key));
    const qint64 upload = timer.restart();
    QFile out(back);
    if (!out.open(QIODevice::WriteOnly))
        return orv::fail(out.errorString());
    ORV_TRY(store.readPlain(key, [&out](const char *data, qint64 size) -> orv::Status {
        if (out.write(data, size) != size)
            return orv::fail(out.errorString());
        return {};
    }));
    std::fprintf(stderr, "upload %.3f s, download %.3f s\n", double(upload) / 1e3, double(timer.elapsed()) / 1e3);
    return store.remove(key);
}

} // namespace

int main(int argc, char **argv)
{
    if (!orv::bench::argumentsFit(argc, {3, 4}, "orvane-bench-transfer FILE WORKDIR [DIR|URI]"))
        return 2;
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QDir work(QString::fromLocal8Bit(argv[2]));
    const QString stored = work.filePath(QStringLiteral("stored.bin"));
    const QString back = work.filePath(QStringLiteral("back.bin"));
    orv::SilentInteraction ui;

    QElapsedTimer timer;
    timer.start();
    if (argc == 4) {
        if (const auto done = throughDatabase(QString::fromLocal8Bit(argv[3]), source, back); !done)
            return orv::bench::failWith(done.error().text);
    } else if (!orv::archive::uploadFile(source, stored, false, ui, {}) || !orv::archive::downloadFile(stored, back, ui, {})) {
        std::fprintf(stderr, "transfer failed\n");
        return 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%.4f %ld\n", seconds, orv::bench::statusKiB("VmHWM:"));
    QFile::remove(stored);
    QFile::remove(back);
    return 0;
}
