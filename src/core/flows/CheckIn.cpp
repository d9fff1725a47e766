#include "CheckOutIn.h"

#include "Broadcast.h"
#include "FileStatus.h"
#include "archive/Attributes.h"
#include "archive/CommentHeader.h"
#include "archive/FileError.h"
#include "archive/FileNames.h"
#include "archive/MasterCopy.h"
#include "archive/VersionHistory.h"
#include "archive/VersionStamp.h"
#include "db/Schema.h"
#include "db/TableAccess.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace orv::flows {

namespace {

QString notCheckedOutByYouText(const QString &fileName)
{
    return QStringLiteral("'%1' is no longer checked out by you\n(its status changed since the last refresh).\n\n"
                          "This file will be skipped, any other file(s)\nwill be checked in as usual.")
        .arg(fileName);
}

void stampCheckIn(db::FileRow &row, const QDateTime &now, qint64 size)
{
    row.CheckInTime = now.time();
    row.CheckInDate = now.date();
    row.Filesize = formatFileSize(size);
}

FileResult checkInUnchanged(const Workspace &ws, db::Edit<db::FileRow> &edit, const QString &privatePath, Interaction &ui)
{
    const QString &fileName = edit.row.Filename;
    edit.row.Status = StateAvailable;
    edit.row.VersionA = edit.row.VersionB;
    (void)archive::makeArchive(privatePath);
    (void)archive::setVersion(privatePath, edit.row.VersionB, ui); // reports its own failure
    (void)archive::makeReadOnly(privatePath);
    edit.row.VersionB = 0;
    stampCheckIn(edit.row, QDateTime::currentDateTime(), QFileInfo(privatePath).size());
    if (auto posted = ws.postWithEvent(edit, QStringLiteral("Checked in file '%1' (not changed).").arg(fileName), false); !posted) {
        ui.error(posted.error().text);
        return FileResult::Skipped;
    }
    return FileResult::Unchanged;
}

// Stores the new version's row, the archived version's row when one is kept, and the events of
// the check-in, in one transaction that also gives the uploaded copy its staged name. The lock stays held; the caller
// releases it. When the outcome of the commit stays unknown, every file is kept.
Status storeNewVersion(const Workspace &ws, db::Edit<db::FileRow> &edit, archive::StagedMasterCopy &staged, bool archiveOld,
                       std::optional<db::VersionRow> &archived)
{
    db::Transaction tx(ws.db());
    ORV_TRY(tx.started());
    ORV_TRY(edit.confirmHeld());
    if (archiveOld) {
        auto kept = archive::archiveMasterCopy(ws.db(), ws.project, edit.original());
        if (!kept)
            return fail(kept.error());
        archived = *kept;
    }
    auto updated = db::Table<db::FileRow>(ws.db()).update(edit.original(), edit.row);
    if (!updated)
        return fail(updated.error());
    if (!*updated)
        return fail(QStringLiteral("The record no longer exists; another user may have removed it."));
    ORV_TRY(staged.claim());
    const QString &fileName = edit.row.Filename;
    ws.log(QStringLiteral("Checked in file '%1' (changed; new version %2).").arg(fileName, db::formatVerNo(edit.row.VerNo)), true);
    ws.log(QStringLiteral("Uploaded file '%1' to server.").arg(fileName), false);
    if (auto committed = ws.commitFileRow(tx, edit.row); !committed) {
        if (committed.error().code == db::kCommitUncertain) {
            staged.rowStored();
            archived.reset();
        }
        return committed;
    }
    return {};
}

// What a check-in still does once its row is stored: the new master copy goes in place, the
// header into the private copy, and old versions are purged.
struct StoredVersion
{
    archive::StagedMasterCopy staged;
    std::optional<archive::CommentedFile> commented;
    std::optional<db::VersionRow> archived;
    QString fileName;
    QString privatePath;
    int oldVerNo;
};

void finishCheckIn(const Workspace &ws, StoredVersion &v, db::Database::Outcome outcome, Interaction &ui)
{
    if (outcome == db::Database::Outcome::NotStored && v.archived) // a failure is told by the batch
        (void)ws.store().remove(archive::archivedFileName(v.archived->Unique));
    if (!v.staged.rowOutcome(outcome))
        return;
    if (auto installed = v.staged.install(); !installed) // readers finish it from the stored row
        archive::reportFileError(v.fileName, installed.error(), ui, ws.events());
    if (v.commented)
        (void)v.commented->commit(ui, ws.events()); // reports its own failure

    if (ws.user.MakeReadOnly)
        (void)archive::makeReadOnly(v.privatePath);
    if (ws.project.VControl)
        if (auto purged = archive::purgeVersions(ws.db(), ws.project, v.fileName, v.oldVerNo); !purged)
            ui.error(purged.error().text);
}

FileResult checkInChanged(const Workspace &ws, db::Edit<db::FileRow> &edit, const QString &privatePath, Interaction &ui)
{
    const db::FileRow current = edit.original();
    const QString &fileName = current.Filename;
    const QDateTime now = QDateTime::currentDateTime();
    const int newVer = current.VerNo + 1;

    // The header goes into the private copy only once the version that carries it is stored.
    auto commented = contentsWithHeader(ws, privatePath, false, newVer, now, ui);
    const QString newContents = commented ? commented->pendingPath() : privatePath;
    edit.row.Status = StateAvailable;
    edit.row.LastEdit = ws.currentUser();
    edit.row.VerNo = newVer;
    edit.row.VersionA = newVersionStamp(newContents, current.VersionB, ui);
    stampCheckIn(edit.row, now, QFileInfo(newContents).size());

    auto staged = archive::StagedMasterCopy::upload(ws.store(), newContents, fileName, newVer, ui);
    if (!staged) { // reported; nothing has changed in the master directory
        edit.cancel();
        return FileResult::Skipped;
    }
    std::optional<db::VersionRow> archived;
    const bool archiveOld = ws.project.VControl && ws.store().exists(fileName);
    auto stored = storeNewVersion(ws, edit, *staged, archiveOld, archived);
    edit.cancel(); // releases the lock; the row is stored or rolled back
    if (!stored) {
        if (archived)
            (void)ws.store().remove(archive::archivedFileName(archived->Unique));
        ui.error(stored.error().text);
        return FileResult::Skipped;
    }
    // Committed into a group, the rest waits until the group is stored.
    auto version = std::make_shared<StoredVersion>(
        StoredVersion {std::move(*staged), std::move(commented), archived, fileName, privatePath, current.VerNo});
    ws.db().whenStored([&ws, &ui, version](db::Database::Outcome outcome) { finishCheckIn(ws, *version, outcome, ui); });
    return FileResult::Done;
}

FileResult checkIn(const Workspace &ws, const QString &fileName, const RowsRead &read, Interaction &ui)
{
    if (ws.isOpenInEditor(fileName)) {
        ui.inform(openInEditorText(fileName));
        return FileResult::Skipped;
    }
    const auto found
        = read.rowFor(ws, fileName, ui, QStringLiteral("\nThis file will be skipped, any other file(s)\nwill be checked in as usual."));
    if (!found)
        return FileResult::Skipped;
    const auto copies = ws.copiesOf(fileName, ui);
    if (!copies || !privateCopyPresent(copies->privateCopy, fileName, ui))
        return FileResult::Skipped;
    const QString &privatePath = copies->privateCopy;

    auto edit = ws.lockForFlow(*found, ui);
    if (!edit)
        return FileResult::Skipped;
    if (edit->row.Status != StateCheckedOut || edit->row.LastEdit != ws.currentUser()) {
        edit->cancel();
        ui.error(notCheckedOutByYouText(fileName));
        return FileResult::Skipped;
    }
    archive::settleMasterCopy(ws.store(), fileName, edit->row.VerNo, true);

    // The bytes decide, not the stamp: an edit within the stamp's two-second grain keeps the stamp,
    // and a revert or an edit undone moves the stamp while the bytes stay the master copy's.
    const bool unchanged = ws.store().sameAsPlain(privatePath, fileName);
    return unchanged ? checkInUnchanged(ws, *edit, privatePath, ui) : checkInChanged(ws, *edit, privatePath, ui);
}

} // namespace

FileResult checkInFile(const Workspace &ws, const QString &fileName, Interaction &ui)
{
    return checkIn(ws, fileName, RowsRead(), ui);
}

BatchResult checkInFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    return updateArchive(ws, RowsRead(fileNames), ui, checkIn);
}

BatchResult checkInRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui)
{
    return updateArchive(ws, RowsRead(rows), ui, checkIn);
}

} // namespace orv::flows
