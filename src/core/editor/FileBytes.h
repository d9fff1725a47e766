#pragma once

#include "Result.h"

#include <QByteArray>
#include <QFile>

#include <memory>

struct stat;

namespace orv::editor {

// The bytes of a file as a hex view reads them: the file stays open and only the part shown is
// read, so a large file costs no more memory than a small one. A file that shrinks afterwards
// simply yields fewer bytes. The file's identity, size and last-write time are kept from the
// opening, so a change on disk under the view is noticed.
class FileBytes
{
public:
    // Shows at most `count` bytes, and no more than the file holds now.
    static Result<std::unique_ptr<FileBytes>> open(const QString &path, qint64 count);

    qint64 size() const { return m_size; }
    // Up to `length` bytes from `offset`; fewer past the end of the file.
    QByteArray read(qint64 offset, qint64 length);

    // Whether the file at the path is no longer the one opened: another size, another last-write
    // time, replaced or gone. Looked at on every read until a change is seen; it then stays true.
    bool changedOnDisk();

private:
    struct Stamp
    {
        quint64 device = 0, inode = 0;
        qint64 size = -1, seconds = 0, nanoseconds = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const struct stat &st);

    FileBytes() = default;

    QFile m_file;
    Stamp m_opened;
    bool m_changed = false;
    qint64 m_size = 0;
    qint64 m_cacheStart = 0;
    QByteArray m_cache;
};

} // namespace orv::editor
