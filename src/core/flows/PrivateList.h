#pragma once

#include "Workspace.h"

namespace orv::flows {

struct PrivateRow
{
    QString name;
    QString sizeText; // thousands separators
    qint64 size = 0;
    QString refusal; // why the file cannot be added ("its name is not ..."); empty when it can
};

struct PrivateList
{
    QString caption; // "Path: %s"
    QList<PrivateRow> rows;
    QString hint; // "%d File(s)."
};

// The files of the private directory and its subfolders that are not under version control, named
// by their paths: those matching the project's filters in filter order (every file with anyFile,
// the "*.*" button), by name within a filter, normal files only (no hidden files or folders, no
// links followed). A file matching several filters is listed once, where its
// first filter puts it. A file whose path is not UTF-8 text is listed under its escaped path, with
// the reason it cannot be added.
Result<PrivateList> buildPrivateList(const Workspace &ws, bool anyFile);
// buildPrivateList, then the event "Refreshed private directory.".
Result<PrivateList> refreshPrivateList(const Workspace &ws, bool anyFile);

// The files under a folder of the private directory (empty: the whole directory), its subfolders
// included unless subfolders is false, that are not under version control and whose names match
// one of the project's filters; as file names, in name order. Hidden files and folders are left
// out; links are not followed. A folder that is not one, or is reached through a link, fails.
Result<QStringList> privateFilesUnder(const Workspace &ws, const QString &folder, bool subfolders = true);

QString notPrivateFolderText(const QString &dir, const QString &privateDir);

// The project's filters in order, empty ones left out.
QStringList projectPatterns(const db::ProjectRow &project);

// The private list's folder column, shown when files in folders are listed.
constexpr int PrivateFolderColumn = 2;

// The private list's sort order on a column (0 name without its folder, 1 size, 2 folder then
// name): names as text by character code, sizes as numbers; always ascending.
bool privateRowLess(const PrivateRow &a, const PrivateRow &b, int column);

} // namespace orv::flows
