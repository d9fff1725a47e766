#pragma once

#include "Interaction.h"
#include "Result.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::archive {

class FileHandle;

// A version stamp is a file's last-write time in local time, packed as a DOS date-time: date in
// the high 16 bits, time in the low 16, two-second resolution. -1 means "could not be opened".
constexpr qint32 NoStamp = -1;

// Times before 1980 or after 2107 fall outside the packed form and are clamped to its ends.
qint32 toStamp(const QDateTime &time);
// Invalid when the stamp holds no real date and time (NoStamp, month 0, ...).
QDateTime fromStamp(qint32 stamp);

// The stamp of a file, or NoStamp when it cannot be opened (missing, or held by another copy).
qint32 getVersion(const QString &path);
// The stamp from the file's directory entry, without opening it: for reading many files at once
// (a list refresh). NoStamp when the file is missing or not a regular file.
qint32 statVersion(const QString &path);
// Reads the stamps of many files of one directory on worker threads while the caller goes on
// naming them (a list refresh streaming rows from the database): add() names in order, stamps()
// waits and returns their stamps in that order. One worker fewer than the machine has cores, so
// that the caller keeps one to itself.
class StampReader
{
public:
    explicit StampReader(const QString &dir);
    ~StampReader();
    StampReader(const StampReader &) = delete;
    StampReader &operator=(const StampReader &) = delete;

    // A file name relative to the directory; an empty name gets NoStamp.
    void add(const QString &name);
    QList<qint32> stamps();

private:
    void queuePending();
    void work(); // reads queued batches until the queue is empty and no more will come
    void finish();

    struct Batch
    {
        size_t index;
        QStringList names;
    };
    int m_dirFd = -1;
    QStringList m_pending;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<Batch> m_queue;
    std::vector<QList<qint32>> m_results; // by batch index
    bool m_done = false; // no more batches will come
    std::vector<std::thread> m_workers;
};

// Sets the file's last-write time from a stamp; the file must be writable.
Status setVersion(const QString &path, qint32 stamp, Interaction &ui);
// The same on a file already open.
Status setVersion(const FileHandle &file, qint32 stamp, Interaction &ui);
// Makes the file writable and its last-write time now; the contents stay as they are.
Status touchFile(const QString &path, Interaction &ui);

} // namespace orv::archive
