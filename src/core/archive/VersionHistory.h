#pragma once

#include "Interaction.h"
#include "Result.h"
#include "Store.h"
#include "db/Database.h"
#include "db/Rows.h"

#include <QDate>
#include <optional>

namespace orv::archive {

// A file's archived versions, oldest first.
Result<QList<db::VersionRow>> versionsOf(db::Database &db, int projCode, const QString &fileName);
Result<std::optional<db::VersionRow>> findVersion(db::Database &db, int projCode, const QString &fileName, int verNo);

// Path of an archived version file in a project's master directory.
QString archivedPath(const db::ProjectRow &project, qint32 unique);

// Sets the current master copy aside as an archived version: adds the VERSIONS row of the version
// `current` describes (its number and check-in time) and keeps the master copy's bytes under the
// row's file name. Runs while the caller holds the file's row lock, inside its transaction.
Result<db::VersionRow> archiveMasterCopy(db::Database &db, const db::ProjectRow &project, const db::FileRow &current);

// Deletes the file's archived versions that fall outside the project's limit after supersededVerNo
// was archived: beyond PurgeAfter revisions (counting the new master copy), or checked in on or
// before today - PurgeAfter days. Purge "Never", an unknown period or a limit below 1 purges
// nothing. Returns the number of versions deleted.
Result<int> purgeVersions(db::Database &db, const db::ProjectRow &project, const QString &fileName, int supersededVerNo,
                          const QDate &today = QDate::currentDate());

// Deletes the rows of the versions and then their files; a file that cannot be deleted is reported
// under the bare file name and the rest go on.
Status deleteVersions(db::Database &db, const db::ProjectRow &project, const QList<db::VersionRow> &versions, Interaction &ui);
// deleteVersions on the whole history of one file.
Status deleteHistory(db::Database &db, const db::ProjectRow &project, const QString &fileName, Interaction &ui);
// Deletes the archived version objects only (their rows are gone already); one that stays is
// reported under the bare file name.
void deleteArchivedFiles(const Store &store, const QList<db::VersionRow> &versions, Interaction &ui);

// "Unable to delete file ..." for a file left in the master directory.
QString masterDeleteFailedText(const QString &fileName);

} // namespace orv::archive
