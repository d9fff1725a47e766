#include "Attributes.h"

#include "FileHandle.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace orv::archive {

namespace {

Status changeMode(const QString &path, mode_t add, mode_t remove)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return fail(systemError(errno, "Cannot change the attributes of", path));
    const mode_t mode = ((st.st_mode & 07777) | add) & ~remove;
    if (::chmod(native.constData(), mode) != 0)
        return fail(systemError(errno, "Cannot change the attributes of", path));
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
