/*
 * Loads two sides of one file and compares them. compareSides() reads the older side, then the
 * newer, through readSide() and stops at the first failure. readSide() takes a private copy from
 * the workspace, or asks storedVersionKey() where a version lies and reads it from the project's
 * store. Both ways hold the side to kMaxCompareBytes before TextCompare sees it.
 */
#include "VersionCompare.h"

#include "FileSource.h"
#include "archive/MasterCopy.h"
#include "archive/ArchivedCopy.h"
#include "archive/FileNames.h"
#include "archive/VersionHistory.h"
#include "db/Schema.h"

#include <QFile>

namespace orv::editor {

QString VersionCompare::title() const
{
    return QStringLiteral("Compare %1: %2 with %3").arg(fileName, oldName, newName);
}

Result<QString> storedVersionKey(const flows::Workspace &ws, const db::FileRow &row, int verNo)
{
    // The current version is stored under the file's own name, older ones under a name made from
    // their Unique value. The name is checked before the store is asked to do anything with it.
    if (verNo == row.VerNo) {
        ORV_TRY(archive::checkFileName(row.Filename));
        archive::settleMasterCopy(ws.store(), row.Filename, row.VerNo, false);
        return row.Filename;
    }
    auto version = archive::findVersion(ws.db(), ws.project.Code, row.Filename, verNo);
    if (!version)
        return fail(version.error());
    // The lookup can work and still find nothing; that is a failure of its own, apart from a
    // failed lookup.
    if (!*version)
        return fail(archive::archivedEntryMissingText());
    return archive::archivedFileName((*version)->Unique);
}

QString sideName(const db::FileRow &row, const CompareSide &side)
{
    if (side.isPrivateCopy)
        return QStringLiteral("private copy");
    // With the row at 105, side 105 gives "1.05 (current)" and side 102 gives "1.02".
    const QString number = db::formatVerNo(side.verNo);
    return side.verNo == row.VerNo ? number + QStringLiteral(" (current)") : number;
}

QString tooLargeToCompareText(const QString &fileName, const QString &sideName)
{
    return QStringLiteral("'%1', %2, is too large to compare: each side may hold at most %3 MiB.")
        .arg(fileName, sideName)
        .arg(kMaxCompareBytes / (1024 * 1024));
}

Result<QByteArray> readSide(const flows::Workspace &ws, const db::FileRow &row, const CompareSide &side)
{
    const QString tooLarge = tooLargeToCompareText(row.Filename, sideName(row, side));
    if (side.isPrivateCopy) {
        const auto path = ws.privatePath(row.Filename);
        if (!path)
            return fail(path.error());
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(unableToLoadText(*path));
        if (file.size() > kMaxCompareBytes)
            return fail(tooLarge);
        QByteArray bytes = file.read(kMaxCompareBytes + 1); // the file may grow meanwhile
        // One byte more than the limit was asked for, so 16777216 bytes pass and 16777217 show
        // that the file is too large.
        if (bytes.size() > kMaxCompareBytes)
            return fail(tooLarge);
        return bytes;
    }
    const auto stored = storedVersionKey(ws, row, side.verNo);
    if (!stored)
        return fail(stored.error());
    QByteArray bytes;
    const auto read = ws.store().readPlain(*stored, [&](const char *data, qint64 size) -> Status {
        // Checked before each append, so the buffer never grows past the limit whatever the size
        // of the pieces.
        if (bytes.size() + size > kMaxCompareBytes)
            return fail(tooLarge);
        bytes.append(data, size);
        return {};
    });
    if (!read)
        return fail(read.error());
    return bytes;
}

Result<VersionCompare> compareSides(const flows::Workspace &ws, const db::FileRow &row, const CompareSide &older, const CompareSide &newer)
{
    auto a = readSide(ws, row, older);
    if (!a)
        return fail(a.error());
    auto b = readSide(ws, row, newer);
    if (!b)
        return fail(b.error());
    VersionCompare out {row.Filename, sideName(row, older), sideName(row, newer), TextCompare::compare(*a, *b), {}, {}};
    // The compare is finished with both arrays here, so they can be moved instead of copied. For
    // the other outcomes oldBytes and newBytes stay empty.
    if (out.result.outcome() == TextCompare::Outcome::Binary) {
        out.oldBytes = std::move(*a);
        out.newBytes = std::move(*b);
    }
    return out;
}

} // namespace orv::editor
