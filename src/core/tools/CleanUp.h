#pragma once

#include "Interaction.h"
#include "Result.h"

#include <QStringList>

namespace orv {
class Session;
}

namespace orv::tools {

// A pattern names files directly in the private directory: a folder part or ".." is refused.
Status checkCleanUpPattern(const QString &pattern);

// The names of the files directly in dir matching each pattern (wildcards * and ?), pattern by
// pattern: a file matching two patterns is listed twice. Directories and hidden files are left
// out; a symbolic link is listed as itself. No filter: "You must specify at least one ...".
// Nothing matched: "The selection criteria excludes ...". A refused pattern fails.
Result<QStringList> cleanUpMatches(const QString &dir, const QStringList &patterns, Interaction &ui);

// Deletes the named files of dir (read-only ones too; a link is removed, never followed) and
// reports the count; a file that cannot be deleted is not counted. Logs "Cleaned up '%d' file(s).".
int deleteCleanUpFiles(Session &session, const QString &dir, const QStringList &names, Interaction &ui);

} // namespace orv::tools
