/*
 * Moves files between plain and stored form as streams that end in an atomic replacement.
 * openSource() skips the tag and fixes the payload length, streamSource() passes the payload on
 * chunk by chunk, and an AtomicFile collects the bytes until commit() puts them in place.
 * Uploading goes through transferFile(); the two fetching functions share deliver() and differ in
 * where the bytes come from. Those three report a failure to the user and return it as well.
 */
#include "Transfer.h"

#include "AtomicFile.h"
#include "Attributes.h"
#include "FileError.h"
#include "FileHandle.h"
#include "VersionStamp.h"

#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace orv::archive {

void scrambleChunk(char *data, qint64 count, qint64 pos, qint64 total)
{
    // The key depends on the distance to the payload's end, not on the chunk, so a payload can be
    // cut into chunks of any size. With 300 bytes in total, byte 0 gets 300 mod 256 = 44 and byte
    // 44 gets 0; the unsigned key then wraps to 255 for byte 45.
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

Result<SourceStream> openSource(const QString &path, qint64 skip)
{
    auto in = FileHandle::open(path, FileHandle::Access::Read);
    if (!in)
        return fail(in.error());
    const auto length = in->size();
    if (!length)
        return fail(length.error());
    if (*length < skip)
        return fail(QStringLiteral("'%1' is too short to be a stored file.").arg(path), ENODATA);
    ORV_TRY(in->seek(skip));
    // The length is settled here and the scrambling keys follow from it, so bytes appended during
    // the reading are left out.
    return SourceStream {std::move(*in), *length - skip, path};
}

Status streamSource(SourceStream &in, bool scramble, const ByteSink &sink)
{
    // The lower bound of 1 gives an empty payload a buffer too; the loop then does not run and the
    // sink is not called.
    const qint64 bufferSize = qBound(qint64(1), in.total, CopyChunkSize);
    const auto buffer = std::make_unique<char[]>(size_t(bufferSize));
    for (qint64 pos = 0; pos < in.total;) {
        const auto got = in.file.read(buffer.get(), qMin(bufferSize, in.total - pos));
        if (!got)
            return fail(got.error());
        if (*got == 0) // the file shrank while we read it
            return fail(systemError(EIO, "Cannot read", in.path));
        if (scramble)
            scrambleChunk(buffer.get(), *got, pos, in.total);
        ORV_TRY(sink(buffer.get(), *got));
        pos += *got;
    }
    return {};
}

Status transferFile(const QString &source, const QString &destination, bool scrambled, TagMode tag,
                    const std::function<void(const FileHandle &)> &finish)
{
    auto in = openSource(source, tag == TagMode::Skip ? StoredTagSize : 0);
    if (!in)
        return fail(in.error());
    auto out = AtomicFile::create(destination);
    if (!out)
        return fail(out.error());
    if (tag == TagMode::Write)
        ORV_TRY(out->write(StoredTag, StoredTagSize));
    ORV_TRY(streamSource(*in, scrambled, [&](const char *data, qint64 size) { return out->write(data, size); }));
    if (finish)
        finish(out->file());
    return out->commit();
}

Status uploadFile(const QString &privatePath, const QString &masterPath, bool makeReadOnly, Interaction &ui, const EventSink &events)
{
    // The transfer refuses a read-only destination, so an existing master copy is made writable
    // first.
    if (QFileInfo::exists(masterPath))
        (void)makeArchive(masterPath);
    const auto done = transferFile(privatePath, masterPath, true, TagMode::Write);
    if (!done) {
        reportFileError(bareName(privatePath), done.error(), ui, events);
        return done;
    }
    // Touches the private copy only once the master copy is in place; a failure here does not fail
    // the upload.
    if (makeReadOnly)
        (void)archive::makeReadOnly(privatePath);
    if (events)
        events(QStringLiteral("Uploaded file '%1' to server.").arg(bareName(masterPath)), false);
    return {};
}

namespace {

// A failure is reported under name; the event names the file as eventName.
Status deliver(const QString &name, const QString &eventName, const PlainSource &source, const QString &plainPath, Interaction &ui,
               const EventSink &events, const std::optional<PlainFinish> &finish)
{
    if (QFileInfo::exists(plainPath))
        (void)makeArchive(plainPath);
    // The lambda gathers the early returns into one result, so a failure at any step is reported
    // once, below.
    const auto done = [&]() -> Status {
        auto out = AtomicFile::create(plainPath);
        if (!out)
            return fail(out.error());
        ORV_TRY(source([&](const char *data, qint64 size) { return out->write(data, size); }));
        // The stamp has to follow the last write, which would move the file's time again.
        if (finish) {
            const FileHandle &file = out->file();
            struct stat st;
            if (::fstat(file.fd(), &st) == 0) {
                // Read-only takes the write bit from everyone, writable gives it to the owner
                // alone: 0644 becomes 0444, and 0444 becomes 0644.
                const mode_t mode = st.st_mode & 07777;
                (void)::fchmod(file.fd(), finish->readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR);
            }
            (void)setVersion(file, finish->stamp, ui); // reports its own failure
        }
        return out->commit();
    }();
    if (!done) {
        reportFileError(name, done.error(), ui, events);
        return done;
    }
    if (events)
        events(QStringLiteral("Downloaded file '%1' to private directory.").arg(eventName), false);
    return {};
}

} // namespace

// The name (a project file's path) is what the event names, not the private copy's last component.
Status deliverPlain(const QString &name, const PlainSource &source, const QString &plainPath, Interaction &ui, const EventSink &events,
                    const std::optional<PlainFinish> &finish)
{
    return deliver(name, name, source, plainPath, ui, events, finish);
}

Status downloadFile(const QString &storedPath, const QString &plainPath, Interaction &ui, const EventSink &events,
                    const std::optional<PlainFinish> &finish)
{
    return deliver(
        bareName(storedPath), bareName(plainPath),
        [&](const ByteSink &sink) -> Status {
            auto in = openSource(storedPath, StoredTagSize);
            if (!in)
                return fail(in.error());
            return streamSource(*in, true, sink);
        },
        plainPath, ui, events, finish);
}

} // namespace orv::archive
