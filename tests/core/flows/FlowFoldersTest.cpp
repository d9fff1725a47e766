/*
 * Checks that files whose names carry folders, such as src/ui/main.c, are handled as files of
 * their own when added, fetched, checked out and in, reverted, removed, listed, verified and
 * cleaned up. A case typically writes files into ADM's private directory, adds them to category
 * Source, acts as ADM or AB, and then compares database rows, directory trees and the messages
 * shown. The workspace is loaded afresh for a flow, so a row changed directly in a table counts
 * from the next flow on. One scripted interaction collects the messages of a whole case, so it has
 * to be cleared before messages are counted.
 */
#include "FlowFixture.h"

#include "archive/FileNames.h"
#include "flows/CheckOutIn.h"
#include "flows/GetRevert.h"
#include "flows/MasterList.h"
#include "flows/PrivateList.h"
#include "flows/RemoveMove.h"
#include "tools/CleanUp.h"
#include "tools/Verify.h"

#include <QDirIterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::test {
namespace {

using flows::FileResult;

// The long scenario in roundTrip() is shared by the directory store and the database store, which
// holds both to the same results. It asserts only what is true of either store; what lies in the
// master directory afterwards is left to the calling test.
class FlowFolders : public FlowTest
{
protected:
    // Writes a private copy of ADM's, making its folders.
    void writeTree(const QString &user, const QString &name, const QByteArray &bytes)
    {
        // Opening a file for writing does not create missing folders, so they are made first. For
        // a name without a slash this is just the private directory, which privatePath() has
        // already made.
        QDir().mkpath(QFileInfo(privatePath(user, name)).path());
        write(privatePath(user, name), bytes);
    }

    // Every file under a directory as a relative path, hidden ones included.
    static QStringList tree(const QString &root)
    {
        QStringList out;
        // Links to folders are not followed, so a linked folder contributes nothing to the result,
        // neither itself nor its contents. Folders are not listed either: an empty one left behind
        // does not show up here and needs a check of its own.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(root).relativeFilePath(it.next());
        // Directory iteration has no dependable order, and callers compare the whole list.
        out.sort();
        return out;
    }

    // Adds names from ADM's private directory to Source and returns those that went in; a refused
    // name is simply absent from the result. The interaction is cleared first, so the messages
    // found afterwards belong to this call alone.
    QStringList addAll(const QStringList &names)
    {
        ui.clear();
        return flows::addFiles(adm(), names, flows::addAllTo(QStringLiteral("Source"), QString()), ui).done;
    }

    // A file under control in three folders at once, worked on by both users.
    void roundTrip()
    {
        // The three names share their last component, so any step that looked a file up by that
        // component alone would hit the wrong row or overwrite another file. The content of each
        // file is its own path, which makes a mix-up visible when it is read back.
        const QStringList names = {QStringLiteral("main.c"), QStringLiteral("src/main.c"), QStringLiteral("src/ui/main.c")};
        for (const QString &n : names)
            writeTree(QStringLiteral("ADM"), n, n.toUtf8() + "\n");
        ASSERT_EQ(addAll(names), names) << ui.boxes().join(QLatin1Char('|')).toStdString();

        // AB has no folders yet: the fetch makes them.
        ui.clear();
        EXPECT_EQ(flows::getFiles(ab(), names, ui).done, names) << ui.boxes().join(QLatin1Char('|')).toStdString();
        for (const QString &n : names)
            EXPECT_EQ(read(privatePath(QStringLiteral("AB"), n)), n.toUtf8() + "\n") << n.toStdString();

        const QString inner = QStringLiteral("src/ui/main.c");
        // From here on only the innermost file changes. The other two act as controls.
        ASSERT_EQ(flows::checkOutFile(ab(), inner, ui), FileResult::Done);
        edit(privatePath(QStringLiteral("AB"), inner), "changed\n");
        ASSERT_EQ(flows::checkInFile(ab(), inner, ui), FileResult::Done);
        // A file starts at version 100 and the check-in makes it 101. The superseded version 100
        // becomes the single row in the version table, while main.c at the top stays at 100.
        EXPECT_EQ(fileRow(inner).VerNo, 101);
        EXPECT_EQ(fileRow(QStringLiteral("main.c")).VerNo, 100);
        EXPECT_EQ(versionNumbers(inner), QList<int> {100});
        // ADM's copy still carries the stamp from the time of adding, so the row now shows as
        // changed by AB until ADM fetches it again.
        EXPECT_EQ((*flows::masterRowOf(adm(), inner))->statusText, QStringLiteral("Changed By 'AB'"));
        ASSERT_EQ(flows::fetchFile(adm(), inner, ui), FileResult::Done);
        EXPECT_EQ(read(privatePath(QStringLiteral("ADM"), inner)), QByteArray("changed\n"));

        // Revert puts the checked-in version back over a private copy in a folder.
        ASSERT_EQ(flows::checkOutFile(adm(), inner, ui), FileResult::Done);
        edit(privatePath(QStringLiteral("ADM"), inner), "scratch\n");
        // The answer is queued before the call because revertFiles() asks for confirmation while
        // it runs.
        ui.answer(true);
        EXPECT_EQ(flows::revertFiles(adm(), {inner}, ui).done, QStringList {inner});
        EXPECT_EQ(read(privatePath(QStringLiteral("ADM"), inner)), QByteArray("changed\n"));

        // Removal leaves the emptied private folder alone.
        ui.answer(true);
        // AB removes the file ADM added. Of the three names only this one may vanish from the
        // database, and main.c at the top is checked below because it has the same last component.
        EXPECT_EQ(flows::removeFiles(ab(), {QStringLiteral("src/main.c")}, ui).skipped, QStringList());
        EXPECT_FALSE(hasFile(QStringLiteral("src/main.c")));
        EXPECT_TRUE(QFileInfo(QDir(dir(QStringLiteral("private-AB"))).filePath(QStringLiteral("src"))).isDir());
        EXPECT_TRUE(hasFile(QStringLiteral("main.c")));
    }
};

TEST_P(FlowFolders, FilesOfTheSameNameInThreeFoldersAreThreeFiles)
{
    roundTrip();
    // Master copies under their paths; the archived version at the top, as in a flat project.
    const QStringList stored = tree(dir(QStringLiteral("master")));
    // Expected master tree after the round trip: main.c untouched, src/ui/main.c at its new
    // version, src/main.c gone. The one check-in left one archived file with .orv in its name, and
    // that name has no slash, so it lies at the top and not beside src/ui/main.c.
    EXPECT_TRUE(stored.contains(QStringLiteral("main.c")));
    EXPECT_TRUE(stored.contains(QStringLiteral("src/ui/main.c")));
    EXPECT_FALSE(stored.contains(QStringLiteral("src/main.c")));
    EXPECT_EQ(stored.filter(QStringLiteral(".orv")).size(), 1) << stored.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(stored.filter(QStringLiteral(".orv")).first().contains(QLatin1Char('/')));

    // The data must also be consistent in the eyes of verifyData(). The second value is false
    // here; the stray file test passes true and expects the fault to be mended.
    auto report = tools::verifyData(*m_session, {0, false, QDateTime::currentDateTime().addSecs(3600)});
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->clean()) << report->faults.join(QLatin1Char('\n')).toStdString();
}

TEST_P(FlowFolders, TheDatabaseStoreKeepsTheSameTree)
{
    // The store has to be switched before the first file is added, because the test expects
    // nothing at all to reach the master directory.
    useDatabaseStore();
    roundTrip();
    // The master directory itself exists, since dir() creates it, but no file may have been
    // written at any depth.
    EXPECT_TRUE(tree(dir(QStringLiteral("master"))).isEmpty());
}

TEST_P(FlowFolders, BadPathsAreRefusedWithTheirReasonAndNothingIsWritten)
{
    const QString outside = dir(QStringLiteral("outside"));
    // The link lnk in ADM's directory leads to a folder that really holds x.c. So lnk/x.c can be
    // opened, and the refusal must come from the link and not from a missing file.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(privatePath(QStringLiteral("ADM"), QStringLiteral("lnk"))).constData()), 0);
    write(QDir(outside).filePath(QStringLiteral("x.c")), "outside\n");
    // 120 letters, a slash, 133 letters and ".c" make 120 + 1 + 133 + 2 = 256 characters, one more
    // than the 255 allowed. The split into two parts keeps either one short enough to be a file
    // name by itself, so only the total length is at fault.
    const QString tooLong = QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(133, QLatin1Char('f')) + QStringLiteral(".c");
    ASSERT_EQ(tooLong.size(), 256);
    struct Case
    {
        QString name;
        QString reason; // contained in the box
    };
    // An archive name used as a folder counts as an invalid name, whereas as the last component it
    // gets the text for reserved names. The upper-case .ORV shows that the match ignores case.
    const Case cases[] = {
        {QStringLiteral("../x.c"), flows::invalidNameText(QStringLiteral("../x.c"))},
        {QStringLiteral("/abs.c"), flows::invalidNameText(QStringLiteral("/abs.c"))},
        {QStringLiteral("a//b.c"), flows::invalidNameText(QStringLiteral("a//b.c"))},
        {QStringLiteral("a/./b.c"), flows::invalidNameText(QStringLiteral("a/./b.c"))},
        {QStringLiteral("a/b.c/"), flows::invalidNameText(QStringLiteral("a/b.c/"))},
        {QStringLiteral("00000001.orv/x.c"), flows::invalidNameText(QStringLiteral("00000001.orv/x.c"))},
        {QStringLiteral("sub/00000001.ORV"), flows::reservedNameText(QStringLiteral("sub/00000001.ORV"))},
        {QStringLiteral("lnk/x.c"), QStringLiteral("is a symbolic link")},
        {tooLong, QStringLiteral("holds at most 255 characters")},
    };
    // Taken after the link and the outside file are in place, and over the whole temporary
    // directory, so that a file written one level up by ../x.c would be noticed too.
    const QStringList before = tree(m_files.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_TRUE(addAll({c.name}).isEmpty());
        // Exactly one message per name: addAll() clears the earlier ones, and the assertion guards
        // the first() calls below against an empty list.
        ASSERT_EQ(ui.texts(Kind::Error).size(), 1);
        EXPECT_TRUE(ui.texts(Kind::Error).first().contains(c.reason)) << ui.texts(Kind::Error).first().toStdString();
        EXPECT_FALSE(hasFile(c.name));
    }
    EXPECT_EQ(tree(m_files.path()), before);
    EXPECT_EQ(read(QDir(outside).filePath(QStringLiteral("x.c"))), QByteArray("outside\n"));
}

TEST_P(FlowFolders, AFileAndAFolderOfTheSameNameAreRefusedEitherWayRound)
{
    writeTree(QStringLiteral("ADM"), QStringLiteral("doc"), "a file\n");
    ASSERT_EQ(addAll({QStringLiteral("doc")}), QStringList {QStringLiteral("doc")});
    // Another user's tree has a folder where this one has a file.
    writeTree(QStringLiteral("AB"), QStringLiteral("doc/x.c"), "x\n");
    writeTree(QStringLiteral("AB"), QStringLiteral("lib/y.c"), "y\n");
    ui.clear();
    // Both names go in one call, which shows that the clash of doc/x.c with the file doc does not
    // stop lib/y.c from being added. The clash is with the project's rows: AB's own directory has
    // no file called doc.
    const auto added = flows::addFiles(ab(), {QStringLiteral("doc/x.c"), QStringLiteral("lib/y.c")},
                                       flows::addAllTo(QStringLiteral("Source"), QString()), ui);
    EXPECT_EQ(added.done, QStringList {QStringLiteral("lib/y.c")});
    EXPECT_EQ(ui.texts(Kind::Error), QStringList {flows::folderClashText(QStringLiteral("doc/x.c"), QStringLiteral("doc"))});

    // The reverse order: lib/y.c is already under control, so a file named lib would need the same
    // name as that folder. ADM can create it on disk because the folder lib exists only in AB's
    // directory.
    writeTree(QStringLiteral("ADM"), QStringLiteral("lib"), "a file\n");
    EXPECT_TRUE(addAll({QStringLiteral("lib")}).isEmpty());
    EXPECT_EQ(ui.texts(Kind::Error), QStringList {flows::folderClashText(QStringLiteral("lib"), QStringLiteral("lib/y.c"))});
    // A name that only begins like the folder is no clash.
    writeTree(QStringLiteral("ADM"), QStringLiteral("lib.c"), "c\n");
    // The comparison must include the slash: "lib/y.c" begins with "lib/" but not with "lib.c".
    EXPECT_EQ(addAll({QStringLiteral("lib.c")}), QStringList {QStringLiteral("lib.c")});
}

TEST_P(FlowFolders, NamesThatDifferOnlyInCaseAreTwoFiles)
{
    writeTree(QStringLiteral("ADM"), QStringLiteral("Src/a.c"), "upper\n");
    writeTree(QStringLiteral("ADM"), QStringLiteral("src/a.c"), "lower\n");
    // Two results mean two rows, so the name comparison in the database must respect case on the
    // backend being tested. The differing contents then prove that neither the stored files nor
    // AB's copies were merged.
    EXPECT_EQ(addAll({QStringLiteral("Src/a.c"), QStringLiteral("src/a.c")}).size(), 2);
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("Src/a.c"), ui), FileResult::Done);
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("src/a.c"), ui), FileResult::Done);
    EXPECT_EQ(read(privatePath(QStringLiteral("AB"), QStringLiteral("Src/a.c"))), QByteArray("upper\n"));
    EXPECT_EQ(read(privatePath(QStringLiteral("AB"), QStringLiteral("src/a.c"))), QByteArray("lower\n"));
}

TEST_P(FlowFolders, AMasterFolderThatIsALinkOrAFileIsNeverWrittenThrough)
{
    const QString outside = dir(QStringLiteral("outside"));
    // Two obstacles are set up in the master directory: src is a link leading out of it, and inc
    // is a plain file where a folder is needed.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(masterPath(QStringLiteral("src"))).constData()), 0);
    write(masterPath(QStringLiteral("inc")), "a file where a folder would go\n");
    writeTree(QStringLiteral("ADM"), QStringLiteral("src/x.c"), "x\n");
    writeTree(QStringLiteral("ADM"), QStringLiteral("inc/y.c"), "y\n");
    EXPECT_TRUE(addAll({QStringLiteral("src/x.c"), QStringLiteral("inc/y.c")}).isEmpty());
    EXPECT_EQ(ui.texts(Kind::Error).size(), 2) << ui.boxes().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(hasFile(QStringLiteral("src/x.c")));
    EXPECT_FALSE(hasFile(QStringLiteral("inc/y.c")));
    EXPECT_TRUE(entries(outside).isEmpty());
    // Only the planted file inc is left. The link src does not appear because tree() does not list
    // links to folders, so the outside folder is checked separately above.
    EXPECT_EQ(tree(dir(QStringLiteral("master"))), QStringList {QStringLiteral("inc")});
}

TEST_P(FlowFolders, AFetchIntoAPrivateFolderThatIsALinkIsRefused)
{
    writeTree(QStringLiteral("ADM"), QStringLiteral("src/x.c"), "x\n");
    ASSERT_EQ(addAll({QStringLiteral("src/x.c")}).size(), 1);
    const QString outside = dir(QStringLiteral("outside"));
    // The file is added properly and only AB's side is prepared: src in AB's directory is a link,
    // so a fetch that followed it would write x.c outside that directory.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(privatePath(QStringLiteral("AB"), QStringLiteral("src"))).constData()), 0);
    ui.clear();
    EXPECT_EQ(flows::fetchFile(ab(), QStringLiteral("src/x.c"), ui), FileResult::Skipped);
    ASSERT_EQ(ui.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(ui.texts(Kind::Error).first().contains(QStringLiteral("is a symbolic link"))) << ui.texts(Kind::Error).first().toStdString();
    EXPECT_TRUE(entries(outside).isEmpty());
}

TEST_P(FlowFolders, PrivateFilesUnderAFolderFollowTheFiltersInEveryFolder)
{
    for (const QString &n : {QStringLiteral("top.c"), QStringLiteral("a/one.c"), QStringLiteral("a/b/two.txt"), QStringLiteral("a/b/skip.o"),
                             QStringLiteral("a/.hidden/three.c"), QStringLiteral("a/.four.c"), QStringLiteral("c/five.c")})
        writeTree(QStringLiteral("ADM"), n, "x\n");
    ASSERT_EQ(addAll({QStringLiteral("c/five.c")}).size(), 1);
    auto all = flows::privateFilesUnder(adm(), QString());
    ASSERT_TRUE(all);
    // Of the seven files three remain. skip.o matches no filter, three.c sits in a hidden folder,
    // .four.c is itself hidden, and c/five.c is already under control. The result is ordered by
    // path.
    EXPECT_EQ(*all, (QStringList {QStringLiteral("a/b/two.txt"), QStringLiteral("a/one.c"), QStringLiteral("top.c")}));
    auto inA = flows::privateFilesUnder(adm(), QStringLiteral("a/b"));
    ASSERT_TRUE(inA);
    EXPECT_EQ(*inA, QStringList {QStringLiteral("a/b/two.txt")});
    // top.c exists but is not a folder, which gives an error and not an empty list.
    EXPECT_FALSE(flows::privateFilesUnder(adm(), QStringLiteral("top.c")));

    // The private list takes the same walk: a link to a folder is not followed, and a file in a
    // folder whose name is not text is listed escaped, with its reason.
    const QString priv = dir(QStringLiteral("private-ADM"));
    ASSERT_EQ(::symlink(QFile::encodeName(QDir(priv).filePath(QStringLiteral("a"))).constData(),
                        QFile::encodeName(QDir(priv).filePath(QStringLiteral("link"))).constData()),
              0);
    // The byte 0xFF never occurs in valid UTF-8, so this folder name cannot be turned into text.
    // It is built from raw bytes and made with system calls because a QString could not carry it.
    const QByteArray odd = QFile::encodeName(priv) + "/bad\xff";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    // If open() fails it returns -1, and close(-1) fails in turn, so this one comparison covers
    // both calls.
    ASSERT_EQ(::close(::open(QByteArray(odd + "/six.c").constData(), O_CREAT | O_WRONLY, 0644)), 0);
    EXPECT_EQ(*flows::privateFilesUnder(adm(), QString()), (QStringList {QStringLiteral("a/b/two.txt"), QStringLiteral("a/one.c"), QStringLiteral("top.c")}));
    auto list = flows::buildPrivateList(adm(), false);
    ASSERT_TRUE(list);
    QStringList listed;
    for (const auto &r : list->rows)
        listed << r.name + (r.refusal.isEmpty() ? QString() : QStringLiteral(" !"));
    // A row with a refusal is marked with " !". The unreadable folder appears with its byte
    // written as \xFF, while privateFilesUnder() above leaves the same file out altogether.
    // Nothing is listed under link.
    EXPECT_EQ(listed, (QStringList {QStringLiteral("a/one.c"), QStringLiteral("top.c"), QStringLiteral("bad\\xFF/six.c !"),
                                    QStringLiteral("a/b/two.txt")}));
}

TEST_P(FlowFolders, VerifyFindsAStrayInAMasterFolder)
{
    writeTree(QStringLiteral("ADM"), QStringLiteral("src/x.c"), "x\n");
    ASSERT_EQ(addAll({QStringLiteral("src/x.c")}).size(), 1);
    // The folder src exists in the master directory only because x.c was stored there first;
    // write() makes no folders.
    write(masterPath(QStringLiteral("src/stray.c")), "Q204stray");
    auto report = tools::verifyData(*m_session, {0, true, QDateTime::currentDateTime().addSecs(3600)});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->faults,
              QStringList {QStringLiteral("Project 'Demo': 'src/stray.c' in the master directory is a file no row names.")});
    EXPECT_TRUE(report->allMended());
    EXPECT_FALSE(QFileInfo::exists(masterPath(QStringLiteral("src/stray.c"))));
    // The stray is moved and not deleted, and it keeps its path src/stray.c below the
    // lost-and-found directory.
    EXPECT_TRUE(QFileInfo::exists(QDir(tools::lostAndFoundDir(dir(QStringLiteral("master")))).filePath(QStringLiteral("src/stray.c"))));
}

TEST_P(FlowFolders, CleanUpGoesDownOnlyWhenAsked)
{
    for (const QString &n : {QStringLiteral("top.bak"), QStringLiteral("a/one.bak"), QStringLiteral("a/b/two.bak"), QStringLiteral("a/keep.c")})
        writeTree(QStringLiteral("ADM"), n, "x\n");
    const QString root = dir(QStringLiteral("private-ADM"));
    auto flat = tools::cleanUpMatches(*m_session, root, {QStringLiteral("*.bak")}, ui);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->names, QStringList {QStringLiteral("top.bak")});
    auto deep = tools::cleanUpMatches(*m_session, root, {QStringLiteral("*.bak")}, ui, true);
    ASSERT_TRUE(deep);
    // Names are relative to the directory searched, and a folder's own files come before those of
    // the folders in it. The same names are handed on to deleteCleanUpFiles() together with the
    // same root.
    EXPECT_EQ(deep->names, (QStringList {QStringLiteral("top.bak"), QStringLiteral("a/one.bak"), QStringLiteral("a/b/two.bak")}));
    EXPECT_EQ(tools::deleteCleanUpFiles(*m_session, root, deep->names, ui), 3);
    EXPECT_EQ(tree(root), QStringList {QStringLiteral("a/keep.c")});
}

TEST_P(FlowFolders, AFolderOfACategoryListsItsFilesAndClearsNoMarkItCannotSee)
{
    const QStringList names = {QStringLiteral("top.c"), QStringLiteral("src/a.c"), QStringLiteral("src/ui/b.c"), QStringLiteral("srcx/c.c")};
    for (const QString &n : names)
        writeTree(QStringLiteral("ADM"), n, "x\n");
    ASSERT_EQ(addAll(names), names);
    edit(privatePath(QStringLiteral("ADM"), QStringLiteral("top.c")), "changed\n"); // outside the folders below
    const struct
    {
        const char *folder;
        QStringList listed;
        // Marks the list should report per category. An empty map means that it says nothing about
        // Source, which differs from reporting a zero: a partial listing has not seen top.c and
        // must not clear the mark that file caused.
        QMap<QString, int> marks;
    } cases[] = {
        {"", names, {{QStringLiteral("Source"), 1}}},
        {"src", {QStringLiteral("src/a.c"), QStringLiteral("src/ui/b.c")}, {}}, // not "srcx"; Source's mark left as it is
        {"src/ui", {QStringLiteral("src/ui/b.c")}, {}},
    };
    for (const auto &c : cases) {
        auto list = flows::buildMasterList(adm(), QStringLiteral("Source"), QString::fromLatin1(c.folder));
        ASSERT_TRUE(list) << c.folder;
        QStringList listed;
        for (const auto &r : list->rows)
            listed << r.filename;
        listed.sort();
        QStringList expected = c.listed;
        expected.sort();
        EXPECT_EQ(listed, expected) << c.folder;
        EXPECT_EQ(list->counts.total(), c.listed.size()) << c.folder;
        EXPECT_EQ(list->marks, c.marks) << c.folder;
    }
}

TEST_P(FlowFolders, EventsNameAFileByItsPath)
{
    // Check-in logs the event about appended comments only if the project has comments switched
    // on, so this comes before the flows run.
    ASSERT_TRUE(table<db::ProjectRow>().updateWhere({},
                                                    {{QStringLiteral("Comments"), true},
                                                     {QStringLiteral("StartCom"), QStringLiteral("/* ")},
                                                     {QStringLiteral("EndCom"), QStringLiteral(" */")}}));
    const QString name = QStringLiteral("src/ui/main.c");
    writeTree(QStringLiteral("ADM"), name, "int x;\n");
    ASSERT_EQ(addAll({name}), QStringList {name});
    ASSERT_EQ(flows::checkOutFile(adm(), name, ui), FileResult::Done);
    edit(privatePath(QStringLiteral("ADM"), name), "int y;\n");
    ASSERT_EQ(flows::checkInFile(adm(), name, ui), FileResult::Done);
    ASSERT_EQ(flows::getFiles(ab(), {name}, ui).done, QStringList {name});
    // No event names the file by its last component alone.
    const QStringList texts = events();
    for (const char *text : {"File '%1' added to project.", "Appended comments to file '%1'.", "Uploaded file '%1' to server.",
                             "Downloaded file '%1' to private directory."})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text).arg(name))) << text << '\n' << texts.join(QLatin1Char('\n')).toStdString();
    // The quotes in the pattern matter. 'src/ui/main.c' also ends in main.c', but only an event
    // giving the bare name has a quote directly before main.c.
    EXPECT_TRUE(texts.filter(QStringLiteral("'main.c'")).isEmpty()) << texts.join(QLatin1Char('\n')).toStdString();
}

// Runs each test above once for every backend that backends() returns.
INSTANTIATE_TEST_SUITE_P(Backends, FlowFolders, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
