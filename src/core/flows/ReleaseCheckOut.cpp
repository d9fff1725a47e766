/*
 * Frees a file another user holds, on the administrator's word: the row is looked up, the question
 * asked, the row locked and tested again, posted, and the former holder told. The batch form sends
 * each name along the same path through runBatch and gathers the results. A file that stops before
 * its row is posted counts as skipped; once posted it counts as done, whatever happens to the
 * notice.
 */
#include "ReleaseCheckOut.h"

#include "FileStatus.h"
#include "db/TableAccess.h"
#include "messaging/MessageQueue.h"

#include <QDateTime>

namespace orv::flows {

QString releaseAdministratorOnlyText()
{
    return QStringLiteral("Only the administrator can release\na file checked out by another user.");
}

QString releaseQuestionText(const QString &fileName, const QString &holder, const QString &fullName)
{
    return QStringLiteral("Release the check-out of '%1'\nheld by '%2' (%3)?\n\n"
                          "The file becomes available at its last checked-in version;\n"
                          "changes in the holder's private copy are not stored.")
        .arg(fileName, holder, fullName);
}

QString notCheckedOutText(const QString &fileName)
{
    return QStringLiteral("'%1' is not checked out.\n\nThis file will be skipped.").arg(fileName);
}

QString releasedNoticeText(const QString &fileName, const QString &projectDescription, const QString &by)
{
    return QStringLiteral("Your check-out of file '%1'\n(project '%2') was released by '%3'.\n\n"
                          "Your private copy was left as it is; check the\nfile out again to store your changes.")
        .arg(fileName, projectDescription, by);
}

// Changes the row in memory only; the caller holds the lock and posts it. VersionB must be copied
// before it is cleared: VersionA 900 and VersionB 700 become 700 and 0, while the other order
// would leave both at 0 and lose the stamp.
void makeAvailable(db::FileRow &row)
{
    row.Status = StateAvailable;
    row.VersionA = row.VersionB;
    row.VersionB = 0;
}

FileResult releaseCheckOut(const Workspace &ws, const QString &fileName, Interaction &ui)
{
    if (ws.currentUser() != db::administratorInits()) {
        ui.error(releaseAdministratorOnlyText());
        return FileResult::Skipped;
    }
    const auto found = ws.fileForFlow(fileName, ui, QStringLiteral("\n\nThis file will be skipped."));
    if (!found)
        return FileResult::Skipped;
    if (found->Status != StateCheckedOut) {
        ui.error(notCheckedOutText(fileName));
        return FileResult::Skipped;
    }
    // Kept from before the question, so that the row read under the lock can be compared with the
    // holder named in it.
    const QString holder = found->LastEdit;
    if (!ui.confirm(releaseQuestionText(fileName, holder, fullNameOf(ws, holder))))
        return FileResult::Skipped;

    // Locked only after the answer, so nobody waits for the row while the question is open.
    auto edit = ws.lockForFlow(*found, ui);
    if (!edit)
        return FileResult::Skipped;
    // Checked in, or released and taken by someone else, while the question was open.
    if (edit->row.Status != StateCheckedOut || edit->row.LastEdit != holder) {
        edit->cancel();
        ui.error(QStringLiteral("'%1' changed since it was selected.\n\nThis file will be skipped.").arg(fileName));
        return FileResult::Skipped;
    }
    makeAvailable(edit->row);
    if (auto posted = edit->post(); !posted) {
        ui.error(posted.error().text);
        return FileResult::Skipped;
    }
    ws.log(QStringLiteral("Released file '%1' checked out by '%2'.").arg(fileName, holder), true);

    if (holder == ws.currentUser())
        return FileResult::Done;
    // An account that is gone (or the support account) has no queue to tell.
    auto recipient = messaging::findRecipient(*ws.session, holder);
    // Two separate outcomes: a failed lookup is shown, while a lookup that finds no recipient
    // passes silently. Neither undoes the release, which is already posted.
    if (!recipient) {
        ui.error(recipient.error().text);
    } else if (*recipient) {
        const QString text = releasedNoticeText(fileName, ws.project.Description, ws.currentUser());
        if (auto sent = messaging::postRow(*ws.session, holder, messaging::MsgReleased, text, QDateTime::currentDateTime()); !sent)
            ui.error(sent.error().text);
    }
    return FileResult::Done;
}

BatchResult releaseCheckOuts(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    BatchResult result;
    runBatch(ws, fileNames, QStringLiteral("Updating Archive ..."), ui, result,
             [&](const QString &name) { return releaseCheckOut(ws, name, ui); });
    return result;
}

} // namespace orv::flows
