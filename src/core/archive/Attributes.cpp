#include "Attributes.h"

#include "FileHandle.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::archive {

namespace {

Status changeMode(const QString &path, mode_t add, mode_t remove)
{
    // The entry itself is held, so that a link put in its place meanwhile is not followed either.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno, "Cannot change the attributes of", path));
    struct stat st;
    int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (!err && S_ISLNK(st.st_mode)) {
        ::close(fd);
        return fail(symLinkError(path));
    }
    if (!err) {
        const mode_t mode = ((st.st_mode & 07777) | add) & ~remove;
        // A descriptor opened for its path only is changed through its /proc entry.
        if (::chmod(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), mode) != 0)
            err = errno;
    }
    ::close(fd);
    if (err)
        return fail(systemError(err, "Cannot change the attributes of", path));
    return {};
}

} // namespace

Status makeArchive(const QString &path)
{
    return changeMode(path, S_IWUSR, 0);
}

Status makeReadOnly(const QString &path)
{
    return changeMode(path, 0, S_IWUSR | S_IWGRP | S_IWOTH);
}

} // namespace orv::archive
