/*
 * Tests the small file routines of the archive: packed version stamps, touching, the binary check,
 * write permission and file name rules. Pure functions are run over tables of cases, while the
 * routines that work on disk use a fixture with a fresh temporary directory and a scripted user
 * interface that records message boxes. Many disk tests first give a file a known stamp with
 * setVersion() and read it back with getVersion(), so the round trip between these two is what the
 * other checks rest on. Failures are checked by the return value and, where the routine reports to
 * the user, by the exact box text.
 */
#include "ArchiveTestFiles.h"

#include "ScriptedInteraction.h"
#include "archive/Attributes.h"
#include "archive/BinaryTest.h"
#include "archive/FileNames.h"
#include "archive/VersionStamp.h"

#include <QTemporaryDir>

#include <sys/file.h>

namespace orv::archive {
namespace {

using namespace test;

class ArchiveFileRoutines : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ScriptedInteraction ui;
};

// The upper 16 bits hold year - 1980, month and day, the lower 16 hold hour, minute and second /
// 2. For 3 Feb 1999 the date is 19 << 9 | 2 << 5 | 3 = 0x2643, and for 14:05:06 the time is 14 <<
// 11 | 5 << 5 | 3 = 0x70A3. Second 7 also halves to 3, which is why the odd second gives the same
// stamp.
TEST(ArchiveStamp, PacksLocalTimeAsDosDateTime)
{
    struct Case
    {
        const char *name;
        QDateTime time;
        qint32 stamp;
    } const cases[] = {
        {"example", QDateTime(QDate(1999, 2, 3), QTime(14, 5, 6)), qint32(0x264370A3)},
        {"odd second rounds down", QDateTime(QDate(1999, 2, 3), QTime(14, 5, 7)), qint32(0x264370A3)},
        {"first moment", QDateTime(QDate(1980, 1, 1), QTime(0, 0)), qint32(0x00210000)},
        {"before 1980 clamps", QDateTime(QDate(1970, 1, 1), QTime(12, 0)), qint32(0x00210000)},
        {"last moment", QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)), qint32(0xFF9FBF7D)},
        {"after 2107 clamps", QDateTime(QDate(2200, 6, 1), QTime(1, 0)), qint32(0xFF9FBF7D)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toStamp(c.time), c.stamp);
        // Compares stamps and not times, because clamping and the two-second step lose part of the
        // original time. The stamp itself must survive the round trip.
        EXPECT_EQ(toStamp(fromStamp(c.stamp)), c.stamp);
    }
    EXPECT_EQ(fromStamp(qint32(0x264370A3)), QDateTime(QDate(1999, 2, 3), QTime(14, 5, 6)));
    EXPECT_FALSE(fromStamp(NoStamp).isValid());
    EXPECT_FALSE(fromStamp(0).isValid()); // month 0
}

TEST_F(ArchiveFileRoutines, SetVersionThenGetVersionRoundTrips)
{
    writeFile(path(QStringLiteral("a.txt")), "abc");
    // The second is even, so the two-second step of a stamp loses nothing.
    const qint32 stamp = toStamp(QDateTime(QDate(2001, 9, 8), QTime(7, 6, 4)));
    ASSERT_TRUE(setVersion(path(QStringLiteral("a.txt")), stamp, ui));
    EXPECT_EQ(getVersion(path(QStringLiteral("a.txt"))), stamp);
    EXPECT_EQ(readFile(path(QStringLiteral("a.txt"))), QByteArray("abc"));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

// Enough names for several reading threads: every stamp must come back in its name's place.
TEST_F(ArchiveFileRoutines, StampReaderReturnsEachNamesStampInOrder)
{
    const QDateTime base(QDate(2003, 4, 5), QTime(6, 0));
    QStringList names;
    QList<qint32> expected;
    for (int i = 0; i < 2600; ++i) {
        const QString name = QStringLiteral("f%1.c").arg(i);
        if (i % 7 == 3) { // missing, empty name, a directory: no stamp
            // The kind of gap follows from i % 3: f3.c is never created, i = 10 adds an empty
            // name, and i = 17 adds the directory sub17.
            names << (i % 3 == 0 ? name : i % 3 == 1 ? QString() : QStringLiteral("sub%1").arg(i));
            if (i % 3 == 2) {
                ASSERT_TRUE(QDir(dir.path()).mkdir(names.last()));
            }
            expected << NoStamp;
            continue;
        }
        writeFile(path(name), "x");
        // Steps of two seconds are the smallest a stamp can show, so neighbouring files get
        // different stamps and a result in the wrong place is noticed.
        const qint32 stamp = toStamp(base.addSecs(2 * i));
        ASSERT_TRUE(setVersion(path(name), stamp, ui));
        names << name;
        expected << stamp;
    }
    StampReader reader(dir.path());
    for (const QString &n : names)
        reader.add(n);
    EXPECT_EQ(reader.stamps(), expected);

    // A directory that cannot be found still yields one entry for the added name, so the result
    // keeps lining up with the names.
    StampReader gone(dir.filePath(QStringLiteral("no-such-dir")));
    gone.add(QStringLiteral("f0.c"));
    EXPECT_EQ(gone.stamps(), QList<qint32> {NoStamp});
}

TEST_F(ArchiveFileRoutines, GetVersionIsNoStampWhenFileCannotBeOpened)
{
    EXPECT_EQ(getVersion(path(QStringLiteral("missing.txt"))), NoStamp);

    writeFile(path(QStringLiteral("held.txt")), "x");
    QFile holder(path(QStringLiteral("held.txt")));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    // flock() locks belong to the open file and not to the process, so this lock also stands in
    // the way of a second open within the same test. LOCK_NB makes the test fail instead of hang
    // if the lock cannot be had.
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(getVersion(path(QStringLiteral("held.txt"))), NoStamp);
}

TEST_F(ArchiveFileRoutines, SetVersionReportsMissingFileAndInvalidStamp)
{
    EXPECT_FALSE(setVersion(path(QStringLiteral("missing.txt")), 0x264370A3, ui));
    writeFile(path(QStringLiteral("a.txt")), "abc");
    // Read before the rejected call, to prove that an invalid stamp leaves the file's time as it
    // was.
    const qint32 before = getVersion(path(QStringLiteral("a.txt")));
    EXPECT_FALSE(setVersion(path(QStringLiteral("a.txt")), NoStamp, ui));
    EXPECT_EQ(getVersion(path(QStringLiteral("a.txt"))), before);
    EXPECT_EQ(ui.texts(ScriptedInteraction::Kind::Error),
              (QStringList {QStringLiteral("SetVersion() failed.\n\n>> unable to open input file."),
                            QStringLiteral("SetVersion() failed.\n\n>> invalid version stamp.")}));
}

TEST_F(ArchiveFileRoutines, TouchMakesWritableAndNewWithoutChangingContents)
{
    // Dated back so that the touch has a visible effect; a file just written would already carry
    // the present time.
    const qint32 old = toStamp(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    for (const QByteArray &contents : {QByteArray(), QByteArray("x"), QByteArray("line one\r\nline two")}) {
        SCOPED_TRACE(contents.constData());
        writeFile(path(QStringLiteral("t.txt")), contents);
        ASSERT_TRUE(setVersion(path(QStringLiteral("t.txt")), old, ui));
        setMode(path(QStringLiteral("t.txt")), 0444);

        // Taken before the touch, so the new stamp can be equal or later but not earlier.
        // Comparing stamps as numbers works because the larger time units sit in the higher bits.
        const qint32 now = toStamp(QDateTime::currentDateTime());
        ASSERT_TRUE(touchFile(path(QStringLiteral("t.txt")), ui));
        EXPECT_GE(getVersion(path(QStringLiteral("t.txt"))), now);
        EXPECT_EQ(readFile(path(QStringLiteral("t.txt"))), contents);
        // The touch gave the owner write permission back, which the next round needs to write the
        // file again.
        EXPECT_EQ(modeOf(path(QStringLiteral("t.txt"))), mode_t(0644));
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(ArchiveFileRoutines, TouchReportsMissingFile)
{
    EXPECT_FALSE(touchFile(path(QStringLiteral("missing.txt")), ui));
    EXPECT_EQ(ui.boxes(), QStringList {QStringLiteral("TouchFile() failed.\n\n>> unable to read/write file.")});
}

TEST(ArchiveBinaryTest, OnlyLineEndsAndPrintableAsciiInTheFirst128BytesAreText)
{
    // Exactly as many bytes as the check looks at. Replacing the last one with a control character
    // makes the data binary, while adding the same character after it, as byte 129, changes
    // nothing.
    const QByteArray printable128(128, 'a');
    struct Case
    {
        const char *name;
        QByteArray head;
        bool binary;
    } const cases[] = {
        {"empty", QByteArray(), false},
        {"text with line ends", QByteArray("unit Unit1;\r\n\nend.\n"), false},
        {"space and tilde", QByteArray(" ~"), false},
        {"tab", QByteArray("a\tb"), true},
        {"NUL", QByteArray("a\0b", 3), true},
        {"DEL", QByteArray("a\x7f"), true},
        {"high byte", QByteArray("caf\xc3\xa9"), true},
        {"control at byte 128", printable128.left(127) + '\x01', true},
        {"control at byte 129", printable128 + '\x01', false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksBinary(c.head), c.binary);
    }
}

TEST_F(ArchiveFileRoutines, IsFileBinaryReadsTheFileStart)
{
    // The bytes 0xFF and tab would both count as binary, but they are bytes 129 and 130 and so lie
    // beyond the part that is examined.
    writeFile(path(QStringLiteral("text.txt")), QByteArray(128, 'a') + "\xff\t");
    writeFile(path(QStringLiteral("tab.txt")), "a\tb");
    EXPECT_FALSE(isFileBinary(path(QStringLiteral("text.txt")), ui));
    EXPECT_TRUE(isFileBinary(path(QStringLiteral("tab.txt")), ui));
    EXPECT_TRUE(ui.boxes().isEmpty());

    // An unreadable file also gives false, so false alone does not prove that the file is text;
    // the error box tells the two apart.
    EXPECT_FALSE(isFileBinary(path(QStringLiteral("missing.txt")), ui));
    EXPECT_EQ(ui.boxes(), QStringList {QStringLiteral("IsFileBinary() failed.\n\n>> unable to open input file.")});
}

TEST_F(ArchiveFileRoutines, ReadOnlyClearsAllWriteBitsAndArchiveRestoresTheOwners)
{
    writeFile(path(QStringLiteral("a.txt")), "abc");
    // Starts with write permission for owner, group and others, to show that it is not simply
    // restored: 0666 becomes 0444 and then 0644.
    setMode(path(QStringLiteral("a.txt")), 0666);
    ASSERT_TRUE(makeReadOnly(path(QStringLiteral("a.txt"))));
    EXPECT_EQ(modeOf(path(QStringLiteral("a.txt"))), mode_t(0444));
    ASSERT_TRUE(makeArchive(path(QStringLiteral("a.txt"))));
    EXPECT_EQ(modeOf(path(QStringLiteral("a.txt"))), mode_t(0644));
    EXPECT_FALSE(makeArchive(path(QStringLiteral("missing.txt"))));
}

// Only the exact names "." and ".." are refused, so "..." passes. A slash, a backslash or a NUL
// anywhere makes a name invalid, which keeps the joined path directly inside the given directory.
TEST(ArchiveFileNames, BareNamesAreCheckedBeforeJoining)
{
    struct Case
    {
        const char *name;
        QString fileName;
        bool valid;
    } const cases[] = {
        {"plain", QStringLiteral("Unit1.pas"), true},
        {"hidden", QStringLiteral(".profile"), true},
        {"three dots", QStringLiteral("..."), true},
        {"empty", QString(), false},
        {"dot", QStringLiteral("."), false},
        {"dot dot", QStringLiteral(".."), false},
        {"slash", QStringLiteral("../etc/passwd"), false},
        {"absolute", QStringLiteral("/etc/passwd"), false},
        {"backslash", QStringLiteral("sub\\a.pas"), false},
        {"NUL", QString::fromUtf16(u"a\0b", 3), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bool(checkBareName(c.fileName)), c.valid);
        const auto joined = joinPath(QStringLiteral("/srv/master"), c.fileName);
        // Stops the test on a mismatch, because the value of joined is read below and exists only
        // on success.
        ASSERT_EQ(bool(joined), c.valid);
        if (c.valid) {
            EXPECT_EQ(*joined, QStringLiteral("/srv/master/") + c.fileName);
        }
    }
}

// Eight digits is a minimum width: 1 is padded with zeros, while a nine-digit number is kept
// whole, so it cannot share a name with a shorter one.
TEST(ArchiveFileNames, ArchivedVersionNamesHaveEightDigits)
{
    EXPECT_EQ(archivedFileName(1), QStringLiteral("00000001.orv"));
    EXPECT_EQ(archivedFileName(12345678), QStringLiteral("12345678.orv"));
    EXPECT_EQ(archivedFileName(123456789), QStringLiteral("123456789.orv"));
}

} // namespace
} // namespace orv::archive
