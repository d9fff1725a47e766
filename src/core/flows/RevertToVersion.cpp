/*
 * Puts an archived version back as the current one. The work has three stages: checks and a staged
 * copy of the chosen version, one transaction that deletes the history rows and updates the file
 * row, and then the changes that follow from it, which are installing the master copy, deleting
 * archived files, refreshing the private copy and telling others. A failure in the first two
 * stages reports and returns false; in the last it is at most reported, because the stored row
 * already names the reverted version.
 */
#include "RevertToVersion.h"

#include "archive/ArchivedCopy.h"
#include "archive/Attributes.h"
#include "archive/FileNames.h"
#include "archive/FileError.h"
#include "archive/MasterCopy.h"
#include "archive/Transfer.h"
#include "archive/VersionHistory.h"
#include "archive/VersionStamp.h"
#include "db/Schema.h"
#include "db/TableAccess.h"
#include "flows/Broadcast.h"
#include "flows/FileStatus.h"

#include <QDateTime>
#include <QFileInfo>

namespace orv::flows {

using namespace archive;

namespace {

// A stamp for the reverted copy that no copy of the version it replaces carries.
qint32 freshStamp(qint32 previous)
{
    QDateTime now = QDateTime::currentDateTime();
    // An equal stamp would make copies of the replaced version look current, so a revert that
    // falls on the same stamp moves the clock on and converts again.
    if (toStamp(now) == previous)
        now = now.addSecs(2);
    return toStamp(now);
}

} // namespace

QString revertToVersionQuestion(const QString &fileName, int verNo)
{
    return QStringLiteral(
               "This operation will revert '%1'\nto version %2.\n\nAny later versions of this file will be\n"
               "deleted permanantly.\n\nIf you are not sure you can check the archived\nfile contents using the 'Open' function.\n\n"
               "Are you sure you want to continue?")
        .arg(fileName, db::formatVerNo(verNo));
}

QString revertCheckedOutText(const QString &fileName, const QString &holder, const QString &fullName)
{
    return QStringLiteral("'%1' is checked out by '%2' (%3).\n\nIt cannot be reverted to an earlier version\n"
                          "until it has been checked in.")
        .arg(fileName, holder, fullName);
}

// The lock is held from lockForFlow until the cancel after the transaction; each return in between
// has to cancel the edit first.
bool revertToVersion(const flows::Workspace &ws, const QString &fileName, int verNo, Interaction &ui)
{
    if (!ui.confirm(revertToVersionQuestion(fileName, verNo)))
        return false;
    const auto found = ws.fileForFlow(fileName, ui);
    if (!found)
        return false;
    const auto copies = ws.copiesOf(fileName, ui);
    if (!copies)
        return false;
    const QString &privatePath = copies->privateCopy;
    auto edit = ws.lockForFlow(*found, ui);
    if (!edit)
        return false;
    // The holder's next check-in would put their copy over the reverted version.
    if (edit->row.Status == flows::StateCheckedOut && edit->row.LastEdit != ws.currentUser()) {
        edit->cancel();
        ui.error(revertCheckedOutText(fileName, edit->row.LastEdit, flows::fullNameOf(ws, edit->row.LastEdit)));
        return false;
    }
    // Looked up under the lock, so the version cannot be one that a revert finished meanwhile has
    // deleted.
    auto version = findVersion(ws.db(), ws.project.Code, fileName, verNo);
    if (!version || !*version) {
        edit->cancel();
        ui.error(version ? archive::archivedEntryMissingText() : version.error().text);
        return false;
    }
    const Store &store = ws.store();
    const QString chosenKey = archivedFileName((*version)->Unique);
    // Brings the master copy in line with the version the row names now, before a copy for another
    // version is staged beside it.
    settleMasterCopy(store, fileName, edit->row.VerNo, true);
    auto staged = StagedMasterCopy::fromStored(store, chosenKey, fileName, verNo);
    if (!staged) { // the archived version file is missing or unreadable: the master copy stays
        edit->cancel();
        ui.error(QStringLiteral("Unable to rename master file."));
        return false;
    }

    // The chosen version goes with the later ones. With versions 1 to 4 in the history and 5
    // current, reverting to 3 collects 3 and 4 and leaves 1 and 2. A failed read leaves the list
    // empty and is returned as an error below, before anything is deleted.
    auto history = versionsOf(ws.db(), ws.project.Code, fileName);
    QList<db::VersionRow> later;
    if (history)
        for (const auto &v : *history)
            if (v.VerNo >= verNo)
                later << v;
    const qint32 stamp = freshStamp(edit->row.VersionA);
    edit->row.VerNo = verNo;
    edit->row.VersionA = stamp;
    // The size shown is the size of the version now current.
    if (const auto size = store.plainSize(chosenKey))
        edit->row.Filesize = flows::formatFileSize(*size);
    // Wrapped in a lambda so that each failure comes back to one place, where the edit is ended
    // and the error shown. The staged copy is claimed before the commit and told of the stored row
    // only after it.
    auto stored = [&]() -> Status {
        if (!history)
            return fail(history.error());
        db::Transaction tx(ws.db());
        ORV_TRY(tx.started());
        db::Table<db::VersionRow> versions(ws.db());
        for (const auto &v : later)
            ORV_TRY(versions.remove(versions.keyOf(v)));
        auto updated = db::Table<db::FileRow>(ws.db()).update(edit->original(), edit->row);
        if (!updated)
            return fail(updated.error());
        ORV_TRY(staged->claim());
        ORV_TRY(tx.commit());
        staged->rowStored();
        return {};
    }();
    // Needed on success too: the row was written through the table inside the transaction, not by
    // posting this edit.
    edit->cancel();
    if (!stored) {
        ui.error(stored.error().text);
        return false;
    }
    if (auto installed = staged->install(); !installed) // readers finish it from the stored row
        reportFileError(fileName, installed.error(), ui, ws.events());
    // Left until the rows are committed: had the transaction failed, the history would still need
    // these files.
    deleteArchivedFiles(store, later, ui);

    if (ws.download(fileName, privatePath, ui)) {
        (void)makeArchive(privatePath);
        (void)setVersion(privatePath, stamp, ui);
        if (ws.user.MakeReadOnly)
            (void)makeReadOnly(privatePath);
    }
    ws.log(QStringLiteral("Reverted file '%1' to version %2.").arg(fileName, db::formatVerNo(verNo)), true);
    if (auto told = flows::broadcastRefresh(*ws.session); !told)
        ui.error(told.error().text);
    return true;
}

} // namespace orv::flows
