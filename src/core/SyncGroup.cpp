#include "SyncGroup.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <set>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orv {

namespace {

// Files a group holds before it syncs them unasked: bounds what a lost machine can take with it
// and the descriptors held open.
constexpr size_t kGroupFiles = 256;
// Files from which a group flushes their file systems whole rather than each file and directory.
constexpr size_t kWholeDiskFiles = 32;
// Threads that sync at once: enough for the disk to gather the syncs into one flush.
constexpr size_t kSyncThreads = 8;

struct Pending
{
    std::vector<int> fds;
    std::set<QByteArray> dirs;
};

std::atomic<qint64> g_fileSyncs {0};
std::atomic<qint64> g_dirSyncs {0};

thread_local SyncGroup *t_open = nullptr;
thread_local Pending t_pending;
thread_local int t_failed = 0; // errno of a sync no caller has been told of yet

// Whether a file lives on a disk of this machine: a shared drive's client may not flush a whole
// file system on request, so its files are synced one by one.
bool onLocalDisk(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
        return true;
    default:
        return false;
    }
}

Status syncAll(Pending &p)
{
    std::vector<int> fds = std::exchange(p.fds, {});
    std::set<QByteArray> dirs = std::exchange(p.dirs, {});
    int firstError = 0;
    if (fds.size() >= kWholeDiskFiles && std::all_of(fds.begin(), fds.end(), onLocalDisk)) {
        // Many files: one flush of each file system that holds them takes their bytes and their
        // names (the directories) together, one journal commit instead of one a file.
        std::set<dev_t> devices;
        for (const int fd : fds) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                firstError = firstError ? firstError : errno;
            } else if (devices.insert(st.st_dev).second && ::syncfs(fd) != 0 && !firstError) {
                firstError = errno;
            }
        }
        g_fileSyncs += qint64(devices.size());
        for (const int fd : fds)
            ::close(fd);
        fds.clear();
        dirs.clear();
    }
    if (!fds.empty()) {
        std::vector<int> errors(fds.size(), 0);
        const size_t threads = std::min(kSyncThreads, fds.size());
        auto work = [&](size_t from) {
            for (size_t i = from; i < fds.size(); i += threads)
                if (::fdatasync(fds[i]) != 0)
                    errors[i] = errno;
        };
        std::vector<std::thread> workers;
        for (size_t t = 1; t < threads; ++t) {
            try {
                workers.emplace_back(work, t);
            } catch (const std::system_error &) { // no thread to spare: this one syncs that share too
                work(t);
            }
        }
        work(0);
        for (auto &w : workers)
            w.join();
        g_fileSyncs += qint64(fds.size());
        for (size_t i = 0; i < fds.size(); ++i) {
            ::close(fds[i]);
            if (!firstError)
                firstError = errors[i];
        }
    }
    // The names the files took: once per directory.
    for (const QByteArray &dir : dirs)
        if (const int failed = syncDirectory(dir); failed && !firstError)
            firstError = failed;
    if (!firstError)
        firstError = std::exchange(t_failed, 0);
    if (firstError)
        return fail(QStringLiteral("Cannot force the files written to disk: %1").arg(QString::fromLocal8Bit(std::strerror(firstError))),
                    firstError);
    return {};
}

} // namespace

int syncDirectory(const QByteArray &dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0; // nothing to sync there: whatever is in it was not written through it
    ++g_dirSyncs;
    const int failed = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return failed;
}

SyncGroup::SyncGroup()
    : m_outer(t_open)
{
    t_open = this;
}

SyncGroup::~SyncGroup()
{
    (void)close();
}

Status SyncGroup::close()
{
    if (std::exchange(m_closed, true))
        return {};
    t_open = m_outer;
    // An inner group leaves its files to the one around it.
    return t_open ? Status() : syncAll(t_pending);
}

void SyncGroup::close(Interaction &ui)
{
    if (auto synced = close(); !synced)
        ui.error(synced.error().text);
}

bool SyncGroup::take(int fd, const QByteArray &dir)
{
    if (!t_open)
        return false;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    t_pending.fds.push_back(copy);
    t_pending.dirs.insert(dir);
    if (t_pending.fds.size() >= kGroupFiles)
        if (auto synced = syncAll(t_pending); !synced)
            t_failed = synced.error().code; // told at the next sync asked for
    return true;
}

SyncGroup::Counts SyncGroup::counts()
{
    return {g_fileSyncs.load(), g_dirSyncs.load()};
}

void SyncGroup::countSynced(bool directory)
{
    ++(directory ? g_dirSyncs : g_fileSyncs);
}

Status SyncGroup::syncPending()
{
    if (t_pending.fds.empty() && t_pending.dirs.empty() && !t_failed)
        return {};
    return syncAll(t_pending);
}

} // namespace orv
