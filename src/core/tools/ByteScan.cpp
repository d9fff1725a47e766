#include "ByteScan.h"

#include "archive/FileHandle.h"

#include <QThreadPool>

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::tools {
namespace {

constexpr std::array<unsigned char, 256> makeFold()
{
    std::array<unsigned char, 256> t {};
    for (int i = 0; i < 256; ++i)
        t[i] = (i >= 'a' && i <= 'z') ? static_cast<unsigned char>(i - 'a' + 'A') : static_cast<unsigned char>(i);
    return t;
}
constexpr auto kFold = makeFold();

// Whether b[0, n) equals f[0, n), folded or exact.
bool sameBytes(const unsigned char *b, const unsigned char *f, qint64 n, bool ignoreCase)
{
    if (!ignoreCase)
        return std::memcmp(b, f, static_cast<size_t>(n)) == 0;
    for (qint64 i = 0; i < n; ++i)
        if (kFold[b[i]] != kFold[f[i]])
            return false;
    return true;
}

#if defined(__SSE2__)
// a-z folded onto A-Z in 16 bytes at once; every other byte unchanged.
inline __m128i foldBlock(__m128i v)
{
    // Shifted so that 'a' is the lowest signed value: one signed compare tests the range a-z.
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - 'a')));
    const __m128i lower = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + 26)));
    return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}

// Looks at 16 start positions at a time: those whose first and last bytes both match are
// candidates, checked in order, so occurrences are found left to right and never overlapping.
// Counts the occurrences starting in [start, last], or only the first one when firstOnly. end
// becomes the byte after the last occurrence found (unchanged when none), resume the first
// position a byte-by-byte loop must still look at.
qint64 scanBlocks(const unsigned char *b, qint64 start, qint64 last, const unsigned char *f, qint64 n, bool ignoreCase, bool firstOnly,
                  qint64 &end, qint64 &resume)
{
    const __m128i first = _mm_set1_epi8(static_cast<char>(ignoreCase ? kFold[f[0]] : f[0]));
    const __m128i final = _mm_set1_epi8(static_cast<char>(ignoreCase ? kFold[f[n - 1]] : f[n - 1]));
    qint64 count = 0;
    qint64 next = start; // no occurrence may start before this
    qint64 p = start;
    for (; p + 15 <= last; p += 16) {
        __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + p));
        __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + p + n - 1));
        if (ignoreCase) {
            head = foldBlock(head);
            tail = foldBlock(tail);
        }
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, final))));
        while (mask) {
            const qint64 q = p + __builtin_ctz(mask);
            mask &= mask - 1;
            if (q < next || (n > 2 && !sameBytes(b + q + 1, f + 1, n - 2, ignoreCase)))
                continue;
            ++count;
            end = next = q + n;
            if (firstOnly) {
                resume = next;
                return count;
            }
        }
    }
    resume = std::max(next, p);
    return count;
}
#endif

} // namespace

qint64 scanBytes(const char *buf, qint64 size, qint64 start, const QByteArray &find, bool ignoreCase)
{
    const qint64 n = find.size();
    if (n == 0 || start < 0 || size - start < n)
        return -1;
    const auto *b = reinterpret_cast<const unsigned char *>(buf);
    const auto *f = reinterpret_cast<const unsigned char *>(find.constData());
    const qint64 last = size - n; // last position an occurrence may start at
#if defined(__SSE2__)
    qint64 end = -1;
    if (scanBlocks(b, start, last, f, n, ignoreCase, true, end, start) > 0)
        return end - n;
#endif
    for (qint64 p = start; p <= last; ++p)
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
    qint64 count = 0;
    qint64 next = start;
#if defined(__SSE2__)
    count = scanBlocks(reinterpret_cast<const unsigned char *>(buf), start, size - n,
                       reinterpret_cast<const unsigned char *>(find.constData()), n, ignoreCase, false, after, next);
#endif
    for (qint64 p = scanBytes(buf, size, next, find, ignoreCase); p >= 0; p = scanBytes(buf, size, p + n, find, ignoreCase)) {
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
    auto file = archive::FileHandle::open(path, archive::FileHandle::Access::Read);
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
    for (;;) {
        const auto got = file->read(buf + held, chunkSize);
        if (!got) {
            out.error = got.error();
            return out;
        }
        const qint64 size = held + *got;
        const bool atEnd = *got < chunkSize;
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
    QThreadPool pool;
    const auto workers = std::min<qsizetype>(std::max(pool.maxThreadCount(), 1), paths.size());
    for (qsizetype w = 1; w < workers; ++w)
        pool.start(work);
    work(); // this thread takes a share too
    pool.waitForDone();
    return out;
}

} // namespace orv::tools
