#pragma once

#include "FileStatus.h"
#include "Workspace.h"

#include <QMap>

namespace orv::flows {

// One row of the master list.
struct MasterRow
{
    QString filename;
    QString filesize; // as stored
    QString version; // "0.00"
    QString lastEdit;
    QString statusText;
    int image = 2;
    qint64 size = 0; // digitsToInt(filesize), for sorting
    DisplayStatus status = DisplayStatus::Available;
    int catCode = 0;
};

} // namespace orv::flows

Q_DECLARE_TYPEINFO(orv::flows::MasterRow, Q_RELOCATABLE_TYPE);

namespace orv::flows {

struct MasterList
{
    QString category; // empty at the project root
    QString caption;
    QList<MasterRow> rows; // in index order: category code, then file name
    StatusCounts counts;
    // The changed marks this refresh decided, by category description: 1 when the category holds a
    // changed or new file, 0 when it was cleared.
    QMap<QString, int> marks;
};

// The files of the active project (category empty) or of one category, with their status for the
// logged-on user. Reads each listed file's private copy stamp. A folder keeps only the files in it
// and its subfolders; the marks then only set a category's, since files outside it are not seen.
Result<MasterList> buildMasterList(const Workspace &ws, const QString &category = {}, const QString &folder = {});
// buildMasterList, then the event "Refreshed master list.".
Result<MasterList> refreshMasterList(const Workspace &ws, const QString &category = {}, const QString &folder = {});

// The master row of one file, as a refresh would show it; empty when it is not under control.
Result<std::optional<MasterRow>> masterRowOf(const Workspace &ws, const QString &fileName);
// The master row of a file row already read.
MasterRow masterRowFor(const Workspace &ws, const db::FileRow &file);

// The master list's folder column, shown when a project has files in folders.
constexpr int MasterFolderColumn = 5;

// The master list's sort order on a column (0 name without its folder, 1 size, 2 version, 3 last
// edit, 4 status, 5 folder then name): sizes compare as numbers, everything else as text by
// character code; always ascending.
bool masterRowLess(const MasterRow &a, const MasterRow &b, int column);

QString noSuchCategoryText(const QString &category, const QString &project);

} // namespace orv::flows
