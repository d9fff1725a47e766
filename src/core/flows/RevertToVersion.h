#pragma once

#include "Workspace.h"

namespace orv::flows {

// Makes an archived version of a file the master copy again, after a confirmation, and deletes
// every later version (the chosen one's row too: it is current now). Both rows are checked before
// anything in the master directory changes; the row is held under its lock throughout, and the
// chosen version replaces the master copy in one rename, together with its row. The recorded size
// becomes the version's size; the user's private copy gets the version's bytes and a fresh stamp.
// Other users are told to refresh. Refused while another user has the file checked out. Returns
// whether the file was reverted; refusals are shown.
bool revertToVersion(const flows::Workspace &ws, const QString &fileName, int verNo, Interaction &ui);

QString revertToVersionQuestion(const QString &fileName, int verNo);
QString revertCheckedOutText(const QString &fileName, const QString &holder, const QString &fullName);

} // namespace orv::flows
