#include "FileBytes.h"

#include <algorithm>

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
    bytes->m_size = std::clamp<qint64>(count, 0, bytes->m_file.size());
    return bytes;
}

QByteArray FileBytes::read(qint64 offset, qint64 length)
{
    length = std::min(length, m_size - offset);
    if (offset < 0 || length <= 0)
        return {};
    if (offset < m_cacheStart || offset + length > m_cacheStart + m_cache.size()) {
        m_cacheStart = offset - offset % BlockSize;
        const qint64 want = std::max(BlockSize, offset + length - m_cacheStart);
        m_cache = m_file.seek(m_cacheStart) ? m_file.read(want) : QByteArray();
        if (offset + length > m_cacheStart + m_cache.size())
            length = std::max<qint64>(0, m_cacheStart + m_cache.size() - offset);
    }
    return m_cache.mid(offset - m_cacheStart, length);
}

} // namespace orv::editor
