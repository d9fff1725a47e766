#pragma once

#include "Workspace.h"

namespace orv::flows {

// Marks an available file checked out by the user and touches the private copy. The row is taken
// under its lock and its status tested again there, so of two users checking out the same file at
// once exactly one gets it. Done, or Skipped with the reason shown.
FileResult checkOutFile(const Workspace &ws, const QString &fileName, Interaction &ui);

// Checks a file checked out by the user back in. Unchanged when the private copy still carries
// the check-out stamp and holds the master copy's bytes: the file is released and the copy gets
// back the stamp of the version it holds. Otherwise a new version: the master copy is archived
// (when the project keeps a history), the version number rises by 0.01, the comment header is
// written where the project asks for it, and the private copy becomes the master copy. The new
// master copy is put in place only together with its row; a failed upload changes nothing.
FileResult checkInFile(const Workspace &ws, const QString &fileName, Interaction &ui);

// The batches of the master view: each file in order, then the other users are told to refresh.
BatchResult checkOutFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui);
BatchResult checkInFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui);
// The same on rows the caller has just read: each file's row is not looked up again before its
// lock (under which it is read and tested anyway).
BatchResult checkOutRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui);
BatchResult checkInRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui);

QString openInEditorText(const QString &fileName);

} // namespace orv::flows
