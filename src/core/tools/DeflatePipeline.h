#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace orv::tools {

// Deflates a list of files on worker threads while one taker reads the results in file order.
// Each file is cut into chunks that are compressed side by side and join into one raw deflate
// stream: every chunk but a file's last ends with a sync flush (on a byte boundary, no final
// block) and each is primed with the 32 KiB before it, so the ratio stays that of one stream.
// Only a few chunks run ahead of the taker, so memory stays flat whatever the file sizes.
class DeflatePipeline
{
public:
    struct File
    {
        QByteArray path; // as the system holds it
        qint64 size = 0; // the bytes packed; a file that turns out shorter fails its entry
    };

    // The next part of a file's deflate stream.
    struct Piece
    {
        QByteArray deflated;
        quint32 crc = 0; // CRC-32 of the file up to the end of this piece
        bool last = false;
        qint64 plainEnd = 0; // the bytes of the file this piece and those before it hold
    };

    static constexpr qint64 DefaultChunkSize = qint64(1) << 20;

    // level 1 to 9; workers 0: one per core.
    DeflatePipeline(std::vector<File> files, int level, qint64 chunkSize = DefaultChunkSize, int workers = 0);
    // Stops the workers; chunks not taken are dropped.
    ~DeflatePipeline();
    DeflatePipeline(const DeflatePipeline &) = delete;
    DeflatePipeline &operator=(const DeflatePipeline &) = delete;

    // The next piece of file `index`, waiting for it. Files are taken whole and in their order;
    // the workers start with the first call. A failed chunk (the file missing, unreadable or
    // shorter than its size) fails the take with the system's text.
    Result<Piece> take(size_t index);

private:
    struct Chunk
    {
        size_t file = 0;
        qint64 offset = 0;
        qint64 length = 0;
        bool last = false;
    };
    struct Slot
    {
        bool ready = false;
        Result<QByteArray> deflated;
        quint32 crc = 0;
    };

    Chunk chunk(size_t n) const;
    void work();

    std::vector<File> m_files;
    std::vector<size_t> m_firstChunk; // per file, then the total
    int m_level;
    qint64 m_chunkSize;
    int m_workers;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Slot> m_slots; // ring of the chunks claimed and not yet taken
    size_t m_claimed = 0;
    size_t m_taken = 0;
    bool m_started = false;
    bool m_stopping = false;
    quint32 m_crc = 0; // of the file being taken, so far

    QThreadPool m_pool;
};

} // namespace orv::tools
