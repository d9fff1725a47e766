// Fills the user's active project with COUNT text files (with BYTES of filler each, default 160): a private copy carrying the current
// stamp and a master copy of each, and their rows in one transaction. Setting up only: the flows
// themselves are what the benchmark measures.

#include "BenchSupport.h"
#include "archive/FileHandle.h"
#include "archive/Transfer.h"
#include "archive/VersionStamp.h"
#include "db/TableAccess.h"
#include "flows/FileStatus.h"
#include "flows/Workspace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray storedForm(QByteArray plain)
{
    orv::archive::scrambleChunk(plain.data(), plain.size(), 0, plain.size());
    return QByteArray(orv::archive::StoredTag, orv::archive::StoredTagSize) + plain;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!orv::bench::argumentsFit(argc, {4, 5}, "orvane-bench-populate DATABASE USER COUNT [BYTES]"))
        return 2;
    const auto session = orv::bench::openSession(argv[1], argv[2]);
    auto ws = session ? orv::bench::loadWorkspace(*session) : std::nullopt;
    if (!ws)
        return 1;
    const int count = QByteArray(argv[3]).toInt();
    const int body = argc == 5 ? QByteArray(argv[4]).toInt() : 160; // bytes of filler in each file
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    orv::db::Transaction tx(ws->db());
    orv::db::Table<orv::db::FileRow> files(ws->db());
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("f%1.c").arg(i, 5, 10, QLatin1Char('0'));
        const QByteArray plain
            = "/* file " + QByteArray::number(i) + " */\n" + QByteArray(body, 'x') + "\nint f" + QByteArray::number(i) + ";\n";
        const QString privatePath = QDir(ws->localDir).filePath(name);
        if (!writeBytes(privatePath, plain) || !writeBytes(QDir(ws->project.MasterDir).filePath(name), storedForm(plain))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
        orv::db::FileRow row;
        row.ProjCode = ws->project.Code;
        row.Filename = name;
        row.Filesize = orv::flows::formatFileSize(plain.size());
        row.LastEdit = ws->currentUser();
        row.VersionA = orv::archive::getVersion(privatePath);
        row.CheckInDate = today;
        row.CheckInTime = now;
        if (!files.insert(row)) {
            std::fprintf(stderr, "cannot add the row of %s\n", qPrintable(name));
            return 1;
        }
    }
    if (!tx.commit()) {
        std::fprintf(stderr, "cannot commit\n");
        return 1;
    }
    return 0;
}
