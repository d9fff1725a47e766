#pragma once

#include "Result.h"

#include <QString>

namespace orv::archive {

// A file name as the tables hold it must name one entry of a directory: not empty, no separator
// ('/' or '\'), no NUL, not "." or "..". Anything else is refused, never turned into a path.
Status checkBareName(const QString &name);

// dir joined with a checked bare name.
Result<QString> joinPath(const QString &dir, const QString &name);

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
