#pragma once

#include "Result.h"
#include "Session.h"

namespace orv::admin {

// The same directory: as text once normalised, or as the directory the two names lead to (a link,
// "..", a doubled separator).
bool sameDirectory(const QString &a, const QString &b);

// Files of different kinds never share a directory: a project's master directory is not the shared
// data directory, nor any user's private directory, nor another project's master directory; a
// private directory is not the data directory nor any project's master directory. Each gives the
// text of the first clash found, or an empty text when there is none.
Result<QString> masterDirectoryClash(Session &session, const QString &dir, int ownCode);
// A private directory is a folder of its own, never the root of the file system nor the user's
// home directory itself: clean-up deletes there, and a backup packs everything under it. Gives the
// refusal's text, or an empty text.
QString privateDirectoryTooWide(const QString &dir);
// The chosen project's own master directory is left to the caller, which has its own text for it.
Result<QString> privateDirectoryClash(Session &session, const QString &dir, int projectCode);

} // namespace orv::admin
