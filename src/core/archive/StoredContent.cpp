/*
 * Reads stored files by path: one function streams the unscrambled payload from behind the tag,
 * the other splits the path into folder and name and leaves the comparison to a DirectoryStore.
 */
#include "StoredContent.h"

#include "DirectoryStore.h"
#include "FileHandle.h"
#include "Transfer.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orv::archive {

Status readStored(const QString &storedPath, const ByteSink &sink)
{
    auto in = openSource(storedPath, StoredTagSize);
    if (!in)
        return fail(in.error());
    return streamSource(*in, true, sink);
}

bool sameAsStored(const QString &plainPath, const QString &storedPath)
{
    const QFileInfo stored(storedPath);
    return DirectoryStore(stored.path()).sameAsPlain(plainPath, stored.fileName());
}

} // namespace orv::archive
