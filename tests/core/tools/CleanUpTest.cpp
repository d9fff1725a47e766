/*
 * Tests the clean-up of a user's private directory on each archive backend, then how the tool
 * options are stored. cleanUpMatches turns filter patterns into the names to delete plus a list of
 * kept files with reasons, and deleteCleanUpFiles takes such names, deletes them, and reports the
 * count in a box and an event. The two steps are separate, so the list may be out of date by the
 * time it is used, and deletion has to protect checked-out files again by itself. Each clean-up
 * test starts from the same small set of files, set up afresh.
 */
#include "../flows/FlowFixture.h"

#include "archive/DirectoryListing.h"
#include "flows/CheckOutIn.h"
#include "tools/CleanUp.h"
#include "tools/ToolOptions.h"

#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::test {
namespace {

using Kind = ScriptedInteraction::Kind;

// ADM's private directory holding backups, a compiled unit, a hidden backup, a folder named like
// a backup and a link to a file outside.
class CleanUp : public FlowTest
{
protected:
    // A skip or fatal failure in the base SetUp returns from that function alone, so it is checked
    // here before anything uses the directories it should have prepared.
    void SetUp() override
    {
        FlowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_private = dir(QStringLiteral("private-ADM"));
        for (const char *name : {"a.bak", "b.bak", "c.dcu", ".hidden.bak", "keep.c"})
            write(QDir(m_private).filePath(QString::fromLatin1(name)), "x");
        // A folder whose name fits *.bak: matching by name alone would list it.
        QDir(m_private).mkdir(QStringLiteral("d.bak"));
        m_outside = QDir(dir(QStringLiteral("outside"))).filePath(QStringLiteral("target.c"));
        write(m_outside, "outside");
        // The link l.bak sits in the private directory and points to m_outside, so following it
        // would damage a file elsewhere.
        ASSERT_TRUE(QFile::link(m_outside, QDir(m_private).filePath(QStringLiteral("l.bak"))));
    }
    QString m_private;
    QString m_outside;
};

// The expected lists leave out d.bak, a folder, and .hidden.bak, although both names end in .bak.
// The link l.bak is listed like a file.
TEST_P(CleanUp, MatchesListFilesDirectlyInThePrivateDirectory)
{
    const struct
    {
        const char *name;
        QStringList patterns;
        QStringList matches;
        QString box;
    } cases[] = {
        {"one pattern", {QStringLiteral("*.bak")}, {QStringLiteral("a.bak"), QStringLiteral("b.bak"), QStringLiteral("l.bak")}, {}},
        {"a file matching twice is listed twice",
         {QStringLiteral("a.*"), QStringLiteral("?.bak")},
         {QStringLiteral("a.bak"), QStringLiteral("a.bak"), QStringLiteral("b.bak"), QStringLiteral("l.bak")},
         {}},
        {"nothing matches",
         {QStringLiteral("*.zzz")},
         {},
         QStringLiteral("The selection criteria excludes\nall files in your private directory.")},
        {"no filter", {}, {}, QStringLiteral("You must specify at least one\nfile filter to search for.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes add up in ui, so they are cleared to keep one case's message out of the next.
        ui.clear();
        const auto m = tools::cleanUpMatches(*m_session, m_private, c.patterns, ui);
        // Finding nothing and giving no filter both count as success with an empty list; the user
        // learns of them through the box.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->names, c.matches);
        EXPECT_TRUE(m->kept.isEmpty());
        EXPECT_EQ(ui.boxes(), c.box.isEmpty() ? QStringList() : QStringList {c.box});
    }
}

TEST_P(CleanUp, PatternsWithAFolderPartAreRefused)
{
    // Each bad pattern is paired with the valid *.bak, so a single one refuses the whole request
    // instead of being skipped. Backslashes count as folder separators too, and ".." is refused
    // even without one.
    for (const char *p : {"sub/*.bak", "../*", "..\\*.c", "..", "/etc/*"}) {
        const auto m = tools::cleanUpMatches(*m_session, m_private, {QStringLiteral("*.bak"), QString::fromLatin1(p)}, ui);
        ASSERT_FALSE(m) << p;
        EXPECT_TRUE(m.error().text.contains(QStringLiteral("names a folder"))) << p;
    }
    // The refusal goes back to the caller as an error, and no box is shown.
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(CleanUp, DeletesReadOnlyFilesAndLinksButNeverWhatALinkLeadsTo)
{
    ASSERT_TRUE(archive::makeReadOnly(QDir(m_private).filePath(QStringLiteral("a.bak"))));
    ASSERT_TRUE(archive::makeReadOnly(m_outside));
    clearEvents();
    // The two patterns give four names, because a.bak matches both: a.bak, a.bak, b.bak and l.bak.
    // Deletion must return 3, counting the repeated name once.
    const auto m = tools::cleanUpMatches(*m_session, m_private, {QStringLiteral("*.bak"), QStringLiteral("a.*")}, ui);
    ASSERT_TRUE(m);
    EXPECT_EQ(tools::deleteCleanUpFiles(*m_session, m_private, m->names, ui), 3);
    EXPECT_EQ(entries(m_private),
              (QStringList {QStringLiteral(".hidden.bak"), QStringLiteral("c.dcu"), QStringLiteral("d.bak"), QStringLiteral("keep.c")}));
    EXPECT_EQ(read(m_outside), "outside");
    // The target must also keep its read-only state: clearing that through the link before
    // deleting would change a file outside the directory.
    EXPECT_FALSE(writable(m_outside));
    EXPECT_EQ(ui.texts(Kind::Inform), QStringList {QStringLiteral("Successfully deleted\n3 files(s).")});
    EXPECT_EQ(events(), QStringList {QStringLiteral("Cleaned up '3' file(s).")});
}

TEST_P(CleanUp, NothingDeletedStillWritesTheEvent)
{
    clearEvents();
    // A name that is already gone is not an error; it just adds nothing to the count.
    EXPECT_EQ(tools::deleteCleanUpFiles(*m_session, m_private, {QStringLiteral("gone.bak")}, ui), 0);
    EXPECT_EQ(ui.boxes(), QStringList {QStringLiteral("No files found to delete.")});
    EXPECT_EQ(events(), QStringList {QStringLiteral("Cleaned up '0' file(s).")});
}

// A file checked out by the user may hold edits that exist nowhere else; a name that is not UTF-8
// text cannot be named to the file system through the listing. Both are shown as kept, never
// deleted, never left out in silence.
TEST_P(CleanUp, CheckedOutFilesAndNamesThatAreNotUtf8AreKept)
{
    addFile(QStringLiteral("mine.c"), "int mine;");
    addFile(QStringLiteral("theirs.c"), "int theirs;");
    addFile(QStringLiteral("free.c"), "int free_;");
    // The check-outs talk to their own interaction, so their messages cannot reach the ui whose
    // boxes are checked below.
    ScriptedInteraction quiet;
    ASSERT_TRUE(flows::checkOutFiles(adm(), {QStringLiteral("mine.c")}, quiet).allDone());
    // Checked out by another user, so ADM's own copy holds no work in progress and stays
    // deletable, unlike mine.c.
    ASSERT_TRUE(flows::checkOutFiles(ab(), {QStringLiteral("theirs.c")}, quiet).allDone());
    edit(privatePath(QStringLiteral("ADM"), QStringLiteral("mine.c")), "int mine = 1; /* not checked in */");
    // The byte 0xFF never occurs in valid UTF-8. The file is made with the system's open on raw
    // bytes, as the name would not survive a trip through QString.
    const QByteArray raw = QFile::encodeName(m_private) + "/odd\xff.c";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    // Both a narrow pattern and one matching everything must report the same two kept files.
    for (const QStringList &patterns : {QStringList {QStringLiteral("*.c")}, QStringList {QStringLiteral("*")}}) {
        SCOPED_TRACE(patterns.join(QLatin1Char(',')).toStdString());
        ui.clear();
        const auto m = tools::cleanUpMatches(*m_session, m_private, patterns, ui);
        ASSERT_TRUE(m) << m.error().text.toStdString();
        EXPECT_FALSE(m->names.contains(QStringLiteral("mine.c")));
        EXPECT_TRUE(m->names.contains(QStringLiteral("theirs.c")));
        EXPECT_TRUE(m->names.contains(QStringLiteral("free.c")));
        ASSERT_EQ(m->kept.size(), 2);
        EXPECT_EQ(m->kept[0].name, QStringLiteral("mine.c"));
        EXPECT_EQ(m->kept[0].reason, tools::checkedOutKeptReason());
        // The unreadable byte is shown as the four characters \xFF, so the user can still
        // recognise the file.
        EXPECT_EQ(m->kept[1].name, QStringLiteral("odd\\xFF.c"));
        EXPECT_EQ(m->kept[1].reason, archive::notUtf8Reason());
        EXPECT_TRUE(ui.boxes().isEmpty());
    }
    // Named for deletion all the same (a list made before the check-out), it stays.
    ui.clear();
    // One of the two names is deleted, so the count is 1: free.c goes, while mine.c keeps its
    // edited contents.
    EXPECT_EQ(tools::deleteCleanUpFiles(*m_session, m_private, {QStringLiteral("mine.c"), QStringLiteral("free.c")}, ui), 1);
    EXPECT_EQ(read(privatePath(QStringLiteral("ADM"), QStringLiteral("mine.c"))), "int mine = 1; /* not checked in */");
    EXPECT_FALSE(QFileInfo::exists(privatePath(QStringLiteral("ADM"), QStringLiteral("free.c"))));
    struct stat st;
    // The raw bytes are used again to show that the oddly named file is still on disk.
    EXPECT_EQ(::lstat(raw.constData(), &st), 0);
}

// Runs each TEST_P above once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, CleanUp, ::testing::ValuesIn(backends()), backendName);

// The settings file keeps the option sets under their own keys, so other tools read them too.
TEST(ToolOptions, StoredUnderTheirKeys)
{
    QTemporaryDir d;
    QSettings s(d.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // With nothing stored yet, loading gives the defaults: 0 and false.
    EXPECT_EQ(tools::FindOptions::load(s).searchIn, 0);
    EXPECT_FALSE(tools::FindOptions::load(s).caseSensitive);
    tools::FindOptions f;
    f.caseSensitive = true;
    f.searchIn = 2;
    f.save(s);
    tools::CleanUpOptions c;
    c.backupEnabled = true;
    c.backupFilter = QStringLiteral("*.~*");
    c.compUnitFilter = QStringLiteral("*.dcu"); // not in use: no filter
    c.save(s);
    // Stored as text like every other per-user value: true/false as "1"/"0".
    EXPECT_EQ(s.value(QStringLiteral("General/FindReplaceFiles/CaseSensitive")).toString(), QStringLiteral("1"));
    EXPECT_EQ(s.value(QStringLiteral("General/CleanUp/CompUnitEnabled")).toString(), QStringLiteral("0"));
    EXPECT_EQ(s.value(QStringLiteral("General/FindReplaceFiles/SearchIn")).toInt(), 2);
    EXPECT_EQ(s.value(QStringLiteral("General/CleanUp/BackupFilter")).toString(), QStringLiteral("*.~*"));
    // The *.dcu filter was saved but its switch is off, so filters() returns the backup filter
    // alone.
    EXPECT_EQ(tools::CleanUpOptions::load(s).filters(), QStringList {QStringLiteral("*.~*")});
    // 2 was stored as a valid choice; 7 is out of range and reads back as the default 0, not as
    // the nearest valid value.
    s.setValue(QStringLiteral("General/FindReplaceFiles/SearchIn"), 7);
    EXPECT_EQ(tools::FindOptions::load(s).searchIn, 0);
    s.setValue(QStringLiteral("General/FindReplaceFiles/SearchIn"), QStringLiteral("x"));
    // Replaces the stored "1", so reading false shows that "yes" is not taken as true.
    s.setValue(QStringLiteral("General/FindReplaceFiles/CaseSensitive"), QStringLiteral("yes"));
    EXPECT_EQ(tools::FindOptions::load(s).searchIn, 0);
    EXPECT_FALSE(tools::FindOptions::load(s).caseSensitive); // not a number: the default
}

} // namespace
} // namespace orv::test
