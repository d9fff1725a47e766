#include "StoredContent.h"

#include "FileHandle.h"
#include "Transfer.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orv::archive {

Status readStored(const QString &storedPath, const ByteSink &sink)
{
    auto in = openSource(storedPath, StoredTagSize);
    if (!in)
        return fail(in.error());
    return streamSource(*in, true, sink);
}

bool sameAsStored(const QString &plainPath, const QString &storedPath)
{
    auto plain = FileHandle::open(plainPath, FileHandle::Access::Read);
    if (!plain)
        return false;
    const auto plainSize = plain->size();
    const QFileInfo stored(storedPath);
    if (!plainSize || !stored.isFile() || stored.size() - StoredTagSize != *plainSize)
        return false;

    const auto buffer = std::make_unique<char[]>(size_t(CopyChunkSize));
    const auto compared = readStored(storedPath, [&](const char *data, qint64 size) -> Status {
        for (qint64 done = 0; done < size;) {
            const auto got = plain->read(buffer.get(), qMin(CopyChunkSize, size - done));
            if (!got)
                return fail(got.error());
            if (*got == 0 || std::memcmp(buffer.get(), data + done, size_t(*got)) != 0)
                return fail(QStringLiteral("differs"));
            done += *got;
        }
        return {};
    });
    return compared.has_value();
}

} // namespace orv::archive
