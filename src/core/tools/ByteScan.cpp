#include "ByteScan.h"

#include "ByteScanBlocks.h"
#include "archive/FileHandle.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <cstring>
#include <vector>

namespace orv::tools {
namespace {

using BlockScan = blocks::Found (*)(const unsigned char *, std::int64_t, std::int64_t, const unsigned char *, std::int64_t, bool, bool);

struct ScanKind
{
    const char *name;
    BlockScan scan;
};

// The block scans this build and processor offer, widest first; the byte-by-byte loop alone last.
std::vector<ScanKind> offeredKinds()
{
    std::vector<ScanKind> out;
#if defined(ORVANE_SCAN_AVX2)
    if (blocks::avx2Available())
        out.push_back({"avx2", blocks::scanAvx2});
#endif
#if defined(__SSE2__)
    out.push_back({"sse2", blocks::scan<blocks::Sse2Lanes>});
#endif
    out.push_back({"bytes", nullptr});
    return out;
}

std::atomic<BlockScan> &activeScan()
{
    static std::atomic<BlockScan> scan {offeredKinds().front().scan};
    return scan;
}

// Runs the block scan over [start, last] when there is one; resume is where a byte-by-byte loop takes over.
blocks::Found scanBlocks(const unsigned char *b, qint64 start, qint64 last, const unsigned char *f, qint64 n, bool ignoreCase,
                         bool firstOnly)
{
    if (const BlockScan scan = activeScan().load(std::memory_order_relaxed))
        return scan(b, start, last, f, n, ignoreCase, firstOnly);
    blocks::Found none;
    none.resume = start;
    return none;
}

bool sameBytes(const unsigned char *b, const unsigned char *f, qint64 n, bool ignoreCase)
{
    return ignoreCase ? blocks::sameBytes<true>(b, f, n) : blocks::sameBytes<false>(b, f, n);
}

} // namespace

QStringList scanKinds()
{
    QStringList out;
    for (const ScanKind &k : offeredKinds())
        out << QLatin1String(k.name);
    return out;
}

bool useScanKind(const QString &kind)
{
    for (const ScanKind &k : offeredKinds())
        if (kind == QLatin1String(k.name)) {
            activeScan().store(k.scan);
            return true;
        }
    return false;
}

bool blocks::avx2Available()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

qint64 scanBytes(const char *buf, qint64 size, qint64 start, const QByteArray &find, bool ignoreCase)
{
    const qint64 n = find.size();
    if (n == 0 || start < 0 || size - start < n)
        return -1;
    const auto *b = reinterpret_cast<const unsigned char *>(buf);
    const auto *f = reinterpret_cast<const unsigned char *>(find.constData());
    const qint64 last = size - n; // last position an occurrence may start at
    const blocks::Found found = scanBlocks(b, start, last, f, n, ignoreCase, true);
    if (found.count > 0)
        return found.end - n;
    for (qint64 p = found.resume; p <= last; ++p)
        if (sameBytes(b + p, f, n, ignoreCase))
            return p;
    return -1;
}

qint64 countBytes(const char *buf, qint64 size, qint64 start, const QByteArray &find, bool ignoreCase, qint64 &after)
{
    after = start;
    const qint64 n = find.size();
    if (n == 0 || start < 0 || size - start < n)
        return 0;
    const blocks::Found found = scanBlocks(reinterpret_cast<const unsigned char *>(buf), start, size - n,
                                           reinterpret_cast<const unsigned char *>(find.constData()), n, ignoreCase, false);
    qint64 count = found.count;
    if (found.count > 0)
        after = found.end;
    for (qint64 p = scanBytes(buf, size, found.resume, find, ignoreCase); p >= 0; p = scanBytes(buf, size, p + n, find, ignoreCase)) {
        ++count;
        after = p + n;
    }
    return count;
}

qint64 countOccurrences(const QByteArray &data, const QByteArray &find, bool ignoreCase)
{
    qint64 after = 0;
    return countBytes(data.constData(), data.size(), 0, find, ignoreCase, after);
}

ScanOutcome scanFile(const QString &path, const QByteArray &find, bool ignoreCase, const ScanSink &sink, qint64 chunkSize)
{
    ScanOutcome out;
    auto file = archive::FileHandle::open(path, archive::FileHandle::Access::ReadUnlocked);
    if (!file) {
        out.error = file.error();
        return out;
    }
    const qint64 keep = std::max<qint64>(find.size() - 1, 0);
    chunkSize = std::max<qint64>(chunkSize, 1);
    // One buffer per thread, kept from file to file: many small files cost no allocation each.
    thread_local std::vector<char> scratch;
    const auto needed = static_cast<size_t>(keep + chunkSize);
    if (scratch.size() < needed)
        scratch.resize(needed);
    char *const buf = scratch.data();
    qint64 held = 0; // bytes carried over from the previous chunk, not yet scanned past
    auto passOn = [&](const char *d, qint64 n) -> Status {
        if (n > 0 && sink.literal)
            return sink.literal(d, n);
        return {};
    };
    // The file is read as long as it was when opened, so a file read whole in one chunk costs one
    // read and no second one to find its end. An empty size (a file still being filled) reads to the end.
    qint64 left = file->sizeAtOpen();
    for (;;) {
        const qint64 want = left > 0 ? std::min(chunkSize, left) : chunkSize;
        const auto got = file->read(buf + held, want);
        if (!got) {
            out.error = got.error();
            return out;
        }
        const qint64 size = held + *got;
        const bool atEnd = *got < want || (left > 0 && (left -= *got) == 0);
        qint64 done = 0; // bytes of buf already passed on
        if (!sink.literal && !sink.match) // counting only
            out.count += countBytes(buf, size, 0, find, ignoreCase, done);
        else
            for (qint64 p = scanBytes(buf, size, 0, find, ignoreCase); p >= 0; p = scanBytes(buf, size, done, find, ignoreCase)) {
                ++out.count;
                if (auto s = passOn(buf + done, p - done); !s) {
                    out.error = s.error();
                    return out;
                }
                if (sink.match) {
                    if (auto s = sink.match(); !s) {
                        out.error = s.error();
                        return out;
                    }
                }
                done = p + find.size();
            }
        // An occurrence can still begin only in the last (find length - 1) bytes.
        const qint64 carryFrom = atEnd ? size : std::max(done, size - keep);
        if (auto s = passOn(buf + done, carryFrom - done); !s) {
            out.error = s.error();
            return out;
        }
        if (atEnd)
            return out;
        held = size - carryFrom;
        std::memmove(buf, buf + carryFrom, static_cast<size_t>(held));
    }
}

QList<ScanOutcome> countInFiles(const QStringList &paths, const QByteArray &find, bool ignoreCase)
{
    QList<ScanOutcome> out(paths.size());
    ScanOutcome *outcomes = out.data(); // detached once here, not by the workers
    std::atomic<qsizetype> next {0};
    auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++)
            outcomes[i] = scanFile(paths.at(i), find, ignoreCase, {});
    };
    // The shared pool keeps its threads between calls, so a caller counting a few files at a time
    // starts no thread each time. A helper the pool starts late finds nothing left and returns.
    QThreadPool *pool = QThreadPool::globalInstance();
    const auto helpers = std::min<qsizetype>(std::max(pool->maxThreadCount(), 1), paths.size()) - 1;
    QSemaphore finished;
    for (qsizetype h = 0; h < helpers; ++h)
        pool->start([&] {
            work();
            finished.release();
        });
    work(); // this thread takes a share too
    finished.acquire(int(std::max<qsizetype>(helpers, 0)));
    return out;
}

} // namespace orv::tools
