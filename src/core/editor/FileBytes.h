#pragma once

#include "Result.h"

#include <QByteArray>
#include <QFile>

#include <memory>

namespace orv::editor {

// The bytes of a file as a hex view reads them: the file stays open and only the part shown is
// read, so a large file costs no more memory than a small one. A file that shrinks afterwards
// simply yields fewer bytes.
class FileBytes
{
public:
    // Shows at most `count` bytes, and no more than the file holds now.
    static Result<std::unique_ptr<FileBytes>> open(const QString &path, qint64 count);

    qint64 size() const { return m_size; }
    // Up to `length` bytes from `offset`; fewer past the end of the file.
    QByteArray read(qint64 offset, qint64 length);

private:
    FileBytes() = default;

    QFile m_file;
    qint64 m_size = 0;
    qint64 m_cacheStart = 0;
    QByteArray m_cache;
};

} // namespace orv::editor
