#include "Transfer.h"

#include "AtomicFile.h"
#include "Attributes.h"
#include "FileError.h"
#include "FileHandle.h"

#include <QFileInfo>

#include <cerrno>
#include <memory>

namespace orv::archive {

void scrambleChunk(char *data, qint64 count, qint64 pos, qint64 total)
{
    auto key = static_cast<unsigned char>((total - pos) & 0xFF);
    for (qint64 k = 0; k < count; ++k, --key)
        data[k] = static_cast<char>(static_cast<unsigned char>(data[k]) ^ key);
}

namespace {

QString bareName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

Status transferFile(const QString &source, const QString &destination, bool scrambled, TagMode tag)
{
    auto in = FileHandle::open(source, FileHandle::Access::Read);
    if (!in)
        return fail(in.error());
    const auto length = in->size();
    if (!length)
        return fail(length.error());
    const qint64 offset = tag == TagMode::Skip ? StoredTagSize : 0;
    if (*length < offset)
        return fail(QStringLiteral("'%1' is too short to be a stored file.").arg(source), ENODATA);
    ORV_TRY(in->seek(offset));
    const qint64 total = *length - offset;

    auto out = AtomicFile::create(destination);
    if (!out)
        return fail(out.error());
    if (tag == TagMode::Write)
        ORV_TRY(out->write(StoredTag, StoredTagSize));

    const qint64 bufferSize = qBound(qint64(1), total, CopyChunkSize);
    const auto buffer = std::make_unique<char[]>(size_t(bufferSize));
    for (qint64 pos = 0; pos < total;) {
        const auto got = in->read(buffer.get(), qMin(bufferSize, total - pos));
        if (!got)
            return fail(got.error());
        if (*got == 0) // the source shrank while we read it
            return fail(systemError(EIO, "Cannot read", source));
        if (scrambled)
            scrambleChunk(buffer.get(), *got, pos, total);
        ORV_TRY(out->write(buffer.get(), *got));
        pos += *got;
    }
    return out->commit();
}

Status uploadFile(const QString &privatePath, const QString &masterPath, bool makeReadOnly, Interaction &ui,
                  const EventSink &events)
{
    if (QFileInfo::exists(masterPath))
        (void)makeArchive(masterPath);
    const auto done = transferFile(privatePath, masterPath, true, TagMode::Write);
    if (!done) {
        reportFileError(bareName(privatePath), done.error().code, ui, events);
        return done;
    }
    if (makeReadOnly)
        (void)archive::makeReadOnly(privatePath);
    if (events)
        events(QStringLiteral("Uploaded file '%1' to server.").arg(bareName(masterPath)), false);
    return {};
}

Status downloadFile(const QString &storedPath, const QString &plainPath, Interaction &ui, const EventSink &events)
{
    if (QFileInfo::exists(plainPath))
        (void)makeArchive(plainPath);
    const auto done = transferFile(storedPath, plainPath, true, TagMode::Skip);
    if (!done) {
        reportFileError(bareName(storedPath), done.error().code, ui, events);
        return done;
    }
    if (events)
        events(QStringLiteral("Downloaded file '%1' to private directory.").arg(bareName(plainPath)), false);
    return {};
}

} // namespace orv::archive
