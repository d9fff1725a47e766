/*
 * Sets up awkward states in the master and private directories, runs the flows on them, and checks
 * that a refusal names its reason and leaves files, rows and versions as they were. Most tests
 * start from a file with one archived and one current version, fetched by a second user. The two
 * tests on links then run every single-file flow from a shared table, each on a fresh file, while
 * the others deal with names, archived copies, header lines and files held by someone. All of them
 * look at the real file system beside the database rows, and run once for each backend.
 */
#include "FlowFixture.h"
#include "archive/DirectoryListing.h"
#include "flows/PrivateFiles.h"
#include "flows/PrivateList.h"

#include "archive/ArchivedCopy.h"
#include "archive/FileNames.h"
#include "archive/MasterCopy.h"
#include "flows/RevertToVersion.h"
#include "archive/VersionHistory.h"
#include "flows/CheckOutIn.h"
#include "flows/FileStatus.h"
#include "flows/GetRevert.h"
#include "flows/RemoveMove.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::test {
namespace {

using flows::FileResult;

// Files of the master directory and of the users' private directories, each where it belongs: a
// flow never writes through a link, never lets a project file and a file of the archive share a
// name, and never leaves a header line in a private copy without the version that carries it.
class FlowFilePlacement : public FlowTest
{
protected:
    // These two give the path of a user's private file. The using declarations below keep the
    // base's versions without arguments visible, which the overloads would otherwise hide.
    QString adm(const QString &name) { return privatePath(QStringLiteral("ADM"), name); }
    QString ab(const QString &name) { return privatePath(QStringLiteral("AB"), name); }
    using FlowTest::ab;
    using FlowTest::adm;

    // A file with one archived version (1.00) and the current one (1.01), fetched by AB.
    void fileWithHistory(const QString &name)
    {
        // Clearing first makes the last check cover only this helper. Afterwards the archive holds
        // "first\n" as version 100, the master copy is "second\n" as 101, and both users have a
        // private copy of it.
        ui.clear();
        addFile(name, "first\n");
        ASSERT_EQ(flows::checkOutFile(adm(), name, ui), FileResult::Done);
        edit(adm(name), "second\n");
        ASSERT_EQ(flows::checkInFile(adm(), name, ui), FileResult::Done);
        ASSERT_EQ(flows::fetchFile(ab(), name, ui), FileResult::Done);
        ASSERT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
    }

    void setStatus(const QString &name, int status, const QString &holder)
    {
        // Writes the row directly and runs no flow, so the files and their permissions stay as
        // they were. Status 2 with a holder stands for a checked-out file, status 1 for a free
        // one.
        ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), name),
                                                     {{QStringLiteral("Status"), status}, {QStringLiteral("LastEdit"), holder}}));
    }

    void commentsOn()
    {
        ASSERT_TRUE(table<db::ProjectRow>().updateWhere({},
                                                        {{QStringLiteral("Comments"), true},
                                                         {QStringLiteral("StartCom"), QStringLiteral("/* ")},
                                                         {QStringLiteral("EndCom"), QStringLiteral(" */")}}));
    }

    // Every flow that acts on one file, as AB runs it: Done when it went through.
    struct Flow
    {
        const char *name;
        int status; // the file's status while the flow runs
        QString holder; // its holder when checked out
        // The table is built by a static function and has no fixture of its own, so each entry is
        // handed the one to act on.
        std::function<FileResult(FlowFilePlacement &, const QString &)> run;
    };
    // Runs check once per flow, each on a file of its own (prefix + a number) that has a history
    // and the status the flow runs on.
    void onEveryFlow(const QString &prefix, const std::function<void(const Flow &, const QString &)> &check)
    {
        const auto flows = everyFlow();
        for (size_t i = 0; i < flows.size(); ++i) {
            SCOPED_TRACE(flows[i].name);
            // With six flows the names run from prefix0.c to prefix5.c. A file of its own keeps a
            // flow that did change something from spoiling the next one.
            const QString name = prefix + QString::number(i) + QStringLiteral(".c");
            fileWithHistory(name);
            // This has to follow the history, because building it checks the file out and in and
            // needs it free.
            setStatus(name, flows[i].status, flows[i].holder);
            check(flows[i], name);
        }
    }
    static std::vector<Flow> everyFlow()
    {
        // The flows answer in different forms, so these two bring them to one result. For a batch
        // of one file, neither done nor unchanged means Skipped. The entries capture them by copy,
        // since they are called after this function has returned.
        const auto done = [](bool ok) { return ok ? FileResult::Done : FileResult::Skipped; };
        const auto firstOf = [](const flows::BatchResult &r) {
            return !r.done.isEmpty() ? FileResult::Done : !r.unchanged.isEmpty() ? FileResult::Unchanged : FileResult::Skipped;
        };
        return {
            {"get", 1, {}, [](auto &t, const QString &n) { return flows::fetchFile(t.ab(), n, t.ui); }},
            {"check-out", 1, {}, [](auto &t, const QString &n) { return flows::checkOutFile(t.ab(), n, t.ui); }},
            {"check-in", 2, QStringLiteral("AB"), [](auto &t, const QString &n) { return flows::checkInFile(t.ab(), n, t.ui); }},
            {"revert", 2, QStringLiteral("AB"),
             [firstOf](auto &t, const QString &n) {
                 // The confirmation is given in advance, so a Skipped result cannot come from the
                 // user having said no.
                 t.ui.answer(true);
                 return firstOf(flows::revertFiles(t.ab(), {n}, t.ui));
             }},
            {"revert to version",
             1,
             {},
             [done](auto &t, const QString &n) {
                 t.ui.answer(true);
                 return done(flows::revertToVersion(t.ab(), n, 100, t.ui));
             }},
            {"remove",
             1,
             {},
             [firstOf](auto &t, const QString &n) {
                 t.ui.answer(true);
                 return firstOf(flows::removeFiles(t.ab(), {n}, t.ui));
             }},
        };
    }
};

// A private file whose name is not UTF-8 text cannot be carried by the tables: it is listed under
// its escaped name with the reason, and add and delete refuse it with that reason, never in silence.
TEST_P(FlowFilePlacement, ANameThatIsNotUtf8IsListedEscapedAndRefused)
{
    write(adm(QStringLiteral("fine.c")), "fine\n");
    // The path is built and opened as raw bytes, because the byte 0xFF never occurs in UTF-8 and
    // might not survive the way through a QString.
    const QByteArray raw = QFile::encodeName(dir(QStringLiteral("private-ADM"))) + "/odd\xff.c";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "odd\n", 4), 4);
    ::close(fd);
    // The doubled backslash stands for one: the list shows the four characters \xFF in place of
    // the single byte.
    const QString escaped = QStringLiteral("odd\\xFF.c");

    for (bool anyFile : {false, true}) {
        SCOPED_TRACE(anyFile);
        const auto list = flows::buildPrivateList(adm(), anyFile);
        ASSERT_TRUE(list);
        QStringList shown;
        for (const auto &row : list->rows) {
            shown << row.name;
            // Only the odd name carries a reason; any other row must have an empty one, so the
            // ordinary file beside it stays usable.
            EXPECT_EQ(row.refusal, row.name == escaped ? archive::notUtf8Reason() : QString()) << row.name.toStdString();
            if (row.name == escaped) {
                EXPECT_EQ(row.size, 4);
            }
        }
        EXPECT_TRUE(shown.contains(escaped)) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("fine.c")));
    }
    // Named as listed, or as read without escaping.
    for (const QString &name : {escaped, QFile::decodeName(QByteArray("odd\xff.c"))}) {
        ui.clear();
        const auto r = flows::addFiles(adm(), {name}, flows::addAllTo(QStringLiteral("Source"), QString()), ui);
        EXPECT_EQ(r.skipped, QStringList {name});
        EXPECT_EQ(ui.texts(Kind::Error), QStringList {archive::notUtf8NameText(escaped)});
        ui.clear();
        // With the deletion confirmed beforehand, only the name itself can be the reason for the
        // refusal.
        ui.answer(true);
        EXPECT_EQ(flows::deletePrivateFiles(adm(), {name}, ui).skipped, QStringList {name});
        EXPECT_EQ(ui.texts(Kind::Error), QStringList {archive::notUtf8NameText(escaped)});
    }
    // The raw path is asked once more: the file must still be there after two attempts to delete
    // it.
    struct stat st;
    EXPECT_EQ(::lstat(raw.constData(), &st), 0);
    EXPECT_EQ(entries(dir(QStringLiteral("master"))), QStringList());
}

TEST_P(FlowFilePlacement, NamesOfTheArchiveAreRefusedWhenAdding)
{
    struct Case
    {
        QString name;
        bool refused;
    };
    // The reserved pattern is exactly eight digits and the extension in either case. Seven or nine
    // digits, a letter among them or a further extension make an ordinary name, so those files
    // must go in.
    const Case cases[] = {
        {QStringLiteral("00000001.orv"), true},
        {QStringLiteral("12345678.ORV"), true}, // a shared drive may ignore case
        {QStringLiteral("orvane.$$$"), true}, // the directory write test's file
        {QStringLiteral(".orv-0123456789abcdef0123-101.stage"), true},
        {QStringLiteral("0000001.orv"), false}, // seven digits
        {QStringLiteral("000000001.orv"), false},
        {QStringLiteral("00000001.orv.txt"), false},
        {QStringLiteral("0000000a.orv"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ui.clear();
        write(adm(c.name), "mine\n");
        const auto r = flows::addFiles(adm(), {c.name}, flows::addAllTo(QStringLiteral("Source"), QString()), ui);
        EXPECT_EQ(hasFile(c.name), !c.refused);
        // A refused name may leave neither a row nor a file in the master directory, and the
        // private file keeps its text. An accepted one must have both.
        EXPECT_EQ(QFileInfo::exists(masterPath(c.name)), !c.refused);
        if (c.refused) {
            EXPECT_EQ(r.skipped, QStringList {c.name});
            EXPECT_EQ(ui.texts(Kind::Error), QStringList {flows::reservedNameText(c.name)});
            EXPECT_EQ(read(adm(c.name)), QByteArray("mine\n"));
        } else {
            EXPECT_EQ(r.done, QStringList {c.name}) << ui.boxes().join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST_P(FlowFilePlacement, ArchivingNeverMeetsAProjectFile)
{
    // The version archived next takes the unique number after the highest so far.
    fileWithHistory(QStringLiteral("a.c"));
    const auto history = table<db::VersionRow>().rows();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1);
    // The only archived version gives the highest number, so the name after it is the one the next
    // check-in would write. A project file stored there would be in its way.
    const QString next = archive::archivedFileName(history->first().Unique + 1);
    write(adm(next), "project file\n");
    ui.clear();
    EXPECT_EQ(flows::addFiles(adm(), {next}, flows::addAllTo(QStringLiteral("Source"), QString()), ui).skipped, QStringList {next});
    EXPECT_FALSE(QFileInfo::exists(masterPath(next)));
}

TEST_P(FlowFilePlacement, AnArchivedVersionOpensOutsideTheMasterDirectory)
{
    fileWithHistory(QStringLiteral("a.c"));
    const auto v = archive::findVersion(m_session->db(), 0, QStringLiteral("a.c"), 100);
    // The first test is for the query, the second for a row having been found.
    ASSERT_TRUE(v && *v);
    // A project file with the name the temporary copy has: eight digits and the file's extension.
    const QString clash = archive::archivedFileName((*v)->Unique).chopped(4) + QStringLiteral(".c");
    addFile(clash, "keep me\n");
    const QStringList masterBefore = entries(dir(QStringLiteral("master")));
    const QByteArray storedBefore = read(masterPath(clash));
    // Kept outside the block, so that the path can still be looked at once the copy object is
    // gone.
    QString shownAt;
    {
        auto copy = archive::ArchivedCopy::open(m_session->db(), adm().project, QStringLiteral("a.c"), 100, ui, {});
        ASSERT_TRUE(copy) << ui.boxes().join(QLatin1Char('|')).toStdString();
        shownAt = copy->path();
        EXPECT_EQ(QFileInfo(shownAt).fileName(), clash);
        EXPECT_EQ(read(shownAt), QByteArray("first\n"));
        // Canonical paths have links resolved, so a temporary directory that leads back into the
        // master directory would be noticed.
        EXPECT_FALSE(QFileInfo(shownAt).canonicalFilePath().startsWith(QFileInfo(dir(QStringLiteral("master"))).canonicalFilePath()));
        EXPECT_EQ(QFileInfo(QFileInfo(shownAt).path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0)
            << "the directory is the user's own";
        EXPECT_EQ(entries(dir(QStringLiteral("master"))), masterBefore);
    }
    // The end of the block destroyed the copy, and with it both the file and the directory made
    // for it must have gone.
    EXPECT_FALSE(QFileInfo::exists(shownAt));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(shownAt).path()));
    EXPECT_EQ(entries(dir(QStringLiteral("master"))), masterBefore);
    EXPECT_EQ(read(masterPath(clash)), storedBefore);
}

TEST_P(FlowFilePlacement, APrivateCopyThatIsALinkIsRefusedByEveryFlow)
{
    onEveryFlow(QStringLiteral("linked-"), [&](const Flow &flow, const QString &name) {
        // AB's private copy leads into the master directory.
        QFile::remove(ab(name));
        // A flow that wrote to the private copy would now change the master copy, and one that
        // changed its permissions would change the master copy's.
        ASSERT_TRUE(QFile::link(masterPath(name), ab(name)));
        const QByteArray master = read(masterPath(name));
        // Content alone would not show a changed permission, so the write permission is noted as
        // well.
        const bool masterWritable = writable(masterPath(name));
        ui.clear();

        EXPECT_EQ(flow.run(*this, name), FileResult::Skipped);
        EXPECT_EQ(ui.texts(Kind::Error), QStringList {flows::privateLinkText(name)});
        EXPECT_EQ(read(masterPath(name)), master);
        EXPECT_EQ(writable(masterPath(name)), masterWritable);
        EXPECT_TRUE(QFileInfo(ab(name)).isSymLink());
        // For the remove flow this is the telling check: the refusal must come before the row is
        // deleted.
        EXPECT_TRUE(hasFile(name));
        EXPECT_EQ(fileRow(name).VerNo, 101);
    });
}

TEST_P(FlowFilePlacement, ALinkPlantedInTheMasterDirectoryIsRefusedAndReported)
{
    // Someone's own file, which a link in the shared directory must not expose or change.
    const QString victim = QDir(m_files.path()).filePath(QStringLiteral("victim.txt"));
    // The text starts with the same four bytes as a stored copy, so the refusal cannot be put down
    // to content that does not look like one.
    write(victim, "Q204 not for the project\n");
    // Without write permission at the start, a flow that changes permissions through the link
    // shows up in the check below.
    ASSERT_TRUE(QFile::setPermissions(victim, QFileDevice::ReadOwner));
    onEveryFlow(QStringLiteral("planted-"), [&](const Flow &flow, const QString &name) {
        // QFile::link does not replace an existing file, so the real master copy has to go first.
        QFile::remove(masterPath(name));
        ASSERT_TRUE(QFile::link(victim, masterPath(name)));
        // AB's copy now differs from every stored version, so a flow that fetched over it before
        // refusing would be caught.
        edit(ab(name), "ab's work\n");
        // Events of the set-up are dropped, so the message found below comes from this flow.
        clearEvents();
        ui.clear();

        EXPECT_EQ(flow.run(*this, name), FileResult::Skipped);
        EXPECT_EQ(ui.texts(Kind::Error), QStringList {flows::masterLinkText(name)});
        EXPECT_TRUE(events().contains(QStringLiteral("Symbolic link '%1' found in master directory.").arg(name)));
        EXPECT_EQ(read(victim), QByteArray("Q204 not for the project\n"));
        EXPECT_FALSE(writable(victim));
        EXPECT_EQ(read(ab(name)), QByteArray("ab's work\n"));
        EXPECT_TRUE(hasFile(name));
    });
}

TEST_P(FlowFilePlacement, LinksUnderArchivedAndStagedNamesAreNotFollowed)
{
    const QString victim = QDir(m_files.path()).filePath(QStringLiteral("victim.txt"));
    write(victim, "Q204 secret\n");
    fileWithHistory(QStringLiteral("a.c"));
    const auto v = archive::findVersion(m_session->db(), 0, QStringLiteral("a.c"), 100);
    ASSERT_TRUE(v && *v);
    const QString archived = archive::archivedPath(adm().project, (*v)->Unique);
    // The archived version's own file gives way to a link, while its row still leads there by the
    // unique number.
    QFile::remove(archived);
    ASSERT_TRUE(QFile::link(victim, archived));

    ui.clear();
    // Opening must give no copy at all, since its content would be that of the linked file.
    EXPECT_FALSE(archive::ArchivedCopy::open(m_session->db(), adm().project, QStringLiteral("a.c"), 100, ui, {}));
    ui.answer(true);
    EXPECT_FALSE(flows::revertToVersion(adm(), QStringLiteral("a.c"), 100, ui));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 101);
    // A revert that moved the archived file into place would have made the master copy a link.
    EXPECT_FALSE(QFileInfo(masterPath(QStringLiteral("a.c"))).isSymLink());

    // A link under the name a stopped check-in would have left is not put in the master copy's place.
    const QString staged = archive::stagedPath(masterPath(QStringLiteral("a.c")), 101);
    ASSERT_TRUE(QFile::link(victim, staged));
    ui.clear();
    // Here the flow succeeds: the real master copy is intact, so the planted link is passed over
    // and AB gets the current text.
    EXPECT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done) << ui.boxes().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFileInfo(masterPath(QStringLiteral("a.c"))).isSymLink());
    EXPECT_EQ(read(ab(QStringLiteral("a.c"))), QByteArray("second\n"));
    EXPECT_EQ(read(victim), QByteArray("Q204 secret\n"));
}

TEST_P(FlowFilePlacement, TheHeaderComesOnlyWithItsStoredVersion)
{
    commentsOn();
    const QString master = dir(QStringLiteral("master"));
    const QString away = master + QStringLiteral("-away");
    // Renaming the directory makes every upload fail without touching a stored file, and renaming
    // it back restores the same state for the retry.
    const auto masterGone = [&] { ASSERT_TRUE(QDir().rename(master, away)); };
    const auto masterBack = [&] { ASSERT_TRUE(QDir().rename(away, master)); };

    // Adding: a failed upload leaves the private copy as it was, and so does a lost race.
    write(adm(QStringLiteral("a.c")), "int a;\n");
    masterGone();
    ui.clear();
    EXPECT_EQ(flows::addFiles(adm(), {QStringLiteral("a.c")}, flows::addAllTo(QStringLiteral("Source"), QString()), ui).skipped,
              QStringList {QStringLiteral("a.c")});
    masterBack();
    EXPECT_EQ(read(adm(QStringLiteral("a.c"))), QByteArray("int a;\n"));
    // The flow asks this for its choice after it has started, so inserting the row here puts the
    // other user's add between that start and the flow's own insert. The answer then lets the flow
    // go on and lose the race.
    const auto otherUserAddsMeanwhile = [&](const QString &name, bool) {
        db::FileRow row;
        row.Filename = name;
        row.LastEdit = QStringLiteral("AB");
        row.Status = 1;
        EXPECT_TRUE(table<db::FileRow>().insert(row));
        return flows::AddAnswer {flows::AddChoice::Okay, QStringLiteral("Source"), QString()};
    };
    write(adm(QStringLiteral("raced.c")), "int r;\n");
    EXPECT_EQ(flows::addFiles(adm(), {QStringLiteral("raced.c")}, otherUserAddsMeanwhile, ui).skipped,
              QStringList {QStringLiteral("raced.c")});
    EXPECT_EQ(read(adm(QStringLiteral("raced.c"))), QByteArray("int r;\n"));
    // Just the two files may be there: neither failure may leave a temporary or saved copy beside
    // them.
    EXPECT_EQ(entries(dir(QStringLiteral("private-ADM"))), (QStringList {QStringLiteral("a.c"), QStringLiteral("raced.c")}));

    // The retry writes one header; the stored copy and the row agree with the private copy.
    ui.clear();
    // The retry starts from the bytes that the failed attempt left behind. A header written too
    // early would be in them and make the count below two.
    addFile(QStringLiteral("a.c"), read(adm(QStringLiteral("a.c"))));
    QByteArray added = read(adm(QStringLiteral("a.c")));
    EXPECT_EQ(added.count("Created by ADM"), 1);
    // The header ends with a carriage return and line feed, while the file's own line keeps its
    // plain line feed.
    EXPECT_TRUE(added.endsWith("*/\r\nint a;\n"));
    // The recorded size includes the header, as it is taken from the private copy after the add.
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).Filesize, flows::formatFileSize(added.size()));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VersionA, archive::getVersion(adm(QStringLiteral("a.c"))));

    // Checking in: the same for a failed upload, then one "Modified" line on the retry.
    ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    // The text checked in is the one with its "Created" header and a new last line, so the
    // check-in has a header to build on.
    edit(adm(QStringLiteral("a.c")), added + "int b;\n");
    const QByteArray edited = read(adm(QStringLiteral("a.c")));
    masterGone();
    ui.clear();
    EXPECT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Skipped);
    masterBack();
    EXPECT_EQ(read(adm(QStringLiteral("a.c"))), edited);
    // The row still says 100, and the retry below works without a new check-out, so the failed
    // attempt did not release the file either.
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 100);
    ui.clear();
    ASSERT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done) << ui.boxes().join(QLatin1Char('|')).toStdString();
    const QByteArray checkedIn = read(adm(QStringLiteral("a.c")));
    EXPECT_EQ(checkedIn.count("Modified by ADM"), 1);
    // The new header text goes in front and everything edited follows unchanged, the "Created"
    // line included.
    EXPECT_TRUE(checkedIn.endsWith(edited));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VersionA, archive::getVersion(adm(QStringLiteral("a.c"))));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).Filesize, flows::formatFileSize(checkedIn.size()));
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    // AB's copy comes from the store, so equal bytes show that the stored version carries the same
    // header as ADM's private copy.
    EXPECT_EQ(read(ab(QStringLiteral("a.c"))), checkedIn);
    EXPECT_EQ(entries(dir(QStringLiteral("private-ADM"))), (QStringList {QStringLiteral("a.c"), QStringLiteral("raced.c")}));
}

TEST_P(FlowFilePlacement, RevertToAVersionWaitsForTheHoldersCheckIn)
{
    // fullName is what the refusal is expected to show beside the holder's user name.
    struct Case
    {
        QString holder;
        QString fullName;
    };
    const Case cases[] = {
        {QStringLiteral("AB"), QStringLiteral("Alice Brown")},
        {QStringLiteral("ZZ"), QStringLiteral("[Unknown]")}, // an account deleted since
    };
    fileWithHistory(QStringLiteral("a.c"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.holder.toStdString());
        // One file serves both cases, as a refused revert leaves its versions and content alone
        // and only the holder has to be set anew.
        setStatus(QStringLiteral("a.c"), 2, c.holder);
        const QByteArray master = read(masterPath(QStringLiteral("a.c")));
        ui.clear();
        // The revert is confirmed in advance, so it is the holder that stops it and not the user.
        ui.answer(true);
        EXPECT_FALSE(flows::revertToVersion(adm(), QStringLiteral("a.c"), 100, ui));
        EXPECT_EQ(ui.texts(Kind::Error), QStringList {flows::revertCheckedOutText(QStringLiteral("a.c"), c.holder, c.fullName)});
        EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 101);
        EXPECT_EQ(versionNumbers(QStringLiteral("a.c")), QList<int> {100});
        EXPECT_EQ(read(masterPath(QStringLiteral("a.c"))), master);
    }
    // The holder may revert a file of their own.
    setStatus(QStringLiteral("a.c"), 2, QStringLiteral("ADM"));
    ui.answer(true);
    EXPECT_TRUE(flows::revertToVersion(adm(), QStringLiteral("a.c"), 100, ui));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 100);
}

// Every test above is run once for each entry of backends(), with backendName giving the suffix of
// the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, FlowFilePlacement, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
