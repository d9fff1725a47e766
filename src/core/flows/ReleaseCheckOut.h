#pragma once

#include "Workspace.h"

namespace orv::flows {

// The administrator frees a file another user holds: the file becomes available at its last
// checked-in version, the holder's private copy is left alone, the holder is sent a notice and an
// important event is written. The holder's later check-in of the file is refused. Each file is
// confirmed with its holder named; a declined file is skipped.
FileResult releaseCheckOut(const Workspace &ws, const QString &fileName, Interaction &ui);
BatchResult releaseCheckOuts(const Workspace &ws, const QStringList &fileNames, Interaction &ui);

// Frees a checked-out row: available at the version checked out, its stamp back to the one saved
// at check-out, as an unchanged check-in leaves it, so the other users' copies stay current.
void makeAvailable(db::FileRow &row);

QString releaseAdministratorOnlyText();
QString releaseQuestionText(const QString &fileName, const QString &holder, const QString &fullName);
QString notCheckedOutText(const QString &fileName);
// The notice the holder gets; by is the administrator's initials.
QString releasedNoticeText(const QString &fileName, const QString &projectDescription, const QString &by);

} // namespace orv::flows
