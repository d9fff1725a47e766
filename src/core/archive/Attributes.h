#pragma once

#include "Result.h"

#include <QString>

namespace orv::archive {

// Neither works through a symbolic link: a link is refused (symLinkError).
// "Archive": the owner may write again. Done before a file is overwritten or deleted.
Status makeArchive(const QString &path);
// "Read-only": every write bit cleared. Protects a private copy the user has not checked out.
Status makeReadOnly(const QString &path);

} // namespace orv::archive
