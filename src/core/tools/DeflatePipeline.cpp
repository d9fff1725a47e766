/*
 * Deflates files in chunks on several threads and hands the pieces back in order, so that the
 * pieces of one file joined together form one raw deflate stream. Workers claim chunk numbers,
 * which run on across all files, and put each result into a ring of slots; take() waits for the
 * next chunk's slot, empties it and so makes room for another claim. m_mutex guards the counters
 * and slots, and m_changed wakes workers and taker alike. take() must be called from one thread at
 * a time, with the same index until that file's last piece, then the next.
 */
#include "DeflatePipeline.h"

#include "archive/FileHandle.h"

#include <QThread>

#include <algorithm>
#include <cerrno>

#include <zlib.h>

namespace orv::tools {

namespace {

constexpr qint64 kWindow = qint64(1) << MAX_WBITS; // what a deflate stream may refer back to

Error changedError(const QString &path)
{
    return Error {QStringLiteral("'%1' changed while it was being packed").arg(path), EIO};
}

// Reads the chunk with up to 32 KiB before it and deflates it into out; returns the CRC of the chunk.
Result<quint32> deflateChunk(z_stream *z, const QByteArray &path, qint64 offset, qint64 length, bool last, std::vector<char> &in,
                             std::vector<char> &out)
{
    if (!z)
        return fail(archive::systemErrorText(ENOMEM), ENOMEM);
    // At offset 0 nothing precedes the chunk; at offset 1000 it is 1000 bytes, and from 32768 on
    // always 32768.
    const qint64 primed = std::min(offset, kWindow);
    auto file = archive::FileHandle::open(path, archive::FileHandle::Access::Read);
    if (!file)
        return fail(file.error());
    ORV_TRY(file->seek(offset - primed));
    in.resize(size_t(primed + length));
    auto got = file->read(in.data(), primed + length);
    if (!got)
        return fail(got.error());
    // The length comes from the size given to the constructor, so a short read means the file has
    // shrunk since.
    if (*got != primed + length)
        return fail(changedError(file->path()));

    const auto *data = reinterpret_cast<const Bytef *>(in.data());
    // Resetting keeps the level and the allocated memory, so one stream serves all chunks of a
    // worker. The dictionary must be set after the reset and before the first deflate call.
    // Whoever inflates needs no dictionary: by then these bytes are the output of the earlier
    // chunks.
    deflateReset(z);
    if (primed > 0)
        deflateSetDictionary(z, data, uInt(primed));
    z->next_in = const_cast<Bytef *>(data + primed);
    z->avail_in = uInt(length);
    // A sync flush adds an empty stored block to what the bound allows.
    out.resize(deflateBound(z, uLong(length)) + 16);
    size_t done = 0;
    // A sync flush ends on a byte boundary without closing the stream, so the next chunk can
    // simply be appended; only the last chunk writes the final block.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        z->next_out = reinterpret_cast<Bytef *>(out.data() + done);
        z->avail_out = uInt(out.size() - done);
        const int rc = deflate(z, flush);
        done = out.size() - z->avail_out;
        if (rc == Z_STREAM_ERROR)
            return fail(QStringLiteral("Compression failed"), EIO);
        // With a sync flush, a full buffer may mean more output is pending, so only leftover room
        // shows it is done.
        if (last ? rc == Z_STREAM_END : z->avail_out != 0)
            break;
        // Resizing may move the buffer, which is why next_out is set anew on each round.
        out.resize(out.size() * 2);
    }
    out.resize(done);
    return quint32(crc32(0, data + primed, uInt(length)));
}

} // namespace

// Builds m_firstChunk, the number of each file's first chunk, with the total at the end. Sizes
// 250, 0 and 100 with chunks of 100 give 0, 3, 4, 5: an empty file still gets one chunk, which
// yields its valid empty stream.
DeflatePipeline::DeflatePipeline(std::vector<File> files, int level, qint64 chunkSize, int workers)
    : m_files(std::move(files))
    , m_level(level)
    , m_chunkSize(std::max<qint64>(chunkSize, 1))
    , m_workers(workers > 0 ? workers : std::max(QThread::idealThreadCount(), 1))
{
    m_firstChunk.reserve(m_files.size() + 1);
    size_t total = 0;
    for (const File &f : m_files) {
        m_firstChunk.push_back(total);
        total += size_t(std::max<qint64>((f.size + m_chunkSize - 1) / m_chunkSize, 1));
    }
    m_firstChunk.push_back(total);
    // A few chunks per worker ahead of the taker keep every worker busy.
    m_slots.resize(size_t(m_workers) * 4);
    m_pool.setMaxThreadCount(m_workers);
}

// Chunks not yet started are dropped, but one being deflated is finished first: the workers use
// the members until they return.
DeflatePipeline::~DeflatePipeline()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_pool.waitForDone();
}

// Finds the last file whose first chunk is not after n. In the constructor's example, chunk 2 is
// file 0 at offset 200, 50 bytes long and its last.
DeflatePipeline::Chunk DeflatePipeline::chunk(size_t n) const
{
    const auto file = size_t(std::upper_bound(m_firstChunk.begin(), m_firstChunk.end(), n) - m_firstChunk.begin()) - 1;
    const qint64 offset = qint64(n - m_firstChunk[file]) * m_chunkSize;
    return {file, offset, std::min(m_chunkSize, m_files[file].size - offset), n + 1 == m_firstChunk[file + 1]};
}

void DeflatePipeline::work()
{
    z_stream stream {};
    // If this fails, z stays null and deflateChunk turns each claimed chunk into an error, so
    // take() gets an answer instead of waiting forever.
    z_stream *z = deflateInit2(&stream, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK ? &stream : nullptr;
    std::vector<char> in;
    std::vector<char> out;
    const size_t total = m_firstChunk.back();
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The last condition keeps claims within one ring length of the taker, so a slot is empty
        // before it is written again: with 8 slots, chunk 8 waits until chunk 0 is taken.
        m_changed.wait(lock, [&] { return m_stopping || m_claimed == total || m_claimed - m_taken < m_slots.size(); });
        if (m_stopping || m_claimed == total)
            break;
        const size_t n = m_claimed++;
        lock.unlock();

        const Chunk c = chunk(n);
        Slot slot {true, QByteArray(), 0};
        if (auto crc = deflateChunk(z, m_files[c.file].path, c.offset, c.length, c.last, in, out)) {
            slot.deflated = QByteArray(out.data(), qsizetype(out.size()));
            slot.crc = *crc;
        } else {
            slot.deflated = fail(crc.error());
        }

        lock.lock();
        m_slots[n % m_slots.size()] = std::move(slot);
        m_changed.notify_all();
    }
    lock.unlock();
    if (z)
        deflateEnd(z);
}

Result<DeflatePipeline::Piece> DeflatePipeline::take(size_t index)
{
    std::unique_lock lock(m_mutex);
    // The end is tested first because chunk() needs a valid number.
    if (m_taken == m_firstChunk.back() || chunk(m_taken).file != index)
        return fail(QStringLiteral("Files taken out of order"), EINVAL);
    if (!m_started) {
        m_started = true;
        for (int w = 0; w < m_workers; ++w)
            m_pool.start([this] { work(); });
    }
    Slot &slot = m_slots[m_taken % m_slots.size()];
    m_changed.wait(lock, [&] { return slot.ready; });
    // Emptying the slot and advancing m_taken happen under one lock, so no worker can claim the
    // slot's next chunk before it is free.
    Slot taken = std::exchange(slot, Slot {});
    const Chunk c = chunk(m_taken++);
    lock.unlock();
    m_changed.notify_all();

    if (!taken.deflated)
        return fail(taken.deflated.error());
    // The CRC starts over at each file's first chunk and then grows by each chunk's own CRC and
    // length, so it covers the whole file once c.last is true.
    m_crc = c.offset == 0 ? taken.crc : quint32(crc32_combine(m_crc, taken.crc, c.length));
    return Piece {std::move(*taken.deflated), m_crc, c.last, c.offset + c.length};
}

} // namespace orv::tools
