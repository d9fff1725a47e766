#pragma once

#include "Interaction.h"
#include "Result.h"

#include <QByteArray>

namespace orv {

// Files written while a group is open on a thread are forced to disk together instead of one by
// one: each writer hands its file to the group, and the group syncs them all at once (from a few
// threads, so the disk takes them in one go), then each of their directories once. A group is
// synced before any transaction of the thread commits, so a row never names a file whose bytes
// may not be on disk yet; otherwise when it holds a bounded number of files, and when it closes.
class SyncGroup
{
public:
    SyncGroup();
    ~SyncGroup(); // syncs what is left
    SyncGroup(const SyncGroup &) = delete;
    SyncGroup &operator=(const SyncGroup &) = delete;

    // Syncs what is left and closes the group, reporting the first failure.
    Status close();
    // The same, with a failure shown in its box.
    void close(Interaction &ui);

    // For a writer whose file (fd, open for writing, in directory dir) is written whole: true when
    // the thread's open group takes over its sync (the file descriptor is copied; the writer may
    // close its own), false when no group is open and the writer syncs it itself.
    static bool take(int fd, const QByteArray &dir);
    // Syncs everything the thread's open group holds; nothing when none is open.
    static Status syncPending();

    // Syncs forced so far by this process, in groups or one by one (for the benchmarks and tests).
    struct Counts
    {
        qint64 files = 0;
        qint64 directories = 0;
    };
    static Counts counts();
    // Counts a sync a writer forced itself.
    static void countSynced(bool directory);

private:
    SyncGroup *m_outer;
    bool m_closed = false;
};

// Forces a directory's entries (the names files took) to disk; 0, or the errno of the failure.
int syncDirectory(const QByteArray &dir);

} // namespace orv
