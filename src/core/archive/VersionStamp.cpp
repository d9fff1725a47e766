/*
 * Turns file times into packed stamps and back, and reads and sets them on files. pack() and
 * fromStamp() are the two halves of the format; reading ends in stampOf(), setting in
 * setLastWrite(). StampReader spreads the reading over threads: the caller's thread fills batches,
 * workers take them from a queue guarded by m_mutex, and stamps() closes the queue, helps to empty
 * it and joins the results in batch order.
 */
#include "VersionStamp.h"

#include "Attributes.h"
#include "FileHandle.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orv::archive {

namespace {

constexpr int FirstYear = 1980;
constexpr int LastYear = FirstYear + 127;

Status setLastWrite(const FileHandle &file, const timespec &when)
{
    // The first entry is the access time, which UTIME_OMIT leaves alone.
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    if (::futimens(file.fd(), times) != 0)
        return fail(systemError(errno, "Cannot set the time of", file.path()));
    return {};
}

// The packed form of a local date and time; dates outside 1980..2107 are clamped to its ends.
qint32 pack(int year, int month, int day, int hour, int minute, int second)
{
    if (year < FirstYear) {
        year = FirstYear;
        month = day = 1;
        hour = minute = second = 0;
    } else if (year > LastYear) {
        year = LastYear;
        month = 12;
        day = 31;
        hour = 23;
        minute = 59;
        second = 58;
    }
    // For 2024-03-15 10:30:21 the date is 44 << 9 | 3 << 5 | 15 = 0x586F and the clock 10 << 11 |
    // 30 << 5 | 10 = 0x53CA, which reads back as 10:30:20. Years from 2044 on set the top bit, so
    // a real stamp can be negative: compare with NoStamp, not with zero.
    const quint32 date = quint32(year - FirstYear) << 9 | quint32(month) << 5 | quint32(day);
    const quint32 clock = quint32(hour) << 11 | quint32(minute) << 5 | quint32(second / 2);
    return qint32(date << 16 | clock);
}

qint32 stampOf(const struct stat &st)
{
    struct tm local;
    if (!::localtime_r(&st.st_mtim.tv_sec, &local))
        return NoStamp;
    return pack(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

} // namespace

qint32 toStamp(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return pack(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QDateTime fromStamp(qint32 stamp)
{
    // Unsigned, so that the shift brings in zeros when the top bit is set. NoStamp decodes to
    // month 15 and so comes out invalid.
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
    return stampOf(st);
}

qint32 statVersion(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return NoStamp;
    return stampOf(st);
}

namespace {

QList<qint32> statBatch(int dirFd, const QStringList &names)
{
    // Starts filled with NoStamp, so a name that cannot be read still keeps its place in the
    // order.
    QList<qint32> stamps(names.size(), NoStamp);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray name = QFile::encodeName(names.at(i));
        struct stat st;
        if (dirFd >= 0 && !name.isEmpty() && ::fstatat(dirFd, name.constData(), &st, 0) == 0 && S_ISREG(st.st_mode))
            stamps[i] = stampOf(st);
    }
    return stamps;
}

constexpr qsizetype StampBatchSize = 1024;

} // namespace

StampReader::StampReader(const QString &dir)
    : m_dirFd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{ }

StampReader::~StampReader()
{
    // The workers read through m_dirFd, so they are joined before it is closed.
    finish();
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

void StampReader::add(const QString &name)
{
    m_pending << name;
    if (m_pending.size() == StampBatchSize)
        queuePending();
}

void StampReader::queuePending()
{
    {
        const std::lock_guard lock(m_mutex);
        // The batch gets the index of the result slot added right after it. Slots are reached by
        // index and under the lock, because growing the vector may move them while workers run.
        m_queue.push_back({m_results.size(), std::exchange(m_pending, {})});
        m_results.emplace_back();
    }
    m_queued.notify_one();
    // Eight cores give min(7, 4) = 4 workers; one core, or an unknown count reported as 0, still
    // gives 1. A batch starts at most one worker, so a short list starts few threads.
    const size_t wanted = std::min(std::max(std::thread::hardware_concurrency(), 2u) - 1, 4u);
    if (m_workers.size() < wanted) {
        try {
            m_workers.emplace_back(&StampReader::work, this);
        } catch (const std::system_error &) { // no thread to spare: the caller reads the batches
        }
    }
}

void StampReader::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return !m_queue.empty() || m_done; });
        if (m_queue.empty())
            return;
        Batch batch = std::move(m_queue.front());
        m_queue.pop_front();
        // The files are read without the lock, so batches run side by side; statBatch() uses
        // nothing but the batch and the directory descriptor.
        lock.unlock();
        QList<qint32> stamps = statBatch(m_dirFd, batch.names);
        lock.lock();
        m_results[batch.index] = std::move(stamps);
    }
}

void StampReader::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        // Must be set before the call of work() below, which would otherwise wait for ever on an
        // empty queue.
        m_done = true;
    }
    m_queued.notify_all();
    work(); // the caller helps with what is still queued
    for (auto &w : m_workers)
        w.join();
    m_workers.clear();
}

QList<qint32> StampReader::stamps()
{
    if (!m_pending.isEmpty())
        queuePending();
    finish();
    // The workers are joined by now, so the results can be read without the lock.
    QList<qint32> out;
    out.reserve(qsizetype(m_results.size()) * StampBatchSize);
    for (const auto &r : m_results)
        out += r;
    m_results.clear();
    return out;
}

Status setVersion(const QString &path, qint32 stamp, Interaction &ui)
{
    const auto file = FileHandle::open(path, FileHandle::Access::Write);
    if (!file) {
        ui.error(QStringLiteral("SetVersion() failed.\n\n>> unable to open input file."));
        return fail(file.error());
    }
    return setVersion(*file, stamp, ui);
}

Status setVersion(const FileHandle &file, qint32 stamp, Interaction &ui)
{
    const QDateTime when = fromStamp(stamp);
    if (!when.isValid()) {
        ui.error(QStringLiteral("SetVersion() failed.\n\n>> invalid version stamp."));
        return fail(QStringLiteral("%1 is not a valid version stamp.").arg(stamp), EINVAL);
    }
    // The stamp's local time becomes seconds since the epoch, with no fraction.
    return setLastWrite(file, timespec {time_t(when.toSecsSinceEpoch()), 0});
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
    return setLastWrite(*file, timespec {0, UTIME_NOW});
}

} // namespace orv::archive
