/*
 * Tests copying files between a private directory and the master copies, where the stored form is
 * a four-byte tag followed by scrambled contents. storedForm() computes that form independently of
 * the tested code, and noise() supplies repeatable test data. uploadFile() and downloadFile() are
 * checked together with their message boxes and logged events, while transferFile(), which takes
 * neither an interaction nor a sink, is checked by its result alone. Failure tests also make sure
 * that an existing destination keeps its contents or that no new file appears.
 */
#include "ArchiveTestFiles.h"

#include "ScriptedInteraction.h"
#include "archive/FileError.h"
#include "archive/Transfer.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/file.h>

namespace orv::archive {
namespace {

using namespace test;

// Stored form computed byte by byte, the plainest way.
QByteArray storedForm(const QByteArray &plain)
{
    QByteArray out("Q204");
    // The key for a byte is its distance from the end, modulo 256, so the total size must be known
    // before the first byte can be scrambled. XOR is its own inverse, so the same keys restore the
    // contents.
    const qint64 n = plain.size();
    for (qint64 i = 0; i < n; ++i)
        out.append(char(uchar(plain[i]) ^ uchar((n - i) % 256)));
    return out;
}

QByteArray noise(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator gen(42);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

class ArchiveTransfer : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ScriptedInteraction ui;
    EventRecorder log;
};

TEST_F(ArchiveTransfer, UploadOfAbcStoresTagAndScrambledBytes)
{
    writeFile(path(QStringLiteral("a.txt")), "abc");
    ASSERT_TRUE(uploadFile(path(QStringLiteral("a.txt")), path(QStringLiteral("m.txt")), false, ui, log.sink()));
    // The first four bytes are the tag Q204. With three bytes of contents the keys are 3, 2 and 1:
    // 61 ^ 3 = 62, 62 ^ 2 = 60 and 63 ^ 1 = 62.
    EXPECT_EQ(readFile(path(QStringLiteral("m.txt"))).toHex(' '), QByteArray("51 32 30 34 62 60 62"));
    EXPECT_EQ(log.events, (QList<QPair<QString, bool>> {{QStringLiteral("Uploaded file 'm.txt' to server."), false}}));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(ArchiveTransfer, RoundTripKeepsEveryByteAndLeavesNoTemporaryFile)
{
    // Around one turn of the key (255..257) and across several read chunks.
    for (const qint64 size : {0, 1, 255, 256, 257, 2 * 1024 * 1024 + 3}) {
        SCOPED_TRACE(size);
        // A new directory for each size, so the listing below shows only what this round left
        // behind.
        QTemporaryDir scratch;
        const QString plain = scratch.filePath(QStringLiteral("p.bin"));
        const QString master = scratch.filePath(QStringLiteral("m.bin"));
        const QString back = scratch.filePath(QStringLiteral("back.bin"));
        const QByteArray bytes = noise(size);
        writeFile(plain, bytes);

        ASSERT_TRUE(uploadFile(plain, master, false, ui, log.sink()));
        const QByteArray stored = readFile(master);
        // An empty file is stored as the bare tag of 4 bytes. The test stops here on a wrong size,
        // because the check below indexes into the stored bytes.
        ASSERT_EQ(stored.size(), size + 4);
        EXPECT_TRUE(stored == storedForm(bytes));
        if (size >= 256) { // N - i == 256: stored unchanged
            // For size 257 this is byte 1, whose key is (257 - 1) % 256 = 0, so stored[5] equals
            // bytes[1].
            EXPECT_EQ(stored[4 + size - 256], bytes[size - 256]);
        }

        ASSERT_TRUE(downloadFile(master, back, ui, log.sink()));
        EXPECT_TRUE(readFile(back) == bytes);
        EXPECT_EQ(entriesOf(scratch.path()), (QStringList {QStringLiteral("back.bin"), QStringLiteral("m.bin"), QStringLiteral("p.bin")}));
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(ArchiveTransfer, DownloadDropsFirstFourBytesUnchecked)
{
    QByteArray stored = storedForm("hello");
    // The tag is overwritten with other bytes of the same length. The contents still come out
    // right, because their keys depend only on the size after the tag, here 5.
    stored.replace(0, 4, "XYZ!");
    writeFile(path(QStringLiteral("m.txt")), stored);
    ASSERT_TRUE(downloadFile(path(QStringLiteral("m.txt")), path(QStringLiteral("p.txt")), ui, log.sink()));
    EXPECT_EQ(readFile(path(QStringLiteral("p.txt"))), QByteArray("hello"));
    EXPECT_EQ(log.events, (QList<QPair<QString, bool>> {{QStringLiteral("Downloaded file 'p.txt' to private directory."), false}}));
}

TEST_F(ArchiveTransfer, StoredFileShorterThanTagFailsAndLeavesDestinationAlone)
{
    // Lengths 0 to 3. Four bytes are the shortest valid stored file and give an empty result, as
    // size 0 in the round-trip test shows.
    for (const QByteArray &stored : {QByteArray(), QByteArray("Q"), QByteArray("Q2"), QByteArray("Q20")}) {
        SCOPED_TRACE(stored.size());
        ui.clear();
        log.events.clear();
        writeFile(path(QStringLiteral("short.dat")), stored);
        writeFile(path(QStringLiteral("p.txt")), "keep me");

        const auto done = downloadFile(path(QStringLiteral("short.dat")), path(QStringLiteral("p.txt")), ui, log.sink());
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().code, ENODATA);
        // The destination must not be truncated or replaced before the source has proved usable.
        EXPECT_EQ(readFile(path(QStringLiteral("p.txt"))), QByteArray("keep me"));
        EXPECT_EQ(ui.texts(ScriptedInteraction::Kind::Error).size(), 1);
        EXPECT_EQ(log.events,
                  (QList<QPair<QString, bool>> {{QStringLiteral("Error code %1 while processing file 'short.dat'.").arg(ENODATA), true}}));
    }
}

TEST_F(ArchiveTransfer, MissingSourceIsReportedUnderItsBareName)
{
    // The source is given with its full path, but the box and the event show only gone.txt. The
    // box pads the error number to four digits, while the event prints it plainly as 2.
    const auto done = uploadFile(path(QStringLiteral("gone.txt")), path(QStringLiteral("m.txt")), true, ui, log.sink());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, ENOENT);
    EXPECT_EQ(ui.boxes(),
              QStringList {QStringLiteral("The system returned error code #0002 (No such file or directory)\n"
                                          "while processing file 'gone.txt'.\n\n"
                                          "This file has been skipped, all other\n"
                                          "file(s) will be processed as normal.")});
    EXPECT_EQ(log.events, (QList<QPair<QString, bool>> {{QStringLiteral("Error code 2 while processing file 'gone.txt'."), true}}));
    // Neither a master copy nor a temporary file may remain after the failure.
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
}

TEST_F(ArchiveTransfer, AFailureWithoutASystemErrorNumberIsToldInItsOwnWords)
{
    // A lost connection under the database store carries no errno: never "error code #0000 (Success)".
    const Error lost {QStringLiteral("Database error (db): the connection to the server was lost."), 0};
    // The name is printed as it is passed in, here with its directory part. With code 0 both the
    // box and the event carry the error's text in place of a number.
    reportFileError(QStringLiteral("src/a.txt"), lost, ui, log.sink());
    EXPECT_EQ(ui.boxes(),
              QStringList {QStringLiteral("Database error (db): the connection to the server was lost.\n"
                                          "while processing file 'src/a.txt'.\n\n"
                                          "This file has been skipped, all other\n"
                                          "file(s) will be processed as normal.")});
    EXPECT_EQ(log.events, (QList<QPair<QString, bool>> {{QStringLiteral("Error while processing file 'src/a.txt': ") + lost.text, true}}));
}

TEST_F(ArchiveTransfer, MissingMasterDirectoryFails)
{
    writeFile(path(QStringLiteral("a.txt")), "abc");
    // The source is fine and the destination's directory is missing, which gives the same ENOENT
    // as a missing source and is also reported in one error box.
    const auto done = uploadFile(path(QStringLiteral("a.txt")), path(QStringLiteral("nodir/a.txt")), false, ui, log.sink());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, ENOENT);
    EXPECT_EQ(ui.texts(ScriptedInteraction::Kind::Error).size(), 1);
}

TEST_F(ArchiveTransfer, ReadOnlyDestinationIsRefusedByTheCopyButReplacedByTransfers)
{
    writeFile(path(QStringLiteral("a.txt")), "new");
    writeFile(path(QStringLiteral("ro.txt")), "old");
    setMode(path(QStringLiteral("ro.txt")), 0444);

    // The bare copy respects a read-only destination, while uploadFile() and downloadFile()
    // replace one. Callers of transferFile() therefore have to deal with write permission
    // themselves.
    const auto copy = transferFile(path(QStringLiteral("a.txt")), path(QStringLiteral("ro.txt")), false, TagMode::None);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error().code, EACCES);
    EXPECT_EQ(readFile(path(QStringLiteral("ro.txt"))), QByteArray("old"));

    // Upload onto a read-only master copy, then download onto a read-only private copy.
    ASSERT_TRUE(uploadFile(path(QStringLiteral("a.txt")), path(QStringLiteral("ro.txt")), false, ui, log.sink()));
    EXPECT_EQ(readFile(path(QStringLiteral("ro.txt"))), storedForm("new"));
    setMode(path(QStringLiteral("a.txt")), 0444);
    ASSERT_TRUE(downloadFile(path(QStringLiteral("ro.txt")), path(QStringLiteral("a.txt")), ui, log.sink()));
    EXPECT_EQ(readFile(path(QStringLiteral("a.txt"))), QByteArray("new"));
    // The replaced private copy was 0444 and comes back writable for its owner.
    EXPECT_EQ(modeOf(path(QStringLiteral("a.txt"))), mode_t(0644));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(ArchiveTransfer, UploadMakesPrivateCopyReadOnlyOnlyWhenAsked)
{
    // The order matters: the read-only round leaves a.txt at 0444, and a round after it could not
    // open the file for writing in writeFile().
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        writeFile(path(QStringLiteral("a.txt")), "abc");
        setMode(path(QStringLiteral("a.txt")), 0664);
        ASSERT_TRUE(uploadFile(path(QStringLiteral("a.txt")), path(QStringLiteral("m.txt")), readOnly, ui, log.sink()));
        EXPECT_EQ(modeOf(path(QStringLiteral("a.txt"))), readOnly ? mode_t(0444) : mode_t(0664));
    }
}

TEST_F(ArchiveTransfer, ReplacedFileKeepsItsModeAndCopyIsExact)
{
    writeFile(path(QStringLiteral("a.txt")), "abc");
    writeFile(path(QStringLiteral("b.txt")), "previous contents");
    // A mode unlike the usual 0644 shows that the result takes it from the file being replaced and
    // not from a default.
    setMode(path(QStringLiteral("b.txt")), 0640);
    ASSERT_TRUE(transferFile(path(QStringLiteral("a.txt")), path(QStringLiteral("b.txt")), false, TagMode::None));
    EXPECT_EQ(readFile(path(QStringLiteral("b.txt"))), QByteArray("abc"));
    EXPECT_EQ(modeOf(path(QStringLiteral("b.txt"))), mode_t(0640));
}

TEST_F(ArchiveTransfer, SourceHeldByAnotherCopyFailsAtOnce)
{
    writeFile(path(QStringLiteral("a.txt")), "abc");
    QFile holder(path(QStringLiteral("a.txt")));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    // The lock belongs to holder's open file, so it blocks the copy's own open even within one
    // process. It lasts until holder is closed at the end of the test.
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);

    const auto done = transferFile(path(QStringLiteral("a.txt")), path(QStringLiteral("m.txt")), true, TagMode::Write);
    ASSERT_FALSE(done);
    // The copy does not wait for the lock: it fails with EWOULDBLOCK, and it does so before a
    // destination file appears.
    EXPECT_EQ(done.error().code, EWOULDBLOCK);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("m.txt"))));
}

} // namespace
} // namespace orv::archive
