/*
 * Runs the backup writer on real temporary directories and checks the zip it leaves with tools
 * that share no code with it: zipinfo, unzip, libzip and zlib's CRC. Most tests fill a private
 * directory, call writeBackupArchive and then compare names, bytes, modes or error text. Others
 * disturb the run through the callbacks of a BackupWatch, to see that a failed backup leaves the
 * old archive usable. The last group goes through prepare, write and finish with a session and
 * recorded message boxes, once for each database backend.
 */
#include "../flows/FlowFixture.h"

#include "tools/Backup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace orv::test {

namespace {

// The result of a command. The exit code starts at -1, so a program that could not start or did
// not finish does not look like one that succeeded with 0.
struct Tool
{
    int exitCode = -1;
    QString out;
};

Tool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // The limit is five minutes rather than Qt's default of 30 seconds, because testing the
    // archive of the file over 2 GiB means inflating all of it. A timeout or a failed start
    // returns the default Tool, which makes unzipAccepts false.
    if (!p.waitForFinished(300000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// With -1 zipinfo prints bare names, one to a line. They are sorted so that callers compare sets
// of names and not the order in the archive; an expected list must therefore be in QString's sort
// order, where capitals come before small letters.
QStringList entryNames(const QString &archive)
{
    QStringList names = run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// Reads the raw output instead of going through run(), whose conversion from UTF-8 would damage
// binary content. A missing entry gives empty bytes, so compare against content that is not empty.
QByteArray entryBytes(const QString &archive, const QString &entry)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    p.waitForFinished();
    return p.readAllStandardOutput();
}

// The -t option unpacks each entry in memory and checks its CRC. Only exit code 0 counts, so an
// archive that unzip merely warns about is refused too.
bool unzipAccepts(const QString &archive)
{
    return run(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode == 0;
}

// Creates missing parent folders and truncates a file that exists, so it can also restore a file
// between rounds. The ASSERT macros need a void function and leave only this helper: the test is
// marked as failed, but its body goes on.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A private directory and a destination, each in a temporary directory of its own.
class BackupWriter : public ::testing::Test
{
public:
    QString priv(const QString &name = {}) const { return name.isEmpty() ? m_priv.path() : QDir(m_priv.path()).filePath(name); }
    QString dest() const { return m_dest.path(); }
    QString archive() const { return QDir(dest()).filePath(QStringLiteral("Demo.zip")); }
    // The fields are the directory to pack, the path of the archive and the compression level, in
    // that order; tests that need other places write the same three values out by hand.
    tools::BackupJob job(int level = 6) const { return {priv(), archive(), level}; }

    QTemporaryDir m_priv;
    QTemporaryDir m_dest;
};

} // namespace

TEST_F(BackupWriter, EntriesKeepTheirPathUnderThePrivateDirectory)
{
    // Two files share the name Unit1.pas, so entries named without their folder would collide. The
    // dot file and the accented name check that hidden files are found and that names survive as
    // UTF-8.
    put(priv(QStringLiteral("Unit1.pas")), "top");
    put(priv(QStringLiteral("sub/Unit1.pas")), "nested");
    put(priv(QStringLiteral("sub/deeper/.hidden")), "dot");
    put(priv(QStringLiteral("Ünïcødé façade.txt")), "accents");
    const auto r = tools::writeBackupArchive(job());
    ASSERT_TRUE(r) << r.error().text.toStdString();
    EXPECT_EQ(r->files, 4);
    EXPECT_EQ(r->archivePath, archive());
    EXPECT_EQ(r->size, QFileInfo(archive()).size());
    EXPECT_TRUE(unzipAccepts(archive()));
    const QStringList expected {QStringLiteral("Unit1.pas"), QStringLiteral("sub/Unit1.pas"), QStringLiteral("sub/deeper/.hidden"),
                                QStringLiteral("Ünïcødé façade.txt")};
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(entryNames(archive()), sorted);
    EXPECT_EQ(entryBytes(archive(), QStringLiteral("Unit1.pas")), "top");
    EXPECT_EQ(entryBytes(archive(), QStringLiteral("sub/Unit1.pas")), "nested");
}

TEST_F(BackupWriter, LinksAreNotFollowedAndTheArchiveIsNotPackedIntoItself)
{
    // The link targets lie in a third temporary directory. If either link were followed,
    // secret.txt would show up in the list of entries, directly or under linkdir.
    QTemporaryDir outside;
    put(QDir(outside.path()).filePath(QStringLiteral("secret.txt")), "outside");
    put(priv(QStringLiteral("real.txt")), "inside");
    ASSERT_EQ(::symlink(QFile::encodeName(QDir(outside.path()).filePath(QStringLiteral("secret.txt"))).constData(),
                        QFile::encodeName(priv(QStringLiteral("link.txt"))).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(priv(QStringLiteral("linkdir"))).constData()), 0);
    // A previous archive kept inside the private directory itself.
    const QString inner = priv(QStringLiteral("Demo.zip"));
    // The old content is not a zip at all, so the checks below pass only if the file was replaced,
    // and its absence from the entries shows that it was not read as a source.
    put(inner, "old archive");
    const auto r = tools::writeBackupArchive({priv(), inner, 6});
    ASSERT_TRUE(r) << r.error().text.toStdString();
    EXPECT_EQ(entryNames(inner), QStringList {QStringLiteral("real.txt")});
    EXPECT_TRUE(unzipAccepts(inner));
}

TEST_F(BackupWriter, LevelZeroStoresAndTheOthersDeflate)
{
    // Twelve bytes repeated 1000 times, 12000 in all, compress well, so there is no reason to
    // store them at a level other than 0.
    put(priv(QStringLiteral("text.txt")), QByteArray("compress me ").repeated(1000));
    for (int level : {0, 1, 3, 6, 9}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(tools::writeBackupArchive(job(level)));
        const QString listing = run(QStringLiteral("zipinfo"), {archive()}).out;
        // Picks the entry's own line out of the long listing. If there is none, value(0) gives an
        // empty string and the check fails instead of reading out of range.
        const QString line = listing.split(QLatin1Char('\n')).filter(QStringLiteral("text.txt")).value(0);
        if (level == 0)
            EXPECT_TRUE(line.contains(QStringLiteral(" stor "))) << line.toStdString();
        else
            EXPECT_TRUE(line.contains(QStringLiteral(" def"))) << line.toStdString();
        EXPECT_TRUE(unzipAccepts(archive()));
        EXPECT_EQ(entryBytes(archive(), QStringLiteral("text.txt")), QByteArray("compress me ").repeated(1000));
    }
}

// What a zip reader sees: each entry's bytes, CRC, size and mode as in the private directory,
// with the deflate flavour of the level; the library's consistency check passes.
TEST_F(BackupWriter, EntriesHoldTheFilesBytesAndCrcs)
{
    QByteArray source;
    for (int i = 0; source.size() < 2621457; ++i)
        source += "  Label" + QByteArray::number(i % 211) + ".Caption := 'Step " + QByteArray::number(i % 17) + "';\n";
    // The size is 2.5 MiB plus 17 bytes, so the end does not fall on a round boundary where a
    // mistake in joining the chunks could stay hidden.
    source.truncate(2621457); // three deflate chunks, the last a short one
    QByteArray noise(1048577, Qt::Uninitialized);
    // A fixed seed gives the same noise on each run, and such noise hardly compresses. The
    // unsigned product wraps at 32 bits by design, and the shift skips the low bits, which repeat
    // quickly. The first step gives 0x41C67EA6, of which the byte 0xC6 is kept.
    quint32 seed = 1;
    for (char &c : noise)
        c = char((seed = seed * 1103515245 + 12345) >> 16);
    const std::vector<std::pair<QString, QByteArray>> files {
        {QStringLiteral("Main.pas"), source},
        {QStringLiteral("bin/noise.bin"), noise},
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("build.sh"), "#!/bin/sh\nexit 0\n"},
    };
    for (const auto &[name, bytes] : files)
        put(priv(name), bytes);
    // Adds the execute bits to whatever the umask left. With a umask of 022 the file goes from
    // 0644 to 0755, which is the -rwxr-xr-x looked for in the listing below.
    ASSERT_TRUE(
        QFile::setPermissions(priv(QStringLiteral("build.sh")),
                              QFile::permissions(priv(QStringLiteral("build.sh"))) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    // The last letter is how zipinfo shows the deflate option bits in an entry's header: F for
    // fast, N for normal, X for maximum.
    const std::vector<std::pair<int, QString>> levels {
        {1, QStringLiteral("defF")}, {6, QStringLiteral("defN")}, {9, QStringLiteral("defX")}};
    for (const auto &[level, flavour] : levels) {
        SCOPED_TRACE(level);
        const auto r = tools::writeBackupArchive(job(level));
        ASSERT_TRUE(r) << r.error().text.toStdString();
        EXPECT_TRUE(unzipAccepts(archive()));
        const QString listing = run(QStringLiteral("zipinfo"), {archive()}).out;
        EXPECT_TRUE(listing.contains(QStringLiteral("-rwxr-xr-x")) && listing.contains(flavour)) << listing.toStdString();

        int err = 0;
        // Discarding closes the archive without writing anything. The handle is declared before
        // the entry handles in the loop, so these are closed first. ZIP_CHECKCONS makes the open
        // itself fail when the local headers and the central directory disagree.
        const std::unique_ptr<zip_t, decltype(&zip_discard)> za(
            zip_open(QFile::encodeName(archive()).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err), zip_discard);
        ASSERT_TRUE(za) << err;
        for (const auto &[name, bytes] : files) {
            SCOPED_TRACE(name.toStdString());
            zip_stat_t st;
            ASSERT_EQ(zip_stat(za.get(), name.toUtf8().constData(), 0, &st), 0);
            EXPECT_EQ(st.size, zip_uint64_t(bytes.size()));
            EXPECT_EQ(st.crc, crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
            // The method is left open for the empty file, since nothing is gained by deflating no
            // bytes; its size and CRC must still both be 0.
            if (!bytes.isEmpty()) {
                EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
            }
            // One byte more than expected lets the read run into the end of the entry and exposes
            // an entry that is too long. For empty.txt the buffer holds one byte and the read must
            // return 0.
            QByteArray back(bytes.size() + 1, Qt::Uninitialized);
            const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> zf(zip_fopen(za.get(), name.toUtf8().constData(), 0), zip_fclose);
            ASSERT_TRUE(zf);
            // The library checks the CRC as the read reaches the end.
            EXPECT_EQ(zip_fread(zf.get(), back.data(), zip_uint64_t(back.size())), bytes.size());
            EXPECT_EQ(back.left(bytes.size()), bytes);
        }
    }
}

TEST_F(BackupWriter, ASecondBackupReplacesTheFirstCompletely)
{
    // The first file is deleted before the second run, so an archive that was updated in place
    // would still list first.txt.
    put(priv(QStringLiteral("first.txt")), "1");
    ASSERT_TRUE(tools::writeBackupArchive(job()));
    ASSERT_TRUE(QFile::remove(priv(QStringLiteral("first.txt"))));
    put(priv(QStringLiteral("second.txt")), "2");
    ASSERT_TRUE(tools::writeBackupArchive(job()));
    EXPECT_EQ(entryNames(archive()), QStringList {QStringLiteral("second.txt")});

    // Emptied: the archive is replaced by an empty one, not left as it was.
    ASSERT_TRUE(QFile::remove(priv(QStringLiteral("second.txt"))));
    const auto r = tools::writeBackupArchive(job());
    ASSERT_TRUE(r) << r.error().text.toStdString();
    EXPECT_EQ(r->files, 0);
    // A zip without entries is just the end of central directory record: 22 bytes when it has no
    // comment, starting with the signature PK 05 06 checked below.
    EXPECT_EQ(r->size, 22);
    QFile f(archive());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("PK\x05\x06"));
}

// Every way a backup can stop half-way leaves the previous archive exactly as it was.
TEST_F(BackupWriter, AFailedBackupLeavesThePreviousArchiveWhole)
{
    // One way to break a backup. The arrange function sets the callbacks of the watch and is given
    // the fixture, so that a callback can reach the files while the writer is running.
    struct Case
    {
        const char *name;
        std::function<void(tools::BackupWatch &, BackupWriter &)> arrange;
        QString expectedText; // part of the error's text; empty: any
    };
    // A sibling of the destination and so on the same file system, where a plain rename is enough
    // to move it.
    const QString moved = dest() + QStringLiteral("-moved");
    const std::vector<Case> cases {
        {"cancelled", [](tools::BackupWatch &w, BackupWriter &) { w.cancelled = [] { return true; }; }, {}},
        {"file gone while packing",
         [](tools::BackupWatch &w, BackupWriter &t) {
             // The callback runs on each report, but only the first removal has an effect; later
             // ones fail and are ignored.
             w.progress = [&t](int, const QString &) { QFile::remove(t.priv(QStringLiteral("b.txt"))); };
         },
         QStringLiteral("No such file or directory")},
        {"file cut short half-way through its entry",
         [](tools::BackupWatch &w, BackupWriter &t) {
             // 1200000 is below the 1500000 bytes the file starts with, so the size known when
             // packing began can no longer be reached. Repeating the call changes nothing.
             w.progress = [&t](int, const QString &) { QFile(t.priv(QStringLiteral("b.txt"))).resize(1200000); };
         },
         QStringLiteral("changed while it was being packed")},
        {"destination moved away while packing",
         [moved](tools::BackupWatch &w, BackupWriter &t) {
             w.progress = [&t, moved](int, const QString &) {
                 // Only the first report moves the directory. After that the old path no longer
                 // exists and further calls do nothing.
                 if (QFileInfo::exists(t.dest()))
                     QDir().rename(t.dest(), moved);
             };
         },
         QStringLiteral("No such file or directory")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written again for each case, because an earlier case may have deleted or
        // shortened b.txt.
        put(priv(QStringLiteral("a.txt")), "old");
        put(priv(QStringLiteral("b.txt")), QByteArray(1500000, 'b')); // more than one deflate chunk
        ASSERT_TRUE(tools::writeBackupArchive(job()));
        const QByteArray before = entryBytes(archive(), QStringLiteral("b.txt"));
        // Changed after the good backup, so the two archives can be told apart: if the failed run
        // had replaced the old one, a.txt would read "new" below.
        put(priv(QStringLiteral("a.txt")), "new");
        tools::BackupWatch watch;
        c.arrange(watch, *this);
        const auto r = tools::writeBackupArchive(job(), watch);
        ASSERT_FALSE(r);
        EXPECT_FALSE(r.error().text.isEmpty());
        if (!c.expectedText.isEmpty()) {
            EXPECT_TRUE(r.error().text.contains(c.expectedText)) << r.error().text.toStdString();
        }
        // In the case that moves the destination the old archive went along with it and has to be
        // looked for there.
        const QString old = QFileInfo::exists(moved) ? QDir(moved).filePath(QStringLiteral("Demo.zip")) : archive();
        EXPECT_TRUE(unzipAccepts(old));
        EXPECT_EQ(entryBytes(old, QStringLiteral("a.txt")), "old");
        EXPECT_EQ(entryBytes(old, QStringLiteral("b.txt")), before);
        // Nothing but the archive is left behind in the destination (a destination moved away
        // takes the half-written file with it).
        if (!QFileInfo::exists(moved)) {
            EXPECT_EQ(QDir(dest()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Demo.zip")});
        } else {
            // Puts the directory back where m_dest expects it, so that the archive path is valid
            // again and the temporary directory can be cleaned up.
            ASSERT_TRUE(QDir().rename(moved, dest()));
        }
    }
}

TEST_F(BackupWriter, MissingPlacesAreRefusedWithTheSystemText)
{
    put(priv(QStringLiteral("a.txt")), "a");
    // In the second case the destination itself is fine, so the check at the end of the loop shows
    // that a failed run does not leave a new, empty archive there.
    const std::vector<std::pair<const char *, tools::BackupJob>> cases {
        {"missing destination", {priv(), QDir(dest()).filePath(QStringLiteral("gone/Demo.zip")), 6}},
        {"missing private directory", {priv(QStringLiteral("gone")), archive(), 6}},
    };
    for (const auto &[name, j] : cases) {
        SCOPED_TRACE(name);
        const auto r = tools::writeBackupArchive(j);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().text.contains(QStringLiteral("No such file or directory"))) << r.error().text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(j.archivePath));
    }
}

TEST_F(BackupWriter, ProgressNamesEachEntryAndEndsAtOneHundred)
{
    for (const QString &n : {QStringLiteral("a.txt"), QStringLiteral("b/b.txt"), QStringLiteral("c.txt")})
        put(priv(n), QByteArray(50000, 'x'));
    QStringList named;
    int last = -1;
    bool rising = true;
    tools::BackupWatch watch;
    watch.progress = [&](int percent, const QString &entry) {
        // Equal values are allowed, since several reports can round to the same percentage.
        // Starting at -1 lets a first report of 0 pass.
        rising = rising && percent >= last;
        last = percent;
        // Each entry is noted once, at its first report, so the final comparison checks the order
        // of packing as well as the names.
        if (!named.contains(entry))
            named << entry;
    };
    ASSERT_TRUE(tools::writeBackupArchive(job(), watch));
    EXPECT_TRUE(rising);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(named, (QStringList {QStringLiteral("a.txt"), QStringLiteral("b/b.txt"), QStringLiteral("c.txt")}));
}

// Nine small files and one large one: the bar moves with the bytes packed, so it is near its start
// when the large file begins and passes through the middle while that file is packed; stored by
// the library and deflated ahead alike.
TEST_F(BackupWriter, ProgressCountsBytesNotFiles)
{
    // These nine files hold 9216 bytes against 8388608 in z.bin, about 0.1 percent of the total.
    // Counted by files, the bar would already be at 90 when z.bin begins.
    for (int i = 1; i <= 9; ++i)
        put(priv(QStringLiteral("a%1.txt").arg(i)), QByteArray(1024, 'x'));
    QByteArray big(8 << 20, Qt::Uninitialized);
    quint32 seed = 12345; // incompressible, so deflated and stored sizes are alike
    for (char &c : big) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    put(priv(QStringLiteral("z.bin")), big);
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        int first = -1, last = -1;
        bool midway = false, rising = true;
        tools::BackupWatch watch;
        watch.progress = [&](int percent, const QString &entry) {
            rising = rising && percent >= last;
            last = percent;
            if (entry != QLatin1String("z.bin"))
                return;
            // Keeps only the first percentage reported for z.bin. Should z.bin not be reported at
            // all, first stays -1 and passes its check, but midway stays false and fails the test.
            if (first < 0)
                first = percent;
            // A wide band is enough: a bar that jumps from the start of the file straight to its
            // end has no report between 25 and 75.
            midway = midway || (percent >= 25 && percent <= 75);
        };
        ASSERT_TRUE(tools::writeBackupArchive(job(level), watch));
        EXPECT_LE(first, 1);
        EXPECT_TRUE(midway);
        EXPECT_TRUE(rising);
        EXPECT_EQ(last, 100);
    }
}

TEST_F(BackupWriter, TenThousandSmallFiles)
{
    for (int i = 0; i < 10000; ++i)
        put(priv(QStringLiteral("d%1/f%2.txt").arg(i % 50).arg(i)), QByteArray::number(i));
    const auto r = tools::writeBackupArchive(job(1));
    ASSERT_TRUE(r) << r.error().text.toStdString();
    EXPECT_EQ(r->files, 10000);
    EXPECT_TRUE(unzipAccepts(archive()));
}

TEST_F(BackupWriter, AFileOverTwoGigabytes)
{
    // A sparse file just over 2 GiB: sizes and offsets must not wrap at 31 bits.
    const qint64 big = (qint64(2) << 30) + 1;
    {
        // The scope closes the file before the backup reads it. Resizing only sets the length, so
        // the 2147483649 bytes read as zeros and, where the file system supports holes, take up
        // hardly any disk space.
        QFile f(priv(QStringLiteral("big.bin")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(big));
    }
    const auto r = tools::writeBackupArchive(job(1));
    ASSERT_TRUE(r) << r.error().text.toStdString();
    EXPECT_EQ(r->files, 1);
    EXPECT_TRUE(unzipAccepts(archive()));
    const QString listing = run(QStringLiteral("zipinfo"), {archive(), QStringLiteral("big.bin")}).out;
    // The listing shows the unpacked size in decimal. 2147483649 is two more than the largest
    // signed 32-bit value, so a size kept in an int would come out as a different number.
    EXPECT_TRUE(listing.contains(QString::number(big))) << listing.toStdString();
}

// A file made by its raw path, so that its name can be any bytes.
void putRaw(const QByteArray &path, const QByteArray &bytes, mode_t mode = 0644)
{
    // The umask still takes bits away from the given mode: 0644 may become stricter, while 0600 is
    // unaffected by the usual 022.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

// The entries' names as the archive holds them, byte for byte.
std::vector<QByteArray> rawEntryNames(const QString &archive)
{
    int err = 0;
    std::vector<QByteArray> names;
    const std::unique_ptr<zip_t, decltype(&zip_discard)> za(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err), zip_discard);
    // An archive that cannot be opened gives an empty list, which the caller's comparison with the
    // expected names then reports.
    if (!za)
        return names;
    // The raw flag matters: without it libzip may convert names it does not take for UTF-8, and
    // the bytes would differ from those stored. Each name is copied, because the pointer belongs
    // to the archive handle that is discarded on return.
    for (zip_int64_t i = 0; i < zip_get_num_entries(za.get(), 0); ++i)
        names.emplace_back(zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW));
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(BackupWriter, TheArchiveIsTheUsersAloneWhateverTheUmask)
{
    putRaw(QFile::encodeName(priv(QStringLiteral("secret.txt"))), "private", 0600);
    // Under 022 a file created in the ordinary way ends up readable by all, so 0600 below has to
    // come from the writer itself. The umask belongs to the whole process, hence the old one is
    // kept and restored at the end.
    const mode_t before = ::umask(022);
    for (const char *run : {"new archive", "replacing an archive readable by all"}) {
        SCOPED_TRACE(run);
        const auto r = tools::writeBackupArchive(job());
        ASSERT_TRUE(r) << r.error().text.toStdString();
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(archive()).constData(), &st), 0);
        // The mask drops the file type bits and keeps the permissions together with the setuid,
        // setgid and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Opens the archive up for the next round, which shows that a replacement does not take
        // over the mode of the file it replaces. It also prepares the run on the empty directory.
        ASSERT_EQ(::chmod(QFile::encodeName(archive()).constData(), 0644), 0);
    }
    // An empty private directory gives an empty archive, private as well.
    ASSERT_TRUE(QFile::remove(priv(QStringLiteral("secret.txt"))));
    ASSERT_TRUE(tools::writeBackupArchive(job()));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(archive()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ::umask(before);
}

TEST_F(BackupWriter, NamesThatAreNotUtf8AreBackedUpByteForByte)
{
    const QByteArray root = QFile::encodeName(priv());
    putRaw(root + "/plain.txt", "plain");
    // The bytes 0xFF, 0xFE and a lone 0x80 are not valid UTF-8. When adding names, remember that a
    // hex escape in C++ takes in all hex digits that follow: here a dot or a slash ends it, but a
    // letter from a to f would not.
    putRaw(root + "/bad\xff.txt", "bad name");
    ASSERT_EQ(::mkdir(QByteArray(root + "/dir\xfe").constData(), 0755), 0);
    putRaw(root + "/dir\xfe/inner.txt", "inside a bad folder");
    putRaw(root + "/dir\xfe/empty\x80", "");
    for (int level : {0, 6}) {
        SCOPED_TRACE(level);
        const auto r = tools::writeBackupArchive(job(level));
        ASSERT_TRUE(r) << r.error().text.toStdString();
        EXPECT_EQ(r->files, 4);
        EXPECT_TRUE(r->skipped.isEmpty());
        EXPECT_EQ(rawEntryNames(archive()),
                  (std::vector<QByteArray> {"bad\xff.txt", "dir\xfe/empty\x80", "dir\xfe/inner.txt", "plain.txt"}));
        int err = 0;
        const std::unique_ptr<zip_t, decltype(&zip_discard)> za(zip_open(QFile::encodeName(archive()).constData(), ZIP_RDONLY, &err),
                                                                zip_discard);
        ASSERT_TRUE(za);
        zip_int64_t at = -1;
        // The entry is found by its raw bytes and opened by index, so that no conversion of the
        // name comes between the test and the content.
        for (zip_int64_t i = 0; i < zip_get_num_entries(za.get(), 0); ++i)
            if (QByteArray(zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW)) == "dir\xfe/inner.txt")
                at = i;
        ASSERT_GE(at, 0);
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> zf(zip_fopen_index(za.get(), zip_uint64_t(at), 0), zip_fclose);
        char back[64] = {};
        // The text is 19 bytes long. The buffer was filled with zeros, so it is still terminated
        // for the string comparison.
        EXPECT_EQ(zip_fread(zf.get(), back, sizeof back), 19);
        EXPECT_STREQ(back, "inside a bad folder");
    }
}

TEST_F(BackupWriter, OnlyFilesAndFoldersArePackedTheRestIsListedAsSkipped)
{
    const QByteArray root = QFile::encodeName(priv());
    put(priv(QStringLiteral("a.txt")), "a");
    // Nothing writes to these pipes, so opening one for reading in the ordinary blocking way would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QByteArray(root + "/pipe").constData(), 0600), 0);
    ASSERT_EQ(::mkdir(QByteArray(root + "/sub").constData(), 0755), 0);
    ASSERT_EQ(::mkfifo(QByteArray(root + "/sub/pipe\xff").constData(), 0600), 0);
    ASSERT_EQ(::symlink("a.txt", QByteArray(root + "/link.txt").constData()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = root + "/sock";
    // A socket address has room for only a short path, so a very long temporary directory fails
    // here with a clear message and does not overrun the copy below. The address was zeroed, which
    // leaves the path terminated.
    ASSERT_LT(size_t(sockPath.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

    const auto r = tools::writeBackupArchive(job());
    ::close(sock);
    ASSERT_TRUE(r) << r.error().text.toStdString();
    EXPECT_EQ(r->files, 1);
    EXPECT_EQ(entryNames(archive()), QStringList {QStringLiteral("a.txt")});
    // The list is in sorted order with paths relative to the private directory. The byte 0xFF,
    // which has no place in a QString as text, appears as the four characters \xFF.
    const QStringList skipped {QStringLiteral("link.txt"), QStringLiteral("pipe"), QStringLiteral("sock"), QStringLiteral("sub/pipe\\xFF")};
    EXPECT_EQ(r->skipped, skipped);
    EXPECT_TRUE(tools::backupDoneText(*r).endsWith(QStringLiteral("\n\nNot packed (neither a file nor a folder):\n") + skipped.join(QLatin1Char('\n'))))
        << tools::backupDoneText(*r).toStdString();
}

TEST_F(BackupWriter, AFolderThatCannotBeReadFailsTheBackup)
{
    // Permission bits do not hold root back, so the folder closed below would be read and the
    // expected failure could not occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    put(priv(QStringLiteral("a.txt")), "a");
    put(priv(QStringLiteral("closed/b.txt")), "b");
    ASSERT_EQ(::chmod(QFile::encodeName(priv(QStringLiteral("closed"))).constData(), 0), 0);
    // Only the result is kept here. The folder is opened again before the first check can leave
    // the test, as the temporary directory could not otherwise delete what is inside.
    const auto r = tools::writeBackupArchive(job());
    ::chmod(QFile::encodeName(priv(QStringLiteral("closed"))).constData(), 0755);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.contains(QStringLiteral("closed"))) << r.error().text.toStdString();
    EXPECT_TRUE(r.error().text.contains(QStringLiteral("Permission denied"))) << r.error().text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(archive()));
}

// The destination is the private directory itself, or a folder in it, reached through a link: the
// previous archive and the temporaries are seen for what they are.
TEST_F(BackupWriter, TheArchiveIsNeverPackedIntoItselfThroughALink)
{
    put(priv(QStringLiteral("a.txt")), "a");
    put(priv(QStringLiteral("backups/keep.txt")), "k");
    const QString viaLink = QDir(dest()).filePath(QStringLiteral("link"));
    for (const QString &target : {priv(), priv(QStringLiteral("backups"))}) {
        SCOPED_TRACE(target.toStdString());
        // Removes the link itself, not its target. In the first round there is none yet and the
        // failure is ignored.
        QFile::remove(viaLink);
        ASSERT_TRUE(QFile::link(target, viaLink));
        const tools::BackupJob j {priv(), QDir(viaLink).filePath(QStringLiteral("Demo.zip")), 0};
        // The first run puts an archive inside the tree being packed; only the second run can meet
        // it, so it is the one whose entries are checked.
        ASSERT_TRUE(tools::writeBackupArchive(j));
        const auto r = tools::writeBackupArchive(j);
        ASSERT_TRUE(r) << r.error().text.toStdString();
        EXPECT_EQ(r->files, 2);
        EXPECT_EQ(entryNames(j.archivePath), (QStringList {QStringLiteral("a.txt"), QStringLiteral("backups/keep.txt")}));
        // Otherwise the archive from the first round would stay in the private directory while the
        // second round writes into backups, and would be an ordinary third file there.
        QFile::remove(j.archivePath);
    }
}

TEST_F(BackupWriter, LeftoversOfKilledRunsAreRemovedNotPacked)
{
    // The destination is the private directory, so whatever stays behind would be packed.
    put(priv(QStringLiteral("a.txt")), "a");
    const QByteArray root = QFile::encodeName(priv());
    // These three start like a zip entry but break off without the closing record, as a run killed
    // while writing would leave them.
    putRaw(root + "/.Demo.zip.k1ll3d.tmp", "PK\x03\x04 half");
    putRaw(root + "/.Demo.zip.k1ll3d.tmp.AbC123", "PK\x03\x04 half");
    putRaw(root + "/Demo.zip.Xy12Zw", "PK\x03\x04 half"); // the zip library's own, from older runs
    // Kept: a temporary a running backup holds, and a whole archive whose name only looks alike.
    putRaw(root + "/.Demo.zip.runnin.tmp", "PK\x03\x04 busy");
    const int held = ::open(QByteArray(root + "/.Demo.zip.runnin.tmp").constData(), O_RDONLY);
    // The lock belongs to this open of the file, so it also stands against another open in the
    // same process. That lets the test play the part of a second backup that is still running.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The 4 signature bytes and 18 zeros make up the 22 bytes of a complete empty zip. The suffix
    // "backup" has six characters just like "Xy12Zw" above, so the content has to tell the two
    // apart.
    putRaw(root + "/Demo.zip.backup", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));

    const auto r = tools::writeBackupArchive({priv(), priv(QStringLiteral("Demo.zip")), 6});
    ::close(held);
    ASSERT_TRUE(r) << r.error().text.toStdString();
    EXPECT_EQ(QDir(priv()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList {QStringLiteral(".Demo.zip.runnin.tmp"), QStringLiteral("Demo.zip"), QStringLiteral("Demo.zip.backup"),
                            QStringLiteral("a.txt")}));
    // The locked temporary stays on disk but is not packed, while Demo.zip.backup is treated as
    // the user's own file and is.
    EXPECT_EQ(entryNames(priv(QStringLiteral("Demo.zip"))), (QStringList {QStringLiteral("Demo.zip.backup"), QStringLiteral("a.txt")}));
}

TEST(BackupPaths, ArchiveIsNamedAfterTheProject)
{
    EXPECT_EQ(tools::backupArchivePath(QStringLiteral("/b"), QStringLiteral("Demo")).value(), QStringLiteral("/b/Demo.zip"));
    // An empty destination falls back to the home directory.
    EXPECT_EQ(tools::backupArchivePath(QString(), QStringLiteral("Demo")).value(), QDir::home().filePath(QStringLiteral("Demo.zip")));
    // A project name with a slash or a parent step would put the archive somewhere other than
    // directly in the destination, so an error is returned instead of a path.
    EXPECT_FALSE(tools::backupArchivePath(QStringLiteral("/b"), QStringLiteral("../x")));
    EXPECT_FALSE(tools::backupArchivePath(QStringLiteral("/b"), QStringLiteral("a/b")));
}

// The flow: boxes, events and the user's settings.
class BackupFlow : public FlowTest
{
protected:
    // Stores the backup settings in the row of the user ADM. The level is written as given, so a
    // test can also store one that is out of range.
    void setUser(const QString &dest, int level)
    {
        ASSERT_TRUE(table<db::UserRow>().updateWhere(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")),
                                                     {{QStringLiteral("BackupDest"), dest}, {QStringLiteral("BackupComp"), level}}));
    }
    // Goes through the three steps in order. If preparing fails, nothing is written and
    // finishBackup is not called; if writing fails, the error still goes to finishBackup, which
    // shows and logs it. An argument left out falls back to the user's stored setting. The chosen
    // level is kept in m_level, which stays at -1 until a preparation succeeds.
    Result<tools::BackupSummary> backup(const std::optional<QString> &destination = {}, std::optional<int> level = {})
    {
        auto job = tools::prepareBackup(*m_session, ui, destination, level);
        if (!job)
            return fail(job.error());
        m_level = job->level;
        auto written = tools::writeBackupArchive(*job);
        tools::finishBackup(*m_session, ui, written);
        return written;
    }
    int m_level = -1;
};

TEST_P(BackupFlow, UsesTheUsersDestinationAndLevelAndLogsBothEvents)
{
    write(privatePath(QStringLiteral("ADM"), QStringLiteral("a.c")), "int a;");
    // Level 0 differs both from the initial -1 of m_level and from the fallback 9, so finding it
    // there proves that the stored value was used.
    setUser(dir(QStringLiteral("backups")), 0);
    const auto r = backup();
    ASSERT_TRUE(r) << ui.boxes().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m_level, 0);
    const QString path = QDir(dir(QStringLiteral("backups"))).filePath(QStringLiteral("Demo.zip"));
    EXPECT_EQ(
        ui.boxes(),
        QStringList {
            QStringLiteral("Successfully zipped up 1 file(s) ...\n\nFilename: '%1' (%2 bytes).").arg(path).arg(QFileInfo(path).size())});
    EXPECT_EQ(events(), (QStringList {QStringLiteral("Backup operation started."), QStringLiteral("Backup operation completed.")}));
}

TEST_P(BackupFlow, GivenValuesWinAndAnUnknownStoredLevelGivesNine)
{
    // 42 is no compression level. With no level given the run must fall back to 9, and in the
    // second call the given 3 wins over the stored value.
    setUser(dir(QStringLiteral("unused")), 42);
    ASSERT_TRUE(backup(dir(QStringLiteral("given")), std::nullopt));
    EXPECT_EQ(m_level, 9);
    EXPECT_TRUE(QFileInfo::exists(QDir(dir(QStringLiteral("given"))).filePath(QStringLiteral("Demo.zip"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir(QStringLiteral("unused"))).filePath(QStringLiteral("Demo.zip"))));
    ASSERT_TRUE(backup(dir(QStringLiteral("given")), 3));
    EXPECT_EQ(m_level, 3);
}

TEST_P(BackupFlow, AFailureShowsTheZipErrorAndStillLogsCompletion)
{
    // The missing folder is not noticed while preparing, only when the archive is written. So the
    // start has already been logged, and finishing must log the completion even though the backup
    // failed.
    setUser(dir(QStringLiteral("x")) + QStringLiteral("/missing"), 6);
    ASSERT_FALSE(backup());
    ASSERT_EQ(ui.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(ui.texts(Kind::Error).first().startsWith(QStringLiteral("Serious error with ZIP process.\n\n")));
    EXPECT_TRUE(ui.texts(Kind::Error).first().endsWith(QStringLiteral("No such file or directory.")));
    EXPECT_EQ(events(), (QStringList {QStringLiteral("Backup operation started."), QStringLiteral("Backup operation completed.")}));
}

TEST_P(BackupFlow, WithoutAnActiveProjectNothingHappens)
{
    // Without this row preparing is refused. The single box comes from that step, and the empty
    // event list shows that the start is logged only after the check for a project.
    ASSERT_TRUE(table<db::ActiveRow>().remove(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM"))));
    ASSERT_FALSE(backup());
    EXPECT_EQ(ui.boxes(), QStringList {QStringLiteral("You have not specified an\nactive project.")});
    EXPECT_TRUE(events().isEmpty());
}

// Runs each flow test once for every backend, since settings and events go through the database.
INSTANTIATE_TEST_SUITE_P(Backends, BackupFlow, ::testing::ValuesIn(backends()), backendName);

} // namespace orv::test
