#pragma once

#include "Result.h"

#include <QString>

namespace orv::archive {

// The longest file name the tables hold (the Filename field), in characters.
constexpr qsizetype MaxFileNameLength = 255;

// A bare name must name one entry of a directory: not empty, no separator ('/' or '\'), no NUL,
// not "." or "..". Anything else is refused, never turned into a path.
Status checkBareName(const QString &name);

// A file name as the tables hold it: its path relative to the private directory, '/' between
// bare names (a file directly in the private directory has none). Each folder is a bare name the
// master directory does not keep for itself, and the whole fits the Filename field.
Status checkFileName(const QString &name);

// The folder part of a file name ("src/ui" for "src/ui/main.c"), empty for a top-level file.
QString folderOf(const QString &fileName);
// The last component of a file name.
QString baseNameOf(const QString &fileName);
// Order by folder, then by name within a folder, as text by character code.
bool folderLess(const QString &a, const QString &b);
// Whether a file lies in a folder or any of its subfolders; every file lies in the empty folder.
bool isInFolder(const QString &fileName, const QString &folder);

// dir joined with a checked bare name.
Result<QString> joinPath(const QString &dir, const QString &name);

// dir joined with a checked file name. A folder on the way that is a symbolic link is refused:
// the name would lead out of dir.
Result<QString> joinFilePath(const QString &dir, const QString &fileName);

// Makes the folders of a checked file name under dir that are not there yet, never through a
// symbolic link, and returns dir joined with the name. A folder on the way that is a link or a
// file fails.
Result<QString> makeFoldersFor(const QString &dir, const QString &name);

// The file name of an archived version: its unique number in eight digits + ".orv".
QString archivedFileName(qint32 unique);

// Whether a name is one the master directory uses for files of its own: an archived version's
// (eight digits + ".orv"), the directory write test's, or a staged master copy's. Compared without
// regard to case, as a shared drive may do. A project file of such a name would overwrite one of
// them or be overwritten by it.
bool isReservedName(const QString &name);

// Whether the last component of a store's key is a hidden name under which a writer puts a file
// before its rename (a temporary, an upload, a staged copy): what an interrupted transfer leaves.
bool isTransferLeftover(const QString &key);

} // namespace orv::archive
