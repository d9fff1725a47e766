#include "VersionStamp.h"

#include "Attributes.h"
#include "FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace orv::archive {

namespace {

constexpr int FirstYear = 1980;
constexpr int LastYear = FirstYear + 127;

Status setLastWrite(const FileHandle &file, const timespec &when)
{
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    if (::futimens(file.fd(), times) != 0)
        return fail(systemError(errno, "Cannot set the time of", file.path()));
    return {};
}

} // namespace

qint32 toStamp(const QDateTime &time)
{
    QDateTime local = time.toLocalTime();
    if (local.date().year() < FirstYear)
        local = QDateTime(QDate(FirstYear, 1, 1), QTime(0, 0));
    else if (local.date().year() > LastYear)
        local = QDateTime(QDate(LastYear, 12, 31), QTime(23, 59, 58));
    const QDate d = local.date();
    const QTime t = local.time();
    const quint32 date = quint32(d.year() - FirstYear) << 9 | quint32(d.month()) << 5 | quint32(d.day());
    const quint32 clock = quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
    return qint32(date << 16 | clock);
}

QDateTime fromStamp(qint32 stamp)
{
    const quint32 bits = quint32(stamp);
    const quint32 date = bits >> 16;
    const quint32 clock = bits & 0xFFFF;
    const QDate d(FirstYear + int(date >> 9), int(date >> 5 & 0xF), int(date & 0x1F));
    const QTime t(int(clock >> 11), int(clock >> 5 & 0x3F), int(clock & 0x1F) * 2);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

qint32 getVersion(const QString &path)
{
    const auto file = FileHandle::open(path, FileHandle::Access::Read);
    if (!file)
        return NoStamp;
    struct stat st;
    if (::fstat(file->fd(), &st) != 0)
        return NoStamp;
    const qint64 msecs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return toStamp(QDateTime::fromMSecsSinceEpoch(msecs));
}

Status setVersion(const QString &path, qint32 stamp, Interaction &ui)
{
    const auto file = FileHandle::open(path, FileHandle::Access::Write);
    if (!file) {
        ui.error(QStringLiteral("SetVersion() failed.\n\n>> unable to open input file."));
        return fail(file.error());
    }
    const QDateTime when = fromStamp(stamp);
    if (!when.isValid()) {
        ui.error(QStringLiteral("SetVersion() failed.\n\n>> invalid version stamp."));
        return fail(QStringLiteral("%1 is not a valid version stamp.").arg(stamp), EINVAL);
    }
    return setLastWrite(*file, timespec{time_t(when.toSecsSinceEpoch()), 0});
}

Status touchFile(const QString &path, Interaction &ui)
{
    (void)makeArchive(path); // a failure here shows up as the open failing below
    const auto file = FileHandle::open(path, FileHandle::Access::ReadWrite);
    if (!file) {
        ui.error(QStringLiteral("TouchFile() failed.\n\n>> unable to read/write file."));
        return fail(file.error());
    }
    // Setting the time directly, rather than rewriting the first byte, leaves an empty file empty.
    return setLastWrite(*file, timespec{0, UTIME_NOW});
}

} // namespace orv::archive
