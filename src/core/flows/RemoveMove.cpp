/*
 * Takes files out of a project and moves files between its categories. Both removal entries wrap
 * their input in a RowsRead and share one confirmation and one batch; each file is then locked,
 * its rows are dropped in a transaction, and its stored files are deleted. The move works without
 * a batch: it checks source and target first, then changes the category code of each row under its
 * own lock. In both, a file that fails is reported and the next one is taken.
 */
#include "RemoveMove.h"

#include "Broadcast.h"
#include "FileStatus.h"
#include "MasterList.h"
#include "archive/Attributes.h"
#include "archive/MasterCopy.h"
#include "archive/VersionHistory.h"
#include "db/TableAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace orv::flows {

namespace {

// Deletes the file's rows; returns its history, whose files are deleted afterwards.
Result<QList<db::VersionRow>> dropRows(const Workspace &ws, const db::FileRow &row)
{
    // An early return through ORV_TRY leaves the transaction uncommitted, so the file row and its
    // history rows go together or not at all.
    db::Transaction tx(ws.db());
    ORV_TRY(tx.started());
    // Read before the deletes, because these rows are what the caller needs afterwards to find the
    // archived version files.
    auto history = archive::versionsOf(ws.db(), ws.project.Code, row.Filename);
    if (!history)
        return fail(history.error());
    db::Table<db::VersionRow> versions(ws.db());
    for (const auto &v : *history)
        ORV_TRY(versions.remove(versions.keyOf(v)));
    db::Table<db::FileRow> files(ws.db());
    ORV_TRY(files.remove(files.keyOf(row)));
    ORV_TRY(tx.commit());
    return history;
}

// Tests come first, rows second, files third. Up to the dropped rows, each failure leaves the file
// in the project and gives Skipped; after that, failures are only reported and the result is Done,
// since the project no longer knows the file.
FileResult removeOne(const Workspace &ws, const QString &fileName, const RowsRead &read, Interaction &ui)
{
    const auto found = read.rowFor(ws, fileName, ui);
    if (!found)
        return FileResult::Skipped;
    // Stops at a private or master copy that is a symbolic link, before anything is locked or
    // deleted.
    const auto copies = ws.copiesOf(fileName, ui);
    if (!copies)
        return FileResult::Skipped;
    const QString &privatePath = copies->privateCopy;
    auto edit = ws.lockForFlow(*found, ui);
    if (!edit)
        return FileResult::Skipped;
    if (edit->row.Status == StateCheckedOut) { // checked out since the last refresh
        edit->cancel();
        ui.error(QStringLiteral("'%1' has been checked out by '%2'\nsince the last refresh.\n\nThis file will be skipped.")
                     .arg(fileName, edit->row.LastEdit));
        return FileResult::Skipped;
    }
    // Nothing on disk has been touched yet, so a failure here leaves the stored files matching
    // their rows.
    auto history = dropRows(ws, edit->row);
    if (!history) {
        edit->cancel();
        ui.error(history.error().text);
        return FileResult::Skipped;
    }
    // The files go while the name is still locked: a copy adding the file again waits for the lock.
    archive::deleteArchivedFiles(ws.store(), *history, ui);
    archive::dropStagedCopies(ws.store(), fileName, edit->row.VerNo);
    if (!ws.store().remove(fileName))
        ui.error(archive::masterDeleteFailedText(fileName));
    // Ends the edit without posting: the row it was opened on has been deleted by dropRows.
    edit->cancel();
    if (QFileInfo::exists(privatePath))
        (void)archive::makeArchive(privatePath);
    ws.log(QStringLiteral("Removed file '%1' from project.").arg(fileName), true);
    return FileResult::Done;
}

BatchResult removeEach(const Workspace &ws, const RowsRead &read, Interaction &ui)
{
    BatchResult result;
    // Asked once for the whole selection, not per file. Declining sets aborted, which tells the
    // caller this empty result from that of a batch that ran.
    if (!ui.confirm(removeQuestion())) {
        result.aborted = true;
        return result;
    }
    runBatch(ws, read.names(), QStringLiteral("Removing Selected File(s) ..."), ui, result,
             [&](const QString &name) { return removeOne(ws, name, read, ui); });
    return result;
}

} // namespace

QString removeQuestion()
{
    return QStringLiteral("Are you sure you want to remove the\nselected file(s) from the project?\n\n"
                          "They CAN be replaced later on, but\nany version history for these file(s)\nwill be lost.");
}

QString moveFromRootText()
{
    return QStringLiteral("You cannot re-categorise file(s) while\nyou are in the root of a project.\n\n"
                          "Select the category you are moving file(s)\nfrom, and then drag the file(s) into\nthe new category.");
}

BatchResult removeFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    // Only names are known here, so rowFor falls back to a database lookup for a name it holds no
    // row for.
    return removeEach(ws, RowsRead(fileNames), ui);
}

BatchResult removeRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui)
{
    // The rows travel inside RowsRead, so rowFor answers from memory; a stale one is caught by the
    // status test under the lock.
    return removeEach(ws, RowsRead(rows), ui);
}

bool moveFilesToCategory(const Workspace &ws, const QString &target, const QString &currentCategory, const QStringList &fileNames,
                         Interaction &ui)
{
    // Dropping files on the category they are in is no mistake worth a message, so this returns
    // before the root test.
    if (target == currentCategory)
        return false;
    if (currentCategory.isEmpty()) {
        ui.error(moveFromRootText());
        return false;
    }
    auto category = db::Table<db::CatRow>(ws.db()).first(
        db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code).eq(QStringLiteral("Description"), target));
    // Two cases share this branch: the lookup failed, which shows its own error, or it worked and
    // found no category of that name in this project.
    if (!category || !*category) {
        ui.error(category ? noSuchCategoryText(target, ws.project.Description) : category.error().text);
        return false;
    }
    ws.log(QStringLiteral("Moved %1 file(s) from category '%2' to '%3'.").arg(fileNames.size()).arg(currentCategory, target), true);
    for (const QString &fileName : fileNames) {
        auto found = ws.findFile(fileName);
        if (!found) {
            ui.error(found.error().text);
            continue;
        }
        if (!*found) // gone meanwhile: nothing to write
            continue;
        auto edit = ws.lockForFlow(**found, ui);
        if (!edit)
            continue;
        // Set on the row as held under the lock, not on the copy from findFile, so changes made by
        // others in between are kept.
        edit->row.CatCode = (*category)->CatCode;
        if (auto posted = edit->post(); !posted)
            ui.error(posted.error().text);
    }
    return true;
}

} // namespace orv::flows
