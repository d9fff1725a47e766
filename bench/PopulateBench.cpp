// Fills the user's active project with a project of COUNT text files (BYTES of filler each, default
// 160) as a team's project looks after years of work: the files spread over 20 categories, every
// tenth file with three archived versions (rows and .orv files), and EVENTS events (default ten per
// file) in its event log. Each file gets a private copy carrying the current stamp and a master
// copy. Rows go in with bulk inserts in one transaction. Setting up only: the flows themselves are
// what the benchmarks measure. Prints what it made and the seconds it took:
//
//   populate <files> <categories> <archived versions> <events> <seconds>
//
//   orvane-bench-populate DATABASE USER COUNT [BYTES [EVENTS]]

#include "BenchSupport.h"
#include "archive/FileNames.h"
#include "archive/Transfer.h"
#include "archive/VersionStamp.h"
#include "db/BulkInsert.h"
#include "flows/FileStatus.h"
#include "flows/Workspace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace orv;

namespace {

constexpr int kCategories = 20;
constexpr int kVersionsEvery = 10; // every tenth file has archived versions
constexpr int kArchived = 3;
constexpr int kEventBlock = 20000; // events built and inserted at a time

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray storedForm(QByteArray plain)
{
    archive::scrambleChunk(plain.data(), plain.size(), 0, plain.size());
    return QByteArray(archive::StoredTag, archive::StoredTagSize) + plain;
}

QString fileName(int i)
{
    return QStringLiteral("f%1.c").arg(i, 5, 10, QLatin1Char('0'));
}

// The text of file i at version verNo (hundredths).
QByteArray plainText(int i, int verNo, int body)
{
    return "/* file " + QByteArray::number(i) + " version " + QByteArray::number(verNo) + " */\n" + QByteArray(body, 'x') + "\nint f"
        + QByteArray::number(i) + ";\n";
}

// The i-th event: the kinds a working team writes most, on a day of the last two years.
db::EventRow event(qint32 projCode, const QString &user, int i, int files)
{
    db::EventRow e;
    e.ProjCode = projCode;
    e.Date = QDate::currentDate().addDays(-(i % 730));
    e.Time = QTime(8, 0).addSecs((i * 37) % 36000);
    e.User = user;
    const QString name = fileName(i % std::max(1, files));
    switch (i % 5) {
    case 0:
        e.Desc = QStringLiteral("Checked out file '%1'.").arg(name);
        break;
    case 1:
        e.Desc = QStringLiteral("Checked in file '%1' (changed; new version 1.01).").arg(name);
        break;
    case 2:
        e.Desc = QStringLiteral("Got new/changed file '%1'.").arg(name);
        break;
    case 3:
        e.Desc = QStringLiteral("Downloaded file '%1' to private directory.").arg(name);
        break;
    default:
        e.Desc = QStringLiteral("Refreshed master list.");
    }
    return e;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!bench::argumentsFit(argc, {4, 5, 6}, "orvane-bench-populate DATABASE USER COUNT [BYTES [EVENTS]]"))
        return 2;
    QElapsedTimer timer;
    timer.start();
    const auto session = bench::openSession(argv[1], argv[2]);
    auto ws = session ? bench::loadWorkspace(*session) : std::nullopt;
    if (!ws)
        return 1;
    const int count = QByteArray(argv[3]).toInt();
    const int body = argc >= 5 ? QByteArray(argv[4]).toInt() : 160;
    const int eventCount = argc == 6 ? QByteArray(argv[5]).toInt() : 10 * count;
    const qint32 code = ws->project.Code;
    const QString &user = ws->currentUser();
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    const QDir privateDir(ws->localDir);
    const QDir masterDir(ws->project.MasterDir);

    db::Transaction tx(ws->db());
    if (!tx.started())
        return bench::failWith(tx.started().error().text);

    // Categories: the project's first one exists already.
    db::Table<db::CatRow> catTable(ws->db());
    auto existing = catTable.rows(db::Where().eq(QStringLiteral("ProjCode"), code));
    if (!existing)
        return bench::failWith(existing.error().text);
    QList<db::CatRow> cats;
    for (int c = 0; c < kCategories; ++c)
        if (std::none_of(existing->cbegin(), existing->cend(), [&](const db::CatRow &r) { return r.CatCode == c; }))
            cats << db::CatRow {code, QStringLiteral("Category %1").arg(c, 2, 10, QLatin1Char('0')), c};
    if (auto added = db::insertMany(ws->db(), cats); !added)
        return bench::failWith(added.error().text);

    QList<db::FileRow> files;
    QList<db::VersionRow> versions;
    files.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool archived = i % kVersionsEvery == 0;
        const int verNo = archived ? 100 + kArchived : 100;
        const QByteArray plain = plainText(i, verNo, body);
        const QString name = fileName(i);
        const QString privatePath = privateDir.filePath(name);
        if (!writeBytes(privatePath, plain) || !writeBytes(masterDir.filePath(name), storedForm(plain)))
            return bench::failWith(QStringLiteral("cannot write ") + name);
        db::FileRow row;
        row.ProjCode = code;
        row.Filename = name;
        row.Filesize = flows::formatFileSize(plain.size());
        row.LastEdit = user;
        row.VersionA = archive::statVersion(privatePath);
        row.CatCode = i % kCategories;
        row.VerNo = verNo;
        row.CheckInDate = today;
        row.CheckInTime = now;
        files << row;
        for (int v = 0; archived && v < kArchived; ++v)
            versions << db::VersionRow {code, name, 100 + v, 0, now, today.addDays(v - kArchived)};
    }
    if (auto added = db::insertMany(ws->db(), files); !added)
        return bench::failWith(added.error().text);
    files.clear();
    db::Table<db::VersionRow> versionTable(ws->db());
    if (auto added = db::insertMany(ws->db(), versions); !added)
        return bench::failWith(added.error().text);
    // Each archived version's file is named by the number its row was given.
    QString unwritten;
    auto walked = versionTable.walk(db::Where().eq(QStringLiteral("ProjCode"), code), [&](const db::VersionRow &v) {
        const QString name = archive::archivedFileName(v.Unique);
        if (!writeBytes(masterDir.filePath(name),
                        storedForm(plainText(v.Filename.sliced(1, v.Filename.size() - 3).toInt(), v.VerNo, body))))
            unwritten = name;
        return unwritten.isEmpty();
    });
    if (!walked)
        return bench::failWith(walked.error().text);
    if (!unwritten.isEmpty())
        return bench::failWith(QStringLiteral("cannot write ") + unwritten);

    for (int first = 0; first < eventCount; first += kEventBlock) {
        QList<db::EventRow> events;
        events.reserve(kEventBlock);
        for (int i = first; i < std::min(eventCount, first + kEventBlock); ++i)
            events << event(code, user, i, count);
        if (auto added = db::insertMany(ws->db(), events); !added)
            return bench::failWith(added.error().text);
    }
    if (auto committed = tx.commit(); !committed)
        return bench::failWith(committed.error().text);
    std::printf("populate %d %d %lld %d %.3f\n", count, kCategories, static_cast<long long>(versions.size()), eventCount,
                double(timer.nsecsElapsed()) / 1e9);
    return 0;
}
