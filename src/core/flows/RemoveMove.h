#pragma once

#include "Workspace.h"

namespace orv::flows {

// Takes files out of the project after a confirmation: the row and the history rows go first (in
// one transaction, under the row lock, refused when the file was checked out meanwhile), then the
// archived version files and the master copy. Private copies stay, writable. Other users are told
// to refresh. A declined question gives an aborted result.
BatchResult removeFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui);
// The same on rows the caller has just read: each file's row is not looked up again before its
// lock (under which it is read and tested anyway).
BatchResult removeRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui);

// Moves files of the category shown (currentCategory; empty at the project root, which is
// refused) to another category of the project. Moving to the category shown does nothing. Returns
// whether the files were moved; refusals are shown.
bool moveFilesToCategory(const Workspace &ws, const QString &target, const QString &currentCategory, const QStringList &fileNames,
                         Interaction &ui);

QString removeQuestion();
QString moveFromRootText();

} // namespace orv::flows
