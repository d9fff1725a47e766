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

// A matching file that clean-up never deletes, and why.
struct KeptFile
{
    QString name; // escaped where it is not UTF-8
    QString reason;
};

struct CleanUpMatches
{
    QStringList names; // to delete
    QList<KeptFile> kept;
};

// The files directly in dir matching each pattern (wildcards * and ?), pattern by pattern: a file
// matching two patterns is listed twice. Directories and hidden files are left out; a symbolic
// link is listed as itself. Kept, each once with its reason: the files of the active project the
// user holds checked out (their edits are not checked in), and names that are not UTF-8 text.
// No filter: "You must specify at least one ...". Nothing matched: "The selection criteria
// excludes ...". A refused pattern fails. recursive matches the file names in every folder below
// dir as well (hidden folders and links to folders left out), listed as paths relative to dir.
Result<CleanUpMatches> cleanUpMatches(Session &session, const QString &dir, const QStringList &patterns, Interaction &ui,
                                      bool recursive = false);

// Deletes the named files of dir, names relative to it (read-only ones too; a link is removed, never followed) and
// reports the count; a file that cannot be deleted, or that the user holds checked out, is not
// counted. Logs "Cleaned up '%d' file(s).".
int deleteCleanUpFiles(Session &session, const QString &dir, const QStringList &names, Interaction &ui);

QString checkedOutKeptReason();

} // namespace orv::tools
