/*
 * Wraps a POSIX descriptor so that it is checked, locked and closed in one place, and turns errno
 * values into Error texts that name the path. The public open() overloads meet in one private
 * function, which opens without following a link, refuses what is not a regular file and then
 * takes the lock. Reads and writes loop until the full count is done, and share the descriptor's
 * one file position with seek().
 */
#include "FileHandle.h"

#include "DirectoryListing.h"
#include "FaultSeam.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orv::archive {

QString systemErrorText(int code)
{
    return QString::fromStdString(std::generic_category().message(code));
}

Error systemError(int code, const char *action, const QString &path)
{
    return Error {QLatin1String(action) % QStringLiteral(" '") % path % QStringLiteral("': ") % systemErrorText(code), code};
}

bool isSymLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

Error symLinkError(const QString &path)
{
    return Error {QStringLiteral("'%1' is a symbolic link; it is left alone.").arg(path), ELOOP};
}

Result<FileHandle> FileHandle::open(const QString &path, Access access)
{
    return open(QFile::encodeName(path), path, access);
}

Result<FileHandle> FileHandle::open(const QByteArray &native, Access access)
{
    return open(native, escapedName(native), access);
}

// The native bytes go to the system, while path serves only for messages and is what path()
// returns later.
Result<FileHandle> FileHandle::open(const QByteArray &native, const QString &path, Access access)
{
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW; // a FIFO must not block the open
    switch (access) {
    case Access::Read:
    case Access::ReadUnlocked:
        flags |= O_RDONLY;
        break;
    case Access::Write:
        flags |= O_WRONLY;
        break;
    case Access::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    int fd;
    do {
        fd = faults::shouldFail(faults::Op::Open) ? -1 : ::open(native.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // errno is saved first because the lstat below may overwrite it. ELOOP also comes from a
        // chain of links among the folders, so the last component is looked at before the error is
        // worded as a symbolic link.
        const int err = errno;
        struct stat link;
        const bool isLink = err == ELOOP && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode);
        return fail(isLink ? symLinkError(path) : systemError(err, "Cannot open", path));
    }
    // From here the handle owns the descriptor, so each failing return below closes it, and
    // closing it also gives up the lock.
    FileHandle handle(fd, path);

    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fail(systemError(errno, "Cannot read", path));
    // Only regular files pass, and reads and writes of a regular file never return early for
    // O_NONBLOCK: the flag can stay.
    if (!S_ISREG(st.st_mode))
        return fail(systemError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "Cannot open", path));
    // This size is taken before the lock is held; size() asks the system anew.
    handle.m_sizeAtOpen = qint64(st.st_size);
    if (access == Access::ReadUnlocked)
        return handle;

    // Advisory lock; file systems without locks simply go unlocked.
    const int lock = (access == Access::Read ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(fd, lock);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS)
        return fail(systemError(errno, "Cannot lock", path));
    return handle;
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
FileHandle::FileHandle(FileHandle &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
    , m_sizeAtOpen(other.m_sizeAtOpen)
{ }

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_sizeAtOpen = other.m_sizeAtOpen;
    }
    return *this;
}

FileHandle::~FileHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<qint64> FileHandle::size() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return fail(systemError(errno, "Cannot read", m_path));
    return qint64(st.st_size);
}

Status FileHandle::seek(qint64 offset)
{
    if (::lseek(m_fd, off_t(offset), SEEK_SET) < 0)
        return fail(systemError(errno, "Cannot read", m_path));
    return {};
}

// A single read may bring fewer bytes than asked, so a count below max means the end of the file
// was reached, and 0 that nothing was left. After an error the position may already have moved
// past bytes read earlier in the loop.
Result<qint64> FileHandle::read(char *data, qint64 max)
{
    qint64 done = 0;
    while (done < max) {
        const ssize_t got = ::read(m_fd, data + done, size_t(max - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemError(errno, "Cannot read", m_path));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The system may take only part of the data at a time. On failure, a leading part may already be
// in the file.
Status FileHandle::writeAll(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t put = faults::shouldFail(faults::Op::Write) ? -1 : ::write(m_fd, data + done, size_t(size - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemError(errno, "Cannot write", m_path));
        }
        done += put;
    }
    return {};
}

// The descriptor is given up before the result is known, so a second call, or the destructor, does
// nothing. EINTR is not retried: Linux has released the number by then, and another thread may
// already have reused it.
Status FileHandle::close()
{
    const int fd = std::exchange(m_fd, -1);
    if (fd >= 0 && (::close(fd) != 0 || faults::shouldFail(faults::Op::Close)) && errno != EINTR)
        return fail(systemError(errno, "Cannot write", m_path));
    return {};
}

} // namespace orv::archive
