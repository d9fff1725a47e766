#pragma once

#include "Result.h"
#include "Transfer.h"

#include <QString>
#include <functional>

namespace orv::archive {

// Streams the plain bytes of a stored file (tag dropped, payload unscrambled) to sink. A file too
// short to hold the tag fails before sink is called.
Status readStored(const QString &storedPath, const ByteSink &sink);

// Whether a plain file holds exactly the plain bytes of a stored file. Either file missing or
// unreadable counts as a difference.
bool sameAsStored(const QString &plainPath, const QString &storedPath);

} // namespace orv::archive
