#include "ByteScan.h"

#include "archive/FileHandle.h"

#include <QThreadPool>

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

namespace orv::tools {
namespace {

constexpr std::array<unsigned char, 256> makeFold()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = (i >= 'a' && i <= 'z') ? static_cast<unsigned char>(i - 'a' + 'A') : static_cast<unsigned char>(i);
    return t;
}
constexpr auto kFold = makeFold();

} // namespace

qint64 scanBytes(const char *buf, qint64 size, qint64 start, const QByteArray &find, bool ignoreCase)
{
    const qint64 n = find.size();
    if (n == 0 || start < 0 || size - start < n)
        return -1;
    const auto *b = reinterpret_cast<const unsigned char *>(buf);
    const auto *f = reinterpret_cast<const unsigned char *>(find.constData());
    const qint64 last = size - n; // last position an occurrence may start at
    if (!ignoreCase) {
        const void *hit = ::memmem(b + start, static_cast<size_t>(size - start), f, static_cast<size_t>(n));
        return hit ? static_cast<const unsigned char *>(hit) - b : -1;
    }
    const unsigned char first = kFold[f[0]];
    for (qint64 p = start; p <= last; ++p) {
        if (kFold[b[p]] != first)
            continue;
        qint64 i = 1;
        while (i < n && kFold[b[p + i]] == kFold[f[i]])
            ++i;
        if (i == n)
            return p;
    }
    return -1;
}

qint64 countOccurrences(const QByteArray &data, const QByteArray &find, bool ignoreCase)
{
    qint64 count = 0;
    for (qint64 p = scanBytes(data.constData(), data.size(), 0, find, ignoreCase); p >= 0;
         p = scanBytes(data.constData(), data.size(), p + find.size(), find, ignoreCase))
        ++count;
    return count;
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
    // A small file needs no full chunk: the buffer is zeroed on allocation, once per file.
    if (const auto size = file->size(); size && *size < chunkSize)
        chunkSize = *size + 1;
    std::vector<char> buf(static_cast<size_t>(keep + chunkSize));
    qint64 held = 0; // bytes carried over from the previous chunk, not yet scanned past
    auto passOn = [&](const char *d, qint64 n) -> Status {
        if (n > 0 && sink.literal)
            return sink.literal(d, n);
        return {};
    };
    for (;;) {
        const auto got = file->read(buf.data() + held, chunkSize);
        if (!got) {
            out.error = got.error();
            return out;
        }
        const qint64 size = held + *got;
        const bool atEnd = *got < chunkSize;
        qint64 done = 0; // bytes of buf already passed on
        for (qint64 p = scanBytes(buf.data(), size, 0, find, ignoreCase); p >= 0;
             p = scanBytes(buf.data(), size, done, find, ignoreCase)) {
            ++out.count;
            if (auto s = passOn(buf.data() + done, p - done); !s) {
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
        if (auto s = passOn(buf.data() + done, carryFrom - done); !s) {
            out.error = s.error();
            return out;
        }
        if (atEnd)
            return out;
        held = size - carryFrom;
        std::memmove(buf.data(), buf.data() + carryFrom, static_cast<size_t>(held));
    }
}

QList<ScanOutcome> countInFiles(const QStringList &paths, const QByteArray &find, bool ignoreCase)
{
    QList<ScanOutcome> out(paths.size());
    ScanOutcome *outcomes = out.data(); // detached once here, not by the workers
    std::atomic<qsizetype> next{0};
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
