// Checks the first COUNT files of the user's active project out, changes each private copy, and
// checks them in again, each as one batch of the core flows. Prints per batch the seconds, and the
// SQL statements and write transactions per file sent over the copy's connection (on a shared
// drive each statement is a round trip, and each write transaction a disk sync), and the file and
// directory syncs per file the batch forced itself:
//
//   checkout <files> <seconds> <statements per file> <transactions per file> <file syncs per file> <directory syncs per file>
//   checkin <files> <seconds> <statements per file> <transactions per file> <file syncs per file> <directory syncs per file>
//
//   orvane-bench-flows DATABASE USER COUNT

#include "BenchSupport.h"
#include "SyncGroup.h"
#include "db/TableAccess.h"
#include "flows/CheckOutIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace orv;

namespace {

// Runs one batch and prints its line; false when a file was not done.
bool measure(const char *what, db::Database &db, const QStringList &names,
             const std::function<flows::BatchResult(const QStringList &)> &batch)
{
    const db::Database::Counts before = db.counts();
    const SyncGroup::Counts syncsBefore = SyncGroup::counts();
    QElapsedTimer t;
    t.start();
    const flows::BatchResult result = batch(names);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const db::Database::Counts after = db.counts();
    const SyncGroup::Counts syncsAfter = SyncGroup::counts();
    const double n = double(names.size());
    std::printf("%s %lld %.4f %.1f %.2f %.2f %.2f\n", what, static_cast<long long>(names.size()), seconds,
                double(after.statements - before.statements) / n, double(after.transactions - before.transactions) / n,
                double(syncsAfter.files - syncsBefore.files) / n, double(syncsAfter.directories - syncsBefore.directories) / n);
    std::fflush(stdout);
    return result.skipped.isEmpty() && !result.aborted;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!bench::argumentsFit(argc, {4}, "orvane-bench-flows DATABASE USER COUNT"))
        return 2;
    const auto session = bench::openSession(argv[1], argv[2]);
    auto ws = session ? bench::loadWorkspace(*session) : std::nullopt;
    if (!ws)
        return 1;
    // The session is registered before anything is timed, as in a running copy.
    if (auto registry = session->registry(); !registry)
        return bench::failWith(registry.error().text);
    auto rows = db::Table<db::FileRow>(ws->db()).rows(db::Where().eq(QStringLiteral("ProjCode"), ws->project.Code));
    if (!rows)
        return bench::failWith(rows.error().text);
    QStringList names;
    for (const auto &row : *rows)
        if (names.size() < QByteArray(argv[3]).toInt())
            names << row.Filename;
    SilentInteraction quiet;
    if (!measure("checkout", ws->db(), names, [&](const QStringList &n) { return flows::checkOutFiles(*ws, n, quiet); }))
        return bench::failWith(QStringLiteral("a file was not checked out"));
    for (const QString &name : names) {
        QFile f(QDir(ws->localDir).filePath(name));
        if (!f.open(QIODevice::Append) || f.write("changed\n") != 8)
            return bench::failWith(QStringLiteral("cannot change ") + name);
    }
    if (!measure("checkin", ws->db(), names, [&](const QStringList &n) { return flows::checkInFiles(*ws, n, quiet); }))
        return bench::failWith(QStringLiteral("a file was not checked in"));
    return 0;
}
