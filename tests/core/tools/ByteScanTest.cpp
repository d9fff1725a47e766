#include "tools/ByteScan.h"
#include "archive/FileHandle.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

using tools::scanBytes;

struct ScanCase
{
    const char *name;
    QByteArray data;
    QByteArray find;
    bool ignoreCase;
    qint64 count;
    qint64 first; // position of the first occurrence, -1 none
};

QList<ScanCase> scanCases()
{
    return {
        {"two equal letters in four do not overlap", "aaaa", "aa", false, 2, 0},
        {"first letter repeated before the text", "xaab", "ab", false, 1, 2},
        {"one character only at byte 0", "xyz", "x", false, 1, 0},
        {"exact case finds one spelling", "ABC aBc abc", "abc", false, 1, 8},
        {"folded case finds every spelling", "ABC aBc abc", "abc", true, 3, 0},
        {"upper-case text finds lower case when folded", "abc", "ABC", true, 1, 0},
        {"accented capital is not folded", "\xC9t\xE9", "\xE9", true, 1, 2},
        {"bytes beside the letters are not folded", "[@`{", "{", true, 1, 3},
        {"text longer than the file", "ab", "abc", false, 0, -1},
        {"zero bytes are ordinary bytes", QByteArray("xa\0bya\0b", 8), QByteArray("a\0b", 3), false, 2, 1},
        {"empty file", "", "a", false, 0, -1},
        {"empty find text is never found", "abc", "", false, 0, -1},
        {"occurrence at the very end", "xxab", "ab", false, 1, 2},
        {"three in a run of five", "aaaaa", "a", true, 5, 0},
        {"long text across what becomes chunk boundaries", "....needle....needle..NEEDLE", "needle", true, 3, 4},
        {"binary bytes above 127", "\xFF\xFE\xFF\xFE\xFF", "\xFF\xFE", false, 2, 0},
    };
}

// The byte-by-byte reference the streamed results are held against: a whole-buffer rewrite.
QByteArray replaced(const QByteArray &data, const QByteArray &find, const QByteArray &with, bool ignoreCase)
{
    QByteArray out;
    qint64 from = 0;
    for (qint64 p = scanBytes(data.constData(), data.size(), 0, find, ignoreCase); p >= 0;
         p = scanBytes(data.constData(), data.size(), from, find, ignoreCase)) {
        out += data.mid(from, p - from) + with;
        from = p + find.size();
    }
    return out + data.mid(from);
}

void compareRandomBuffers()
{
    const QByteArray alphabet("aAbBzZ@[`{\xE1\xC1\0", 13);
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    const auto reference = [&](const QByteArray &d, qint64 start, const QByteArray &f, bool ignoreCase) -> qint64 {
        for (qint64 p = start; p + f.size() <= d.size(); ++p) {
            qint64 i = 0;
            while (i < f.size() && (ignoreCase ? fold(d[p + i]) == fold(f[i]) : d[p + i] == f[i]))
                ++i;
            if (i == f.size())
                return p;
        }
        return -1;
    };
    quint32 seed = 7;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 200; ++round) {
        QByteArray data(int(next() % 200), '\0');
        for (char &c : data)
            c = alphabet[int(next() % 4 == 0 ? next() % alphabet.size() : next() % 4)];
        QByteArray find(int(1 + next() % 6), '\0');
        for (char &c : find)
            c = alphabet[int(next() % 4 == 0 ? next() % alphabet.size() : next() % 4)];
        for (bool ignoreCase : {false, true})
            for (qint64 start = 0; start <= data.size(); ++start) {
                SCOPED_TRACE(::testing::Message() << "round " << round << ", start " << start << ", folded " << ignoreCase);
                ASSERT_EQ(scanBytes(data.constData(), data.size(), start, find, ignoreCase), reference(data, start, find, ignoreCase));
                // Counting without stopping agrees with repeated scans, and ends after the last one.
                qint64 count = 0, end = start;
                for (qint64 p = reference(data, start, find, ignoreCase); p >= 0; p = reference(data, p + find.size(), find, ignoreCase)) {
                    ++count;
                    end = p + find.size();
                }
                qint64 after = -1;
                ASSERT_EQ(tools::countBytes(data.constData(), data.size(), start, find, ignoreCase, after), count);
                ASSERT_EQ(after, end);
            }
    }
}

class ByteScan : public ::testing::Test
{
protected:
    // Every scan this machine offers (the vector widths and the byte-by-byte loop) must agree.
    void TearDown() override { tools::useScanKind(tools::scanKinds().constFirst()); }
    template<class Check>
    void forEachScanKind(const Check &check)
    {
        for (const QString &kind : tools::scanKinds()) {
            SCOPED_TRACE("scan " + kind.toStdString());
            ASSERT_TRUE(tools::useScanKind(kind));
            check();
        }
    }

    QString writeFile(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("f.bin"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(ByteScan, WholeBufferCases)
{
    forEachScanKind([] {
        for (const ScanCase &c : scanCases()) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(tools::countOccurrences(c.data, c.find, c.ignoreCase), c.count);
            EXPECT_EQ(scanBytes(c.data.constData(), c.data.size(), 0, c.find, c.ignoreCase), c.first);
        }
    });
}

TEST_F(ByteScan, UnknownScanKindIsRefused)
{
    EXPECT_FALSE(tools::useScanKind(QStringLiteral("mmx")));
    EXPECT_EQ(tools::scanKinds().constLast(), QStringLiteral("bytes"));
}

TEST_F(ByteScan, StartPositionAndEndOfBuffer)
{
    const QByteArray d = "abab";
    EXPECT_EQ(scanBytes(d.constData(), d.size(), 1, "ab", false), 2);
    EXPECT_EQ(scanBytes(d.constData(), d.size(), 3, "ab", false), -1); // longer than the rest
    EXPECT_EQ(scanBytes(d.constData(), d.size(), 4, "b", false), -1);
}

// Streamed in chunks of every small size, the count and the rewritten bytes equal the whole-file
// scan, including occurrences that straddle a chunk boundary.
TEST_F(ByteScan, ChunkedScanEqualsWholeFileScan)
{
    for (const ScanCase &c : scanCases()) {
        const QString path = writeFile(c.data);
        for (qint64 chunk : {1, 2, 3, 4, 5, 7, 64}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            QByteArray out;
            const tools::ScanSink sink {[&](const char *d, qint64 n) -> Status {
                                            out.append(d, n);
                                            return {};
                                        },
                                        [&]() -> Status {
                                            out.append("<R>");
                                            return {};
                                        }};
            const tools::ScanOutcome o = tools::scanFile(path, c.find, c.ignoreCase, sink, chunk);
            EXPECT_FALSE(o.error.has_value());
            EXPECT_EQ(o.count, c.count);
            EXPECT_EQ(out, replaced(c.data, c.find, "<R>", c.ignoreCase));
            // Without a sink the file is only counted, by the faster path.
            EXPECT_EQ(tools::scanFile(path, c.find, c.ignoreCase, {}, chunk).count, c.count);
        }
    }
}

// Long buffers go through the scan 16 or 32 positions at a time: over random bytes from a small
// alphabet (letters of both cases, their neighbours '@' '[' '`' '{', accented letters, zero), every
// start position and find length agrees with a plain byte-by-byte comparison, in every scan kind.
TEST_F(ByteScan, LongBuffersAgreeWithByteByByteComparison)
{
    forEachScanKind([] { compareRandomBuffers(); });
}

TEST_F(ByteScan, MissingFileReportsAnError)
{
    const tools::ScanOutcome o = tools::scanFile(m_dir.filePath(QStringLiteral("none")), "a", false, {});
    EXPECT_TRUE(o.error.has_value());
    EXPECT_EQ(o.count, 0);
}

// Contents are only ever replaced whole, so a scan does not wait for or fail on a lock that
// another running copy holds while it sets the file's times.
TEST_F(ByteScan, FileLockedByAWriterIsStillScanned)
{
    const QString path = writeFile("xabxab");
    auto writer = archive::FileHandle::open(path, archive::FileHandle::Access::Write);
    ASSERT_TRUE(writer);
    const tools::ScanOutcome o = tools::scanFile(path, "ab", false, {});
    EXPECT_FALSE(o.error.has_value());
    EXPECT_EQ(o.count, 2);
}

// A file whose size reads as 0 while it has contents (as the system's own status files do) is
// read to its end, not taken as empty.
TEST_F(ByteScan, FileWithoutASizeIsReadToItsEnd)
{
    EXPECT_EQ(tools::scanFile(QStringLiteral("/proc/self/status"), "Name:", false, {}).count, 1);
}

// Counted on several threads, each outcome stays with its own path.
TEST_F(ByteScan, CountInFilesKeepsPathOrder)
{
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        paths << m_dir.filePath(QStringLiteral("f%1").arg(i));
        if (i == 17)
            continue; // missing
        QFile f(paths.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("ab").repeated(i));
    }
    const QList<tools::ScanOutcome> out = tools::countInFiles(paths, "AB", true);
    ASSERT_EQ(out.size(), paths.size());
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(out[i].count, i == 17 ? 0 : i) << i;
        EXPECT_EQ(out[i].error.has_value(), i == 17) << i;
    }
}

} // namespace
} // namespace orv::test
