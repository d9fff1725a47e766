/*
 * Hands out byte ranges of an open file through a cache of one block, and watches whether the path
 * still leads to the same file. Opening fixes the size and takes a stamp from the handle; a read
 * first checks the path against that stamp, then refills the cache if the range lies outside it.
 */
#include "FileBytes.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace orv::editor {

namespace {
constexpr qint64 BlockSize = 64 * 1024;
}

Result<std::unique_ptr<FileBytes>> FileBytes::open(const QString &path, qint64 count)
{
    std::unique_ptr<FileBytes> bytes(new FileBytes);
    bytes->m_file.setFileName(path);
    if (!bytes->m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(bytes->m_file.errorString());
    struct stat st
    {
    };
    if (::fstat(bytes->m_file.handle(), &st) == 0)
        bytes->m_opened = stampOf(st);
    bytes->m_size = std::clamp<qint64>(count, 0, bytes->m_file.size());
    return bytes;
}

FileBytes::Stamp FileBytes::stampOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

bool FileBytes::changedOnDisk()
{
    struct stat st
    {
    };
    // Asks by path, not by handle, since a replaced file leaves the handle on the old one.
    if (!m_changed)
        m_changed = ::stat(QFile::encodeName(m_file.fileName()).constData(), &st) != 0 || !(stampOf(st) == m_opened);
    return m_changed;
}

QByteArray FileBytes::read(qint64 offset, qint64 length)
{
    changedOnDisk();
    length = std::min(length, m_size - offset);
    if (offset < 0 || length <= 0)
        return {};
    if (offset < m_cacheStart || offset + length > m_cacheStart + m_cache.size()) {
        m_cacheStart = offset - offset % BlockSize;
        // A range across a block border is read whole: 16 bytes at 65530 start the block at 0 and
        // want 65546.
        const qint64 want = std::max(BlockSize, offset + length - m_cacheStart);
        m_cache = m_file.seek(m_cacheStart) ? m_file.read(want) : QByteArray();
        if (offset + length > m_cacheStart + m_cache.size())
            length = std::max<qint64>(0, m_cacheStart + m_cache.size() - offset);
    }
    return m_cache.mid(offset - m_cacheStart, length);
}

} // namespace orv::editor
