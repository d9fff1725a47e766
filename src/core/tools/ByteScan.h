#pragma once

#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

namespace orv::tools {

// Position of the next occurrence of `find` in buf[start, size), or -1. Bytes compare exactly;
// with ignoreCase only a-z and A-Z fold onto each other. An empty find text is never found.
qint64 scanBytes(const char *buf, qint64 size, qint64 start, const QByteArray &find, bool ignoreCase);

// The occurrences in buf[start, size), counted as repeated scans would (never overlapping);
// after becomes the byte after the last one, start when there is none.
qint64 countBytes(const char *buf, qint64 size, qint64 start, const QByteArray &find, bool ignoreCase, qint64 &after);

// The scans this build and processor offer, widest first: "avx2", "sse2", and "bytes" (the
// byte-by-byte loop alone). All give the same results; the first is used unless useScanKind picks
// another (tests hold each against the others, benchmarks compare them). False for an unknown kind.
QStringList scanKinds();
bool useScanKind(const QString &kind);

// Occurrences never overlap: each scan starts at the byte after the previous occurrence.
qint64 countOccurrences(const QByteArray &data, const QByteArray &find, bool ignoreCase);

// The bytes of a scan: `literal` gets every byte outside an occurrence, `match` is called once
// per occurrence, both in file order. Either may be empty.
struct ScanSink
{
    std::function<Status(const char *data, qint64 size)> literal;
    std::function<Status()> match;
};

// What a streamed scan saw: the occurrences counted so far and, when it stopped early, why.
struct ScanOutcome
{
    qint64 count = 0;
    std::optional<Error> error;
};

constexpr qint64 kScanChunkSize = qint64(1) << 20;

// Streams a file through the byte scan in chunks of chunkSize, keeping back the last
// (find length - 1) bytes of each chunk so an occurrence across a boundary is still found:
// memory stays bounded whatever the file size, and the results equal a whole-file scan.
ScanOutcome scanFile(const QString &path, const QByteArray &find, bool ignoreCase, const ScanSink &sink, qint64 chunkSize = kScanChunkSize);

// scanFile counting only, over many files at once on the machine's cores; outcomes in path order.
QList<ScanOutcome> countInFiles(const QStringList &paths, const QByteArray &find, bool ignoreCase);

} // namespace orv::tools
