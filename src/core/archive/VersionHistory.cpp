/*
 * Keeps a file's superseded versions as pairs of a VERSIONS row and a stored object, tied by the
 * row's Unique number. archiveMasterCopy() makes a pair; purgeVersions() and deleteHistory()
 * choose rows and hand them to deleteVersions(), which has deleteArchivedFiles() remove the
 * objects. The queries start from historyOf(), so they stay within one project and one file name.
 */
#include "VersionHistory.h"

#include "FileNames.h"
#include "db/TableAccess.h"

#include <QDir>

namespace orv::archive {

namespace {

db::Where historyOf(int projCode, const QString &fileName)
{
    return db::Where().eq(QStringLiteral("ProjCode"), projCode).eq(QStringLiteral("Filename"), fileName);
}

// Purge "After"
constexpr int PurgeAfter = 1;
enum { ByRevisions = 0, ByDays = 1 };

} // namespace

QString masterDeleteFailedText(const QString &fileName)
{
    return QStringLiteral("Unable to delete file '%1'\nfrom master directory.\n\nThis could be because another user has\n"
                          "the file open (in a backup for example).\n\nPlease delete this file manually.")
        .arg(fileName);
}

Result<QList<db::VersionRow>> versionsOf(db::Database &db, int projCode, const QString &fileName)
{
    return db::Table<db::VersionRow>(db).rows(historyOf(projCode, fileName));
}

Result<std::optional<db::VersionRow>> findVersion(db::Database &db, int projCode, const QString &fileName, int verNo)
{
    return db::Table<db::VersionRow>(db).first(historyOf(projCode, fileName).eq(QStringLiteral("VerNo"), verNo));
}

QString archivedPath(const db::ProjectRow &project, qint32 unique)
{
    return QDir(project.MasterDir).filePath(archivedFileName(unique));
}

Result<db::VersionRow> archiveMasterCopy(db::Database &db, const db::ProjectRow &project, const db::FileRow &current)
{
    // The name serves as a key in the store, so a bad one must fail before a row is added.
    ORV_TRY(checkFileName(current.Filename));
    db::VersionRow v;
    v.ProjCode = project.Code;
    v.Filename = current.Filename;
    v.VerNo = current.VerNo;
    v.CheckInTime = current.CheckInTime;
    v.CheckInDate = current.CheckInDate;
    auto added = db::Table<db::VersionRow>(db).insert(v);
    if (!added)
        return fail(added.error());
    // The object's name needs the Unique number that the insert gave the row, so the row comes
    // first. When the link fails the row is already added, and undoing it is left to the caller's
    // transaction.
    ORV_TRY(openStore(db, project)->link(current.Filename, archivedFileName(added->Unique)));
    return added;
}

Result<int> purgeVersions(db::Database &db, const db::ProjectRow &project, const QString &fileName, int supersededVerNo, const QDate &today)
{
    if (project.Purge != PurgeAfter || project.PurgeAfter < 1)
        return 0;
    db::Where doomed = historyOf(project.Code, fileName);
    // With superseded version 7 and a limit of 3, versions up to 7 - 3 + 1 = 5 go; 6, 7 and the
    // new master copy stay.
    if (project.PurgePeriod == ByRevisions)
        doomed.le(QStringLiteral("VerNo"), supersededVerNo - project.PurgeAfter + 1);
    else if (project.PurgePeriod == ByDays)
        doomed.le(QStringLiteral("CheckInDate"), today.addDays(-project.PurgeAfter));
    else
        return 0;
    auto rows = db::Table<db::VersionRow>(db).rows(doomed);
    if (!rows)
        return fail(rows.error());
    SilentInteraction quiet; // purging reports nothing
    ORV_TRY(deleteVersions(db, project, *rows, quiet));
    // Counts the rows removed, including those whose object could not be deleted.
    return int(rows->size());
}

Status deleteVersions(db::Database &db, const db::ProjectRow &project, const QList<db::VersionRow> &versions, Interaction &ui)
{
    // Rows first: a stop in between leaves a file without a row, never a row without its file.
    db::Table<db::VersionRow> table(db);
    for (const auto &v : versions)
        ORV_TRY(table.remove(table.keyOf(v)));
    // An object that stays does not change the result; the user hears of it through ui.
    deleteArchivedFiles(*openStore(db, project), versions, ui);
    return {};
}

Status deleteHistory(db::Database &db, const db::ProjectRow &project, const QString &fileName, Interaction &ui)
{
    auto rows = versionsOf(db, project.Code, fileName);
    if (!rows)
        return fail(rows.error());
    return deleteVersions(db, project, *rows, ui);
}

void deleteArchivedFiles(const Store &store, const QList<db::VersionRow> &versions, Interaction &ui)
{
    for (const auto &v : versions)
        if (!store.remove(archivedFileName(v.Unique)))
            ui.error(masterDeleteFailedText(v.Filename));
}

} // namespace orv::archive
