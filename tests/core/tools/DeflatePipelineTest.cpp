#include "tools/DeflatePipeline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

#include <zlib.h>

namespace orv::test {
namespace {

using tools::DeflatePipeline;

constexpr qint64 kChunk = 4096; // small chunks: a few KiB of fixture cross many boundaries

// Source-like lines that repeat at distances longer than a chunk, so each chunk needs the
// bytes before it to compress well.
QByteArray text(qint64 size)
{
    QByteArray out;
    for (int i = 0; out.size() < size; ++i)
        out += "procedure TForm" + QByteArray::number(i % 97) + ".Button" + QByteArray::number(i % 13) + "Click(Sender: TObject);\n";
    return out.left(size);
}

QByteArray noise(qint64 size)
{
    std::mt19937 gen(7);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = char(gen());
    return out;
}

// The whole raw deflate stream inflated; empty and failed when the stream is not one complete
// stream ending exactly where the data ends.
std::optional<QByteArray> inflated(const QByteArray &stream)
{
    z_stream z {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? std::optional(out) : std::nullopt;
}

quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// One file's stream from the pipeline: the pieces joined, their count and the last CRC.
struct Stream
{
    QByteArray deflated;
    int pieces = 0;
    quint32 crc = 0;
};

Result<Stream> takeAll(DeflatePipeline &pipeline, size_t index)
{
    Stream s;
    for (;;) {
        auto piece = pipeline.take(index);
        if (!piece)
            return fail(piece.error());
        s.deflated += piece->deflated;
        s.crc = piece->crc;
        ++s.pieces;
        if (piece->last)
            return s;
    }
}

class DeflatePipelineTest : public ::testing::Test
{
protected:
    QString put(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(m_dir.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

} // namespace

// Every file comes back whole from its joined pieces, with the CRC of all its bytes, whatever
// the number of workers and wherever its size falls against the chunks.
TEST_F(DeflatePipelineTest, PiecesJoinIntoEachFilesStream)
{
    const std::vector<std::pair<const char *, QByteArray>> files {
        {"one byte", "x"},
        {"exactly one chunk", text(kChunk)},
        {"one byte over a chunk", text(kChunk + 1)},
        {"many chunks of text", text(kChunk * 37 + 123)},
        {"random bytes", noise(kChunk * 5 + 7)},
        {"empty", QByteArray()},
        {"short again", "after the long ones"},
    };
    std::vector<DeflatePipeline::File> inputs;
    for (size_t i = 0; i < files.size(); ++i)
        inputs.push_back({QFile::encodeName(put(QString::number(i), files[i].second)), files[i].second.size()});
    for (int workers : {1, 2, 3}) {
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, level " << level);
            DeflatePipeline pipeline(inputs, level, kChunk, workers);
            for (size_t i = 0; i < files.size(); ++i) {
                SCOPED_TRACE(files[i].first);
                const auto s = takeAll(pipeline, i);
                ASSERT_TRUE(s) << s.error().text.toStdString();
                EXPECT_EQ(s->pieces, std::max<qint64>(1, (files[i].second.size() + kChunk - 1) / kChunk));
                EXPECT_EQ(s->crc, crcOf(files[i].second));
                const auto back = inflated(s->deflated);
                ASSERT_TRUE(back.has_value());
                EXPECT_EQ(*back, files[i].second);
            }
        }
    }
}

// Each chunk starts with the 32 KiB before it: the joined stream compresses about as well as one
// stream over the whole file (unprimed 4 KiB chunks of this text come out half as large again).
TEST_F(DeflatePipelineTest, ChunksCompressAsWellAsOneStream)
{
    const QByteArray data = text(kChunk * 64);
    DeflatePipeline pipeline({{QFile::encodeName(put(QStringLiteral("t"), data)), data.size()}}, 6, kChunk);
    const auto s = takeAll(pipeline, 0);
    ASSERT_TRUE(s);
    uLongf whole = compressBound(uLong(data.size()));
    QByteArray one(qsizetype(whole), Qt::Uninitialized);
    ASSERT_EQ(
        compress2(reinterpret_cast<Bytef *>(one.data()), &whole, reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 6),
        Z_OK);
    EXPECT_LT(double(s->deflated.size()), double(whole) * 1.25 + 64) << s->deflated.size() << " against " << whole;
}

TEST_F(DeflatePipelineTest, AFileThatCannotBeReadFailsItsTake)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &path)> spoil;
        const char *text;
    };
    const std::vector<Case> cases {
        {"gone", [](const QString &p) { QFile::remove(p); }, "No such file or directory"},
        {"cut short", [](const QString &p) { QFile(p).resize(kChunk * 2 + 5); }, "changed while it was being packed"},
        {"now a directory",
         [](const QString &p) {
             QFile::remove(p);
             QDir().mkdir(p);
         },
         "Is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray data = text(kChunk * 8);
        const QString before = QDir(dir.path()).filePath(QStringLiteral("before"));
        const QString spoilt = QDir(dir.path()).filePath(QStringLiteral("spoilt"));
        for (const QString &p : {before, spoilt}) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        c.spoil(spoilt);
        const QByteArray b = QFile::encodeName(before), sp = QFile::encodeName(spoilt);
        DeflatePipeline pipeline({{b, data.size()}, {sp, data.size()}, {b, data.size()}}, 6, kChunk, 2);
        EXPECT_TRUE(takeAll(pipeline, 0));
        const auto s = takeAll(pipeline, 1);
        ASSERT_FALSE(s);
        EXPECT_TRUE(s.error().text.contains(QLatin1String(c.text))) << s.error().text.toStdString();
        // The pipeline is dropped with its workers waiting on chunks nobody takes.
    }
}

TEST_F(DeflatePipelineTest, FilesTakenOutOfOrderAreRefusedNotAwaited)
{
    const QByteArray data = text(kChunk * 3);
    const QString p = put(QStringLiteral("a"), data);
    DeflatePipeline pipeline({{QFile::encodeName(p), data.size()}, {QFile::encodeName(p), data.size()}}, 6, kChunk);
    EXPECT_FALSE(pipeline.take(1));
    ASSERT_TRUE(pipeline.take(0));
    EXPECT_FALSE(pipeline.take(1)); // file 0 still has pieces to come
    ASSERT_TRUE(takeAll(pipeline, 0));
    ASSERT_TRUE(takeAll(pipeline, 1));
    EXPECT_FALSE(pipeline.take(1)); // nothing is left
}

} // namespace orv::test
