#pragma once

#include "Workspace.h"

namespace orv::flows {

// What the properties dialog shows of a file's stored copy: the master copy of the current
// version, or the file of one archived version.
struct FileProperties
{
    QString caption; // "%s Properties"
    QString storedPath;
    QString masterLocation;
    QString privateLocation; // "[N/A] - Archived" for an archived version
    QString size; // "%2.0n Bytes" plain, as the lists show it, and on a second line the stored file's size
    QString compressed;
    QString version;
    QString status;
    QString category;
    QString shortName; // the file system keeps no short names here: the stored file's name
    QString created; // "dd mmmm yyyy  hh:nn:ss", local time
    QString modified;
    QString accessed; // "dd mmmm yyyy"
    QString description; // the file's; versions have none of their own
    bool archived = false;
};

// The current file of a master list entry, with the entry's status and version texts.
Result<FileProperties> currentFileProperties(const Workspace &ws, const db::FileRow &row, const QString &statusText,
                                             const QString &versionText);
// An archived version (hundredths) of a file; fails when its row or the file's row is gone.
Result<FileProperties> archivedFileProperties(const Workspace &ws, const QString &fileName, int verNo);

// "Unable to load file." with the stored file's path: the stored copy is missing.
QString unableToLoadText(const QString &path);
QString archivedStatusText();

} // namespace orv::flows
