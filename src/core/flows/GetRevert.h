#pragma once

#include "MasterList.h"
#include "Workspace.h"

namespace orv::flows {

// Fetches the master copy into the private directory and gives the copy the current version's
// stamp (read-only when the user asks for it). A failed download skips the file's remaining steps,
// so an old copy never takes the current version's stamp.
FileResult fetchFile(const Workspace &ws, const QString &fileName, Interaction &ui);
// The same for a row already read (and perhaps held under its lock): the current version named by
// row goes over the private copy at privatePath. Failures are reported.
Status fetchCurrentVersion(const Workspace &ws, const db::FileRow &row, const QString &privatePath, bool readOnly, Interaction &ui);

// The master view's Get: every named file in order.
BatchResult getFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui);
// The same on rows the caller has just read: each file's row is not looked up again.
BatchResult getRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui);

// Fetches every file the master list shows as new or changed, selected or not.
BatchResult synchronise(const Workspace &ws, const MasterList &list, Interaction &ui);

// Puts the last checked-in version back over the private copies after a confirmation; the files
// stay checked out. A declined question gives an aborted result.
BatchResult revertFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui);
BatchResult revertRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui);

QString revertQuestion();

} // namespace orv::flows
