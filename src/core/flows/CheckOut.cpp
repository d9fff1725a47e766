#include "CheckOutIn.h"

#include "Broadcast.h"
#include "CommandRule.h"
#include "FileStatus.h"
#include "GetRevert.h"
#include "archive/MasterCopy.h"
#include "archive/VersionStamp.h"
#include "db/TableAccess.h"

#include <QFileInfo>

namespace orv::flows {

namespace {

QString conflictText(const Workspace &ws, const QString &fileName, const QString &holder)
{
    const QString fullName = fullNameOf(ws, holder);
    return QStringLiteral("You have selected a file which has\nbeen checked out since the last refresh.\n\n"
                          "Filename: '%1'.\nChecked out by: '%2' (%3).\n\n"
                          "This file will be skipped, any other file(s)\nwill be checked out as usual.")
        .arg(fileName, holder, fullName);
}

} // namespace

QString openInEditorText(const QString &fileName)
{
    return QStringLiteral("'%1'\nis open in the editor.\n\nThis file will be skipped.").arg(fileName);
}

namespace {

FileResult checkOut(const Workspace &ws, const QString &fileName, const RowsRead &read, Interaction &ui)
{
    if (ws.isOpenInEditor(fileName)) {
        ui.inform(openInEditorText(fileName));
        return FileResult::Skipped;
    }
    const auto found
        = read.rowFor(ws, fileName, ui, QStringLiteral("\n\nThis file will be skipped, any other\nfile(s) will be checked out as usual."));
    if (!found)
        return FileResult::Skipped;
    if (found->Status == StateCheckedOut) {
        ui.error(conflictText(ws, fileName, found->LastEdit));
        return FileResult::Skipped;
    }
    const auto copies = ws.copiesOf(fileName, ui);
    if (!copies)
        return FileResult::Skipped;
    const QString &privatePath = copies->privateCopy;

    auto edit = ws.lockForFlow(*found, ui);
    if (!edit)
        return FileResult::Skipped;
    if (edit->row.Status == StateCheckedOut) { // taken by someone between the look and the lock
        edit->cancel();
        ui.error(conflictText(ws, fileName, edit->row.LastEdit));
        return FileResult::Skipped;
    }
    qint32 before = archive::getVersion(privatePath);
    // A copy that holds the current version is worked on as it is: nothing is copied. A missing one
    // gets the current version first. Any other copy (a version checked in since the caller looked,
    // or an edit made without a check-out) is refused and left alone: it may hold the user's own
    // work, and a check-in built on an older version would undo the newer one.
    const FileStatus status = fileStatus(edit->row, before, ws.currentUser());
    if (isChangedOrNew(status.kind)) {
        if (QFileInfo::exists(privatePath)) {
            edit->cancel();
            ui.error(refusalText(FlowCommand::CheckOut, fileName, status.text));
            return FileResult::Skipped;
        }
        archive::settleMasterCopy(ws.store(), fileName, edit->row.VerNo, true);
        if (!fetchCurrentVersion(ws, edit->row, privatePath, false, ui)) { // reported
            edit->cancel();
            return FileResult::Skipped;
        }
        before = edit->row.VersionA;
    }
    (void)archive::touchFile(privatePath, ui); // reports its own failure; the stamps then read -1
    edit->row.Status = StateCheckedOut;
    edit->row.LastEdit = ws.currentUser();
    edit->row.VersionA = archive::getVersion(privatePath);
    edit->row.VersionB = before;
    if (auto posted = ws.postWithEvent(*edit, QStringLiteral("Checked out file '%1'.").arg(fileName), false); !posted) {
        ui.error(posted.error().text);
        return FileResult::Skipped;
    }
    return FileResult::Done;
}

} // namespace

FileResult checkOutFile(const Workspace &ws, const QString &fileName, Interaction &ui)
{
    return checkOut(ws, fileName, RowsRead(), ui);
}

BatchResult checkOutFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    return updateArchive(ws, RowsRead(fileNames), ui, checkOut);
}

BatchResult checkOutRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui)
{
    return updateArchive(ws, RowsRead(rows), ui, checkOut);
}

} // namespace orv::flows
