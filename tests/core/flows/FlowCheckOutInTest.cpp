/*
 * Tests checking files out and in with two users, ADM and AB, working on one project, and repeats
 * each test for every backend the fixture offers. A test adds a file, which starts at version
 * number 100, checks it out, changes or spoils something, and checks it in. It then compares what
 * was left behind: the database row, the private copy and its stamp, the master copy, the version
 * history, the logged events and the boxes shown. Several tests break the run on purpose with a
 * lost commit, a row lock held by the other user, a limit on file size or a leftover staged copy.
 * Order matters throughout: events and boxes are cleared just before the step under test, so that
 * exact comparisons see that step alone.
 */
#include "FlowFaults.h"
#include "FlowFixture.h"

#include "archive/MasterCopy.h"
#include "archive/StoredContent.h"
#include "archive/Transfer.h"
#include "archive/VersionHistory.h"
#include "flows/CheckOutIn.h"
#include "flows/CommandRule.h"
#include "flows/GetRevert.h"
#include "flows/MasterList.h"
#include "flows/RemoveMove.h"

#include <QFileInfo>
#include <functional>

namespace orv::test {
namespace {

using flows::FileResult;

class FlowCheckOutIn : public FlowTest
{
protected:
    // Path of ADM's private copy of a file. Declaring this overload hides the base class's adm()
    // without arguments, which gives ADM's workspace, so the using-declaration below brings that
    // one back.
    QString adm(const QString &name) { return privatePath(QStringLiteral("ADM"), name); }
    using FlowTest::adm;

    QString statusFor(flows::Workspace w, const QString &name)
    {
        auto row = flows::masterRowOf(w, name);
        return row && *row ? (*row)->statusText : QStringLiteral("<none>");
    }
    // Reads the master copy through the archive's own reader rather than as a plain file, so the
    // comparison is with the stored content. The reader hands over pieces that are joined here; if
    // it fails part way, the pieces are dropped and "<unreadable>" is returned, so a partial read
    // can't pass for the content.
    QByteArray masterBytes(const QString &name)
    {
        QByteArray out;
        const auto r = archive::readStored(masterPath(name), [&](const char *d, qint64 n) -> Status {
            out.append(d, n);
            return {};
        });
        return r ? out : QByteArray("<unreadable>");
    }
};

// VersionA and VersionB hold file stamps, while VerNo holds the version number. Check-out moves
// the old VersionA to VersionB and stores the private copy's stamp in VersionA; a check-in without
// changes moves VersionB back and sets it to 0.
TEST_P(FlowCheckOutIn, UnchangedCheckInReleasesTheFileAndRestoresTheStamp)
{
    addFile(QStringLiteral("a.c"), "int a;\n");
    // AB needs a current copy of its own, because the status AB sees later depends on the stamp of
    // that copy.
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    const db::FileRow added = fileRow(QStringLiteral("a.c"));
    clearEvents();

    EXPECT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    const db::FileRow out = fileRow(QStringLiteral("a.c"));
    EXPECT_EQ(out.Status, 2);
    EXPECT_EQ(out.LastEdit, QStringLiteral("ADM"));
    EXPECT_EQ(out.VersionB, added.VersionA);
    EXPECT_EQ(out.VersionA, archive::getVersion(adm(QStringLiteral("a.c"))));
    EXPECT_TRUE(writable(adm(QStringLiteral("a.c"))));
    EXPECT_EQ(statusFor(ab(), QStringLiteral("a.c")), QStringLiteral("Checked Out By 'ADM'"));

    EXPECT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Unchanged);
    const db::FileRow in = fileRow(QStringLiteral("a.c"));
    EXPECT_EQ(in.Status, 1);
    EXPECT_EQ(in.VerNo, 100);
    EXPECT_EQ(in.VersionA, added.VersionA);
    EXPECT_EQ(in.VersionB, 0);
    // The stamp on disk has to go back together with the one in the row. If only one of them were
    // restored, ADM's copy would no longer match the row and would not read as Available.
    EXPECT_EQ(archive::getVersion(adm(QStringLiteral("a.c"))), added.VersionA);
    EXPECT_FALSE(writable(adm(QStringLiteral("a.c"))));
    EXPECT_TRUE(versionNumbers(QStringLiteral("a.c")).isEmpty());
    EXPECT_EQ(statusFor(ab(), QStringLiteral("a.c")), QStringLiteral("Available"));
    EXPECT_EQ(statusFor(adm(), QStringLiteral("a.c")), QStringLiteral("Available"));
    // The whole list is compared, so this also shows that an unchanged check-in logs no upload.
    EXPECT_EQ(events(), (QStringList {QStringLiteral("Checked out file 'a.c'."), QStringLiteral("Checked in file 'a.c' (not changed).")}));
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
}

// VerNo counts in hundredths: 109 goes to 110, and the event shows that as 1.10. The row gets the
// new number while the history keeps the replaced one, 109, with its old content.
TEST_P(FlowCheckOutIn, ChangedCheckInArchivesTheOldMasterCopyAndRaisesTheVersion)
{
    addFile(QStringLiteral("a.c"), "old\n");
    // The empty condition matches every row, which is fine with a single file in the table. The
    // old date is there so that the history entry can be told apart from one dated today.
    ASSERT_TRUE(table<db::FileRow>().updateWhere({}, {{QStringLiteral("VerNo"), 109}, {QStringLiteral("CheckInDate"), QDate(2001, 2, 3)}}));
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    write(adm(QStringLiteral("a.c")), "new content\n");
    clearEvents();

    EXPECT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    const db::FileRow in = fileRow(QStringLiteral("a.c"));
    EXPECT_EQ(in.VerNo, 110);
    EXPECT_EQ(in.Status, 1);
    EXPECT_EQ(in.CheckInDate, QDate::currentDate());
    // Filesize is stored as text. "new content" has 11 characters and the newline makes 12.
    EXPECT_EQ(in.Filesize, QStringLiteral("12"));
    EXPECT_EQ(in.VersionA, archive::getVersion(adm(QStringLiteral("a.c"))));
    EXPECT_EQ(masterBytes(QStringLiteral("a.c")), QByteArray("new content\n"));

    auto history = archive::versionsOf(m_session->db(), 0, QStringLiteral("a.c"));
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1);
    EXPECT_EQ(history->first().VerNo, 109);
    EXPECT_EQ(history->first().CheckInDate, QDate(2001, 2, 3)); // the version's own check-in, not the archiving
    QByteArray archived;
    // The archived file is found by the Unique value of its history row, not by the file's name.
    ASSERT_TRUE(archive::readStored(archive::archivedPath(adm().project, history->first().Unique), [&](const char *d, qint64 n) -> Status {
        archived.append(d, n);
        return {};
    }));
    EXPECT_EQ(archived, QByteArray("old\n"));

    // AB still has the copy fetched before the check-in, so its stamp is behind the row. The file
    // is free again, yet AB sees who changed it rather than Available.
    EXPECT_EQ(statusFor(ab(), QStringLiteral("a.c")), QStringLiteral("Changed By 'ADM'"));
    EXPECT_FALSE(writable(adm(QStringLiteral("a.c"))));
    EXPECT_EQ(events(),
              (QStringList {QStringLiteral("Checked in file 'a.c' (changed; new version 1.10)."),
                            QStringLiteral("Uploaded file 'a.c' to server.")}));
    EXPECT_FALSE(entries(dir(QStringLiteral("master"))).join(QLatin1Char(' ')).contains(QLatin1String(".orv-"))); // nothing staged is left
}

// When the connection breaks during a commit, the caller can't tell whether the server stored it.
// The check-in has to look at the row: version 101 there means the new master copy stands and the
// result is Done, while 100 means the old copy stays and the result is Skipped.
TEST_P(FlowCheckOutIn, ACheckInWhoseCommitLostItsConnectionGoesByTheStoredRow)
{
    for (const LostCommit &c : lostCommits()) {
        SCOPED_TRACE(c.name);
        // Files of earlier rounds stay in the project, so the two outcomes use different names.
        // The final count of three entries relies on exactly one case of each kind: kept.c, lost.c
        // and the one archived version of kept.c.
        const QString name = QString::fromLatin1(c.stored ? "kept.c" : "lost.c");
        addFile(name, "old\n");
        ASSERT_EQ(flows::checkOutFile(adm(), name, ui), FileResult::Done);
        write(adm(name), "new\n");
        // The workspace is fetched before the loss is armed, so that the next commit after arming
        // is one made by the check-in itself.
        const flows::Workspace w = adm();
        m_session->db().loseNextCommit(c.loss);
        EXPECT_EQ(flows::checkInFile(w, name, ui), c.stored ? FileResult::Done : FileResult::Skipped);
        EXPECT_EQ(fileRow(name).VerNo, c.stored ? 101 : 100);
        EXPECT_EQ(masterBytes(name), c.stored ? QByteArray("new\n") : QByteArray("old\n"));
        auto history = archive::versionsOf(m_session->db(), 0, name);
        ASSERT_TRUE(history);
        ASSERT_EQ(history->size(), c.stored ? 1 : 0);
        if (c.stored) { // the archived version the server stored is kept
            EXPECT_TRUE(QFileInfo::exists(archive::archivedPath(w.project, history->first().Unique)));
        }
        EXPECT_FALSE(entries(dir(QStringLiteral("master"))).join(QLatin1Char(' ')).contains(QLatin1String(".orv-")));
    }
    // Only the two master copies and the one archived version.
    EXPECT_EQ(entries(dir(QStringLiteral("master"))).size(), 3);
}

// A batch's files share a commit. One whose connection broke goes by the rows, for its whole group:
// each file is either new in row and master copy, or as it was, with nothing staged left behind.
TEST_P(FlowCheckOutIn, ABatchWhoseGroupCommitLostItsConnectionGoesByTheStoredRows)
{
    // Loses the commit of the group that holds the batch's last file.
    struct LoseLastGroup : ScriptedInteraction
    {
        // Must be set before a loss is given, since progress() dereferences it without a test.
        db::Database *db = nullptr;
        std::optional<db::Database::CommitLoss> loss;
        // Arms the loss when the batch reports the step before its end. With four files that is
        // position 3, so groups committed earlier go through and the next commit, the one with the
        // last file, is hit. The base class is called first so that the steps are still recorded.
        void progress(qint64 position, qint64 maximum) override
        {
            ScriptedInteraction::progress(position, maximum);
            if (loss && position == maximum - 1)
                db->loseNextCommit(*loss);
        }
    };
    struct Case
    {
        const char *name;
        std::optional<db::Database::CommitLoss> loss;
        // Whether the group with the batch's last file ends up stored. The case without a loss is
        // the plain run that the other two are measured against.
        bool lastStored;
    };
    const Case cases[] = {{"committed", std::nullopt, true},
                          {"the server committed", db::Database::CommitLoss::Committed, true},
                          {"the server rolled back", db::Database::CommitLoss::RolledBack, false}};
    int stored = 0;
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names;
        for (int i = 0; i < 4; ++i) {
            // The round number keeps names apart, since files of earlier rounds stay in the
            // project: g0-0.c to g2-3.c, twelve in all.
            names << QStringLiteral("g%1-%2.c").arg(round).arg(i);
            addFile(names.last(), "old\n");
        }
        ++round;
        ASSERT_TRUE(flows::checkOutFiles(adm(), names, ui).allDone());
        for (const QString &name : names)
            write(adm(name), "new\n");
        LoseLastGroup batchUi;
        batchUi.db = &m_session->db();
        batchUi.loss = c.loss;
        const auto in = flows::checkInFiles(adm(), names, batchUi);
        // Every file was given new content, so none may come back as unchanged; done and skipped
        // together must account for the whole batch.
        EXPECT_EQ(in.done.size() + in.skipped.size(), names.size());
        EXPECT_EQ(in.done.contains(names.last()), c.lastStored);
        // A group rolled back by the server is reported in one box, not in one for each of its
        // files. When the server did commit, the user is told nothing, although the connection
        // broke.
        EXPECT_EQ(batchUi.texts(Kind::Error).size(), c.lastStored ? 0 : 1) << batchUi.boxes().join(QLatin1Char('|')).toStdString();
        // Becomes true at the first file that was not stored, and no later file may be done after
        // that. Done, done, lost, lost passes; done, lost, done fails. This way the test does not
        // depend on how many files share a commit.
        bool lost = false; // the lost group holds the last files
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            const bool done = in.done.contains(name);
            stored += done;
            EXPECT_FALSE(done && lost);
            lost = lost || !done;
            EXPECT_EQ(fileRow(name).VerNo, done ? 101 : 100);
            EXPECT_EQ(fileRow(name).Status, done ? flows::StateAvailable : flows::StateCheckedOut);
            EXPECT_EQ(masterBytes(name), done ? QByteArray("new\n") : QByteArray("old\n"));
            auto history = archive::versionsOf(m_session->db(), 0, name);
            ASSERT_TRUE(history);
            EXPECT_EQ(history->size(), done ? 1 : 0);
        }
        EXPECT_FALSE(entries(dir(QStringLiteral("master"))).join(QLatin1Char(' ')).contains(QLatin1String(".orv-")));
    }
    // Every master copy, and an archived version for each stored check-in only.
    EXPECT_EQ(entries(dir(QStringLiteral("master"))).size(), 12 + stored);
    // The first two rounds must store all four files, which gives 8. The rolled back round may add
    // up to three more, depending on where the group with the last file begins, so only a lower
    // bound can be checked.
    EXPECT_GE(stored, 8);
}

// A stamp equal to the one in the row does not prove that the file is unchanged, because two
// writes within the same two seconds get the same stamp. The check-in has to notice the edit by
// other means than the stamp.
TEST_P(FlowCheckOutIn, AnEditWithinTheStampsTwoSecondsStillMakesANewVersion)
{
    addFile(QStringLiteral("a.c"), "before\n");
    ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    const qint32 checkedOut = fileRow(QStringLiteral("a.c")).VersionA;
    write(adm(QStringLiteral("a.c")), "edited!\n"); // same size, and the stamp put back as a fast script leaves it
    ASSERT_TRUE(archive::setVersion(adm(QStringLiteral("a.c")), checkedOut, ui));
    // Makes sure the setup worked: if the stamp differed here, the check-in could notice the edit
    // by the stamp alone and the test would show nothing.
    ASSERT_EQ(archive::getVersion(adm(QStringLiteral("a.c"))), checkedOut);

    EXPECT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 101);
    EXPECT_EQ(masterBytes(QStringLiteral("a.c")), QByteArray("edited!\n"));
}

// The reverse of the test before: here the stamp differs but the content is that of the master
// copy. The check-in must not raise the version, keep history or show the file as changed to
// others.
TEST_P(FlowCheckOutIn, BytesEqualToTheMasterCopyCheckInAsNotChangedWhateverTheStamp)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> undo; // leaves the master bytes with a new stamp
    };
    const Case cases[] = {
        {"reverted",
         [this](const QString &name) {
             // The answer is queued before the call because the revert asks for confirmation while
             // it runs.
             ui.answer(true);
             ASSERT_EQ(flows::revertFiles(adm(), {name}, ui).done, QStringList {name});
         }},
        {"edited and written back",
         [this](const QString &name) {
             write(adm(name), "scratch\n");
             write(adm(name), "same\n");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".c");
        addFile(name, "same\n");
        ASSERT_EQ(flows::fetchFile(ab(), name, ui), FileResult::Done);
        // Taken before the check-out, since this is the stamp that the row and the private copy
        // must return to, not the later one that the undo step leaves on the file.
        const db::FileRow added = fileRow(name);
        ASSERT_EQ(flows::checkOutFile(adm(), name, ui), FileResult::Done);
        const qint32 checkedOut = fileRow(name).VersionA;
        c.undo(name);
        // The stamp must differ from the check-out's, as it does once a few seconds have passed (a
        // stamp counts two-second steps, so one plus the raw number is no time at all at :58).
        ASSERT_TRUE(archive::setVersion(adm(name), archive::toStamp(archive::fromStamp(checkedOut).addSecs(2)), ui));
        clearEvents();

        EXPECT_EQ(flows::checkInFile(adm(), name, ui), FileResult::Unchanged);
        const db::FileRow in = fileRow(name);
        EXPECT_EQ(in.Status, 1);
        EXPECT_EQ(in.VerNo, 100);
        EXPECT_EQ(in.VersionA, added.VersionA);
        EXPECT_EQ(archive::getVersion(adm(name)), added.VersionA);
        EXPECT_TRUE(versionNumbers(name).isEmpty());
        EXPECT_EQ(statusFor(ab(), name), QStringLiteral("Available"));
        EXPECT_EQ(events(), QStringList {QStringLiteral("Checked in file '%1' (not changed).").arg(name)});
    }
}

// Both rounds can run within one two-second step of the stamp. Each check-in must still leave a
// stamp other than the one on AB's copy, or AB would see Available and miss the new version. The
// fetch at the end of a round brings AB up to date, so the second round starts from a clean state.
TEST_P(FlowCheckOutIn, CheckInsInQuickSuccessionEachShowAsChangedToOthers)
{
    addFile(QStringLiteral("a.c"), "1\n");
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    for (const char *text : {"2\n", "3\n"}) {
        ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
        write(adm(QStringLiteral("a.c")), text);
        ASSERT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
        EXPECT_EQ(statusFor(ab(), QStringLiteral("a.c")), QStringLiteral("Changed By 'ADM'"));
        ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
        EXPECT_EQ(statusFor(ab(), QStringLiteral("a.c")), QStringLiteral("Available"));
        EXPECT_EQ(read(privatePath(QStringLiteral("AB"), QStringLiteral("a.c"))), QByteArray(text));
    }
}

TEST_P(FlowCheckOutIn, CommentHeaderGoesIntoQualifyingFilesOnly)
{
    ASSERT_TRUE(table<db::ProjectRow>().updateWhere({},
                                                    {{QStringLiteral("Comments"), true},
                                                     {QStringLiteral("StartCom"), QStringLiteral("// ")},
                                                     {QStringLiteral("EndCom"), QString()},
                                                     {QStringLiteral("VControl"), false}}));
    addFile(QStringLiteral("UP.C"), "x\n"); // "*.c" after lowering: qualifies
    addFile(QStringLiteral("b.txt"), "y\n"); // Filter2 "*.txt": qualifies too
    addFile(QStringLiteral("k.h"), "z\n"); // no filter: only touched
    for (const QString &name : {QStringLiteral("UP.C"), QStringLiteral("b.txt"), QStringLiteral("k.h")}) {
        SCOPED_TRACE(name.toStdString());
        // The private copy is read back because adding a file can itself write a header into it,
        // so it need not equal the bytes passed to addFile.
        const QByteArray created = read(adm(name));
        // The size must be taken after the header is written; otherwise the row would give the
        // length of the file without it.
        EXPECT_EQ(fileRow(name).Filesize, flows::formatFileSize(created.size()));
        ASSERT_EQ(flows::checkOutFile(adm(), name, ui), FileResult::Done);
        // The text from the add is kept in front, header included, so the file already begins with
        // the v1.00 line when it is checked in and the v1.01 line must still come first.
        write(adm(name), created + "more\n");
        ASSERT_EQ(flows::checkInFile(adm(), name, ui), FileResult::Done);
        const QByteArray now = read(adm(name));
        // Comparing with this flag lets one line check both directions: UP.C and b.txt must start
        // with the header, and k.h must not.
        const bool header = name != QLatin1String("k.h");
        EXPECT_EQ(now.startsWith(QByteArray("// " + name.toUtf8() + " v1.01. Modified by ADM. ")), header) << now.constData();
        EXPECT_EQ(created.startsWith(QByteArray("// " + name.toUtf8() + " v1.00. Created by ADM. ")), header) << created.constData();
        EXPECT_EQ(fileRow(name).Filesize, flows::formatFileSize(now.size()));
        // The header has to be in the file before it is uploaded, or the private and master copies
        // would differ right after a check-in.
        EXPECT_EQ(masterBytes(name), now);
    }
    EXPECT_TRUE(versionNumbers(QStringLiteral("UP.C")).isEmpty()); // no history kept
    EXPECT_FALSE(entries(dir(QStringLiteral("master"))).join(QLatin1Char(' ')).contains(QLatin1String(".orv")));
}

TEST_P(FlowCheckOutIn, CheckOutOfAFileTakenSinceTheLastLookIsRefusedNamingTheHolder)
{
    addFile(QStringLiteral("a.c"), "a");
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    ASSERT_EQ(flows::checkOutFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    EXPECT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Skipped);
    // Only the holder's full name is left open. The initials come from the file's row and the name
    // from the user table, which is why the second half can lose one and keep the other.
    const QString conflict = QStringLiteral("You have selected a file which has\nbeen checked out since the last refresh.\n\n"
                                            "Filename: 'a.c'.\nChecked out by: 'AB' (%1).\n\n"
                                            "This file will be skipped, any other file(s)\nwill be checked out as usual.");
    EXPECT_EQ(ui.texts(Kind::Error), QStringList {conflict.arg(QStringLiteral("Alice Brown"))});

    // The holder's account is gone; so is the holder's own second try.
    ui.clear();
    // With the user row gone the name can't be looked up, but LastEdit still says AB, so the file
    // counts as held and the box shows "[Unknown]".
    ASSERT_TRUE(table<db::UserRow>().remove(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB"))));
    EXPECT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Skipped);
    // Being the holder makes no difference: a second check-out by AB is refused like one by ADM,
    // and the first check-out is left as it was.
    EXPECT_EQ(flows::checkOutFile(ab(), QStringLiteral("a.c"), ui), FileResult::Skipped);
    EXPECT_EQ(ui.texts(Kind::Error), (QStringList {conflict.arg(QStringLiteral("[Unknown]")), conflict.arg(QStringLiteral("[Unknown]"))}));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).LastEdit, QStringLiteral("AB"));
}

TEST_P(FlowCheckOutIn, StatusIsTestedAgainOnceTheLockIsHeld)
{
    addFile(QStringLiteral("a.c"), "a");
    const db::FileRow seen = fileRow(QStringLiteral("a.c"));
    // AB holds the row while ADM looks; AB checks the file out while ADM waits at the lock box.
    auto held = m_ab->lockAndEdit(seen, ui);
    ASSERT_TRUE(held);
    // Stands in for a user at the lock box: it runs the given step while the box is up and then
    // tries again.
    RetryAfter waiting;
    // The row ADM read before asking for the lock still said the file was free. This step checks
    // the file out for AB and, by posting, gives up the lock, so ADM's retry gets it and must look
    // at the row afresh.
    waiting.meanwhile = [&] {
        held->row.Status = 2;
        held->row.LastEdit = QStringLiteral("AB");
        // A failed ASSERT inside a lambda only leaves the lambda, not the test, so the checks
        // after the flow still run.
        ASSERT_TRUE(held->post());
    };
    EXPECT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), waiting), FileResult::Skipped);
    // One box means that the first retry got the lock, so the refusal comes from the new state of
    // the row and not from the lock.
    EXPECT_EQ(waiting.texts(Kind::Retry).size(), 1);
    ASSERT_EQ(waiting.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(waiting.texts(Kind::Error).first().contains(QLatin1String("Checked out by: 'AB' (Alice Brown)")));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).LastEdit, QStringLiteral("AB"));

    // Check-in re-tests the same way: a file taken over meanwhile is not checked in by ADM.
    ASSERT_TRUE(table<db::FileRow>().updateWhere({}, {{QStringLiteral("LastEdit"), QStringLiteral("ADM")}}));
    auto again = m_ab->lockAndEdit(fileRow(QStringLiteral("a.c")), ui);
    ASSERT_TRUE(again);
    // The step must be replaced for the second half, because the first one posts through a lock
    // that is already used up.
    waiting.meanwhile = [&] {
        again->row.LastEdit = QStringLiteral("AB");
        ASSERT_TRUE(again->post());
    };
    EXPECT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), waiting), FileResult::Skipped);
    // The same object still holds the error from the check-out above, so the last text is the one
    // to look at.
    EXPECT_TRUE(waiting.texts(Kind::Error).last().startsWith(QLatin1String("'a.c' is no longer checked out by you")));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).Status, 2);
}

// A private copy that holds the current version (by the status rule: its stamp) is checked out
// where it is and a missing one gets the current version first; any other is refused and left as
// it is (it may hold the user's work), on either store.
TEST_P(FlowCheckOutIn, CheckOutCopiesOnlyWhenThePrivateCopyIsMissing)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &file)> before; // what happens to ADM's copy after it was current
        // Whether the check-out is expected to fetch the current version first.
        bool fetched;
        QByteArray bytesOut = "version 1\n"; // the private copy afterwards
        bool refused = false;
    };
    const QList<Case> cases {
        {"current", [](const QString &) {}, false}, // read-only, as add leaves it
        {"current-writable", [&](const QString &file) { ASSERT_TRUE(archive::makeArchive(adm(file))); }, false},
        {"same-stamp-other-size", // current by its stamp: the bytes are the user's and stay
         [&](const QString &file) {
             // The stamp is read before the write and put back after it, so the copy counts as
             // current although its content is not that of the master copy.
             const qint32 stamp = archive::getVersion(adm(file));
             write(adm(file), "version 1 and more\n");
             ScriptedInteraction quiet;
             ASSERT_TRUE(archive::setVersion(adm(file), stamp, quiet));
         },
         false, "version 1 and more\n"},
        {"stale",
         [&](const QString &file) { // AB checks in a newer version after ADM's last look
             ScriptedInteraction quiet;
             ASSERT_EQ(flows::fetchFile(ab(), file, quiet), FileResult::Done);
             ASSERT_EQ(flows::checkOutFile(ab(), file, quiet), FileResult::Done);
             edit(privatePath(QStringLiteral("AB"), file), "newer\n");
             ASSERT_EQ(flows::checkInFile(ab(), file, quiet), FileResult::Done);
         },
         false, "version 1\n", true},
        {"modified", [&](const QString &file) { edit(adm(file), "edited without a check-out\n"); }, false,
         "edited without a check-out\n", true},
        {"missing", [&](const QString &file) { ASSERT_TRUE(QFile::remove(adm(file))); }, true},
    };
    // The inode tells a file left in place from a new one with the same bytes, which a comparison
    // of content can't do. A path that can't be read gives 0, so a missing copy never matches the
    // file fetched later.
    auto inode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // The directory store must come first, because the switch to the database store is not undone
    // within the test.
    for (const bool inDatabase : {false, true}) {
        if (inDatabase)
            useDatabaseStore();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inDatabase ? " (database store)" : " (directory store)"));
            const QString file = QString::fromLatin1(c.name) + (inDatabase ? QStringLiteral("-db.c") : QStringLiteral(".c"));
            addFile(file, "version 1\n");
            c.before(file);
            // Read after the case's own step, since in the "stale" case AB's check-in has given
            // the row a new version by then.
            const db::FileRow current = fileRow(file);
            const ino_t was = inode(adm(file));
            ui.clear();
            clearEvents();

            // The missing copy has no permissions to ask about, so existence is tested first.
            const bool writableBefore = QFileInfo::exists(adm(file)) && writable(adm(file));
            if (c.refused) {
                EXPECT_EQ(flows::checkOutFile(adm(), file, ui), FileResult::Skipped);
                EXPECT_EQ(ui.boxes().size(), 1);
                EXPECT_EQ(fileRow(file).Status, 1);
                EXPECT_EQ(read(adm(file)), c.bytesOut);
                EXPECT_EQ(writable(adm(file)), writableBefore);
                EXPECT_EQ(inode(adm(file)), was);
                continue;
            }
            EXPECT_EQ(flows::checkOutFile(adm(), file, ui), FileResult::Done);
            EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
            const db::FileRow out = fileRow(file);
            EXPECT_EQ(out.Status, 2);
            EXPECT_EQ(out.VersionB, current.VersionA); // the copy holds the version it was checked out at
            EXPECT_EQ(out.VersionA, archive::getVersion(adm(file)));
            EXPECT_EQ(read(adm(file)), c.bytesOut);
            EXPECT_TRUE(writable(adm(file)));
            EXPECT_EQ(inode(adm(file)) == was, !c.fetched); // a fetch puts a new file in place; otherwise it is the same file
            EXPECT_EQ(events().contains(QStringLiteral("Got new/changed file '%1'.").arg(file)), c.fetched);
        }
    }
}

// The command line runs each file flow on the rows its rule has just read: one look-up per file
// fewer. The flows that lock still test the row under the lock, so a file another user changed since
// the rule read it is refused as before and left as the other user left it.
TEST_P(FlowCheckOutIn, FlowsOnRowsAlreadyReadLookNoRowUpAgain)
{
    using Names = std::function<flows::BatchResult(const flows::Workspace &, const QStringList &, Interaction &)>;
    using Rows = std::function<flows::BatchResult(const flows::Workspace &, const QList<db::FileRow> &, Interaction &)>;
    auto checkOut = [&](const QString &f) { ASSERT_EQ(flows::checkOutFile(adm(), f, ui), FileResult::Done); };
    // Clears the boxes so that the texts checked later are those of ADM's flow.
    auto abChecksOut = [&](const QString &f) {
        ASSERT_EQ(flows::checkOutFile(ab(), f, ui), FileResult::Done);
        ui.clear();
    };
    struct Case
    {
        const char *name;
        flows::FlowCommand command;
        Names byName;
        Rows byRow;
        // An empty function means that nothing needs doing, as for "checkout" and "remove", which
        // work on a file just added. Leaving meanwhile empty, as "get" and "revert" do, skips the
        // second half of the test.
        std::function<void(const QString &)> ready = {}; // makes an added file one ADM may run the command on
        std::function<void(const QString &)> meanwhile = {}; // another user's change after the rule's read
        QString refusal = {}; // then shown
        int statusAfter = 0; // the row's, as the other user left it
    };
    const QList<Case> cases {
        {"checkout",
         flows::FlowCommand::CheckOut,
         flows::checkOutFiles,
         flows::checkOutRows,
         {},
         abChecksOut,
         QStringLiteral("Checked out by: 'AB' (Alice Brown)"),
         flows::StateCheckedOut},
        {"checkin", flows::FlowCommand::CheckIn, flows::checkInFiles, flows::checkInRows, checkOut,
         [&](const QString &f) { // freed by the administrator meanwhile
             ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), f),
                                                          {{QStringLiteral("Status"), flows::StateAvailable}}));
         },
         QStringLiteral("is no longer checked out by you"), flows::StateAvailable},
        {"get", flows::FlowCommand::Get, flows::getFiles, flows::getRows, [&](const QString &f) { ASSERT_TRUE(QFile::remove(adm(f))); }},
        {"revert", flows::FlowCommand::Revert, flows::revertFiles, flows::revertRows, checkOut},
        {"remove",
         flows::FlowCommand::Remove,
         flows::removeFiles,
         flows::removeRows,
         {},
         abChecksOut,
         QStringLiteral("has been checked out by 'AB'"),
         flows::StateCheckedOut},
    };
    // Answers yes to questions without a queued answer, so that a flow that asks first goes on
    // with its work.
    ui.setDefaultConfirm(true);
    // Runs a step and returns how many statements the session issued for it, as the difference of
    // its running counter.
    auto statementsOf = [&](const std::function<void()> &run) {
        const qint64 before = m_session->db().counts().statements;
        run();
        return m_session->db().counts().statements - before;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto named = [&](const char *n) { return QStringLiteral("%1-%2.c").arg(QLatin1String(c.name), QLatin1String(n)); };
        const QStringList byName {named("n1"), named("n2"), named("n3")};
        const QStringList byRow {named("r1"), named("r2"), named("r3")};
        for (const QString &f : byName + byRow + QStringList {named("warm")}) {
            addFile(f, "x");
            if (c.ready)
                c.ready(f);
        }
        // Without this batch the one-time statements would be counted in the run by name, which
        // comes first, and spoil the comparison.
        const flows::BatchResult warm = c.byName(adm(), {named("warm")}, ui); // what a first batch sets up once
        // Either result counts as success here, because "checkin" handles files that were never
        // edited and reports them as unchanged.
        ASSERT_EQ(warm.done.size() + warm.unchanged.size(), 1);
        // Reads the rows outside the measured calls, so the price of this look-up is not part of
        // the cost by row.
        auto gate = flows::gateFiles(adm(), c.command, byRow);
        ASSERT_TRUE(gate);
        ASSERT_EQ(gate->rows.size(), 3);
        ui.clear();
        flows::BatchResult names, rows;
        const qint64 namesCost = statementsOf([&] { names = c.byName(adm(), byName, ui); });
        const qint64 rowsCost = statementsOf([&] { rows = c.byRow(adm(), gate->rows, ui); });
        EXPECT_EQ(names.done + names.unchanged, byName);
        EXPECT_EQ(rows.done + rows.unchanged, byRow);
        // One look-up saved for each of the three files. If the flow by rows read a single row
        // again, the difference would be 2.
        EXPECT_EQ(namesCost - rowsCost, 3);
        EXPECT_TRUE(ui.texts(Kind::Error).isEmpty()) << ui.texts(Kind::Error).join(QLatin1Char('|')).toStdString();

        if (!c.meanwhile)
            continue;
        const QString late = named("late");
        addFile(late, "x");
        if (c.ready)
            c.ready(late);
        // The row must be read before the other user's change, so that the flow is handed one that
        // is out of date.
        gate = flows::gateFiles(adm(), c.command, {late});
        ASSERT_TRUE(gate);
        ASSERT_EQ(gate->rows.size(), 1);
        c.meanwhile(late);
        ui.clear();
        rows = c.byRow(adm(), gate->rows, ui);
        EXPECT_EQ(rows.skipped, QStringList {late});
        ASSERT_EQ(ui.texts(Kind::Error).size(), 1);
        EXPECT_TRUE(ui.texts(Kind::Error).first().contains(c.refusal)) << ui.texts(Kind::Error).first().toStdString();
        EXPECT_EQ(fileRow(late).Status, c.statusAfter);
    }
}

TEST_P(FlowCheckOutIn, BatchesSkipWhatTheyCannotHandleAndGoOn)
{
    addFile(QStringLiteral("a.c"), "a");
    addFile(QStringLiteral("b.c"), "b");
    addFile(QStringLiteral("c.c"), "c");
    clearEvents();
    // Stands in for an editor that has b.c open, so that the batch meets a file it must leave
    // alone.
    m_openInEditor = [](const QString &name) { return name == QLatin1String("b.c"); };

    auto out
        = flows::checkOutFiles(adm(), {QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("gone.c"), QStringLiteral("c.c")}, ui);
    EXPECT_EQ(out.done, (QStringList {QStringLiteral("a.c"), QStringLiteral("c.c")}));
    EXPECT_EQ(out.skipped, (QStringList {QStringLiteral("b.c"), QStringLiteral("gone.c")}));
    EXPECT_EQ(ui.texts(Kind::Inform), QStringList {QStringLiteral("'b.c'\nis open in the editor.\n\nThis file will be skipped.")});
    EXPECT_EQ(ui.texts(Kind::Error),
              QStringList {QStringLiteral("Unable to find corresponding database\nentry for 'gone.c'.\n\n"
                                          "This file will be skipped, any other\nfile(s) will be checked out as usual.")});
    EXPECT_EQ(ui.texts(Kind::Status), QStringList {QStringLiteral("Updating Archive ...")});
    // Skipped files count as steps too, so the progress reaches its end although only two of the
    // four files were checked out.
    EXPECT_EQ(ui.progressSteps.last(), (QPair<qint64, qint64>(4, 4)));

    ui.clear();
    m_openInEditor = nullptr;
    QFile::remove(adm(QStringLiteral("c.c")));
    auto in = flows::checkInFiles(adm(), {QStringLiteral("c.c"), QStringLiteral("a.c")}, ui);
    EXPECT_EQ(in.unchanged, QStringList {QStringLiteral("a.c")});
    EXPECT_EQ(in.skipped, QStringList {QStringLiteral("c.c")});
    EXPECT_EQ(ui.texts(Kind::Error),
              QStringList {QStringLiteral("Unable to find private copy\nof file 'c.c'.\n\nThis file will be skipped.")});
    // A skipped check-in leaves the file checked out, so ADM can bring the copy back and try
    // again.
    EXPECT_EQ(fileRow(QStringLiteral("c.c")).Status, 2);

    // Both batches told the other users to refresh, and only them.
    EXPECT_TRUE(table<db::UserRow>().first(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB")))->value().Refresh);
    EXPECT_FALSE(table<db::UserRow>().first(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")))->value().Refresh);
    // One message for each batch, not one for each file.
    EXPECT_EQ(events().count(QStringLiteral("Broadcast remote refresh message.")), 2);
}

TEST_P(FlowCheckOutIn, ABatchHoldsAllItsFreeLocksFromTheStartAndDropsThemAtTheEnd)
{
    for (const char *name : {"a.c", "b.c", "c.c"})
        addFile(QString::fromLatin1(name), "x");
    clearEvents();
    auto held = m_ab->lockAndEdit(fileRow(QStringLiteral("b.c")), ui);
    ASSERT_TRUE(held);
    // Reads the lock table directly, so it shows the locks of both sessions. The file name is the
    // part of the key after the last 0x1f separator; sorting by key keeps the lists comparable.
    auto lockedRows = [&] {
        auto keys = m_session->db().firstColumn(QStringLiteral("SELECT \"RowKey\" FROM \"ORVANE_ROWLOCKS\" ORDER BY \"RowKey\""));
        EXPECT_TRUE(keys);
        QStringList names;
        for (const QString &key : keys ? *keys : QStringList())
            names << key.section(QChar(0x1f), -1);
        return names;
    };

    // While ADM waits at b.c's lock box, the batch already holds c.c, which comes later.
    RetryAfter waiting;
    QStringList whileWaiting;
    // Takes the snapshot while the box for b.c is up. The second box overwrites it, so the list
    // compared below is the later one. Of its three names b.c is AB's lock and the others belong
    // to the batch.
    waiting.meanwhile = [&] { whileWaiting = lockedRows(); };
    // The second a.c is there on purpose: by the time the batch reaches it, the file is checked
    // out by ADM, so it is refused for that reason.
    const QStringList batch {QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("c.c"), QStringLiteral("a.c")};
    auto out = flows::checkOutFiles(adm(), batch, waiting);
    EXPECT_EQ(whileWaiting, (QStringList {QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("c.c")}));
    EXPECT_EQ(out.done, (QStringList {QStringLiteral("a.c"), QStringLiteral("c.c")}));
    EXPECT_EQ(out.skipped, (QStringList {QStringLiteral("b.c"), QStringLiteral("a.c")}));
    EXPECT_EQ(waiting.texts(Kind::Retry).size(), 2); // b.c, asked again after the first retry
    // A name given twice meets its own check-out, not a lock box about itself.
    ASSERT_FALSE(waiting.texts(Kind::Error).isEmpty());
    EXPECT_TRUE(waiting.texts(Kind::Error).last().contains(QLatin1String("Filename: 'a.c'.\nChecked out by: 'ADM'")));
    EXPECT_EQ(events().count(QStringLiteral("Checked out file 'a.c'.")), 1);
    EXPECT_EQ(events().count(QStringLiteral("Checked out file 'c.c'.")), 1);
    // Only AB's lock outlives the batch.
    EXPECT_EQ(lockedRows(), QStringList {QStringLiteral("b.c")});
    // Lets AB's lock go without changing the row, so that the last check can expect an empty
    // table.
    held->cancel();

    auto in = flows::checkInFiles(adm(), {QStringLiteral("a.c"), QStringLiteral("c.c")}, ui);
    EXPECT_EQ(in.unchanged, (QStringList {QStringLiteral("a.c"), QStringLiteral("c.c")}));
    EXPECT_TRUE(lockedRows().isEmpty());
}

TEST_P(FlowCheckOutIn, AFailedUploadLeavesMasterCopyRowAndHistoryAsTheyWere)
{
    // Small enough to be written under the limit below, so archiving the old master copy is not
    // what fails; the 6 MiB copy is.
    const QByteArray old(64, 'o');
    addFile(QStringLiteral("a.c"), old);
    ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    // Must be written before the limit is set, because the private copy itself is larger than 4
    // MiB.
    write(adm(QStringLiteral("a.c")), QByteArray(6 << 20, 'n'));
    const db::FileRow before = fileRow(QStringLiteral("a.c"));
    {
        FileSizeLimit limit(4 << 20); // the new master copy cannot be written past 4 MiB
        EXPECT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Skipped);
    }
    ASSERT_EQ(ui.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(ui.texts(Kind::Error).first().contains(QLatin1String("while processing file 'a.c'")))
        << ui.texts(Kind::Error).first().toStdString();
    const db::FileRow after = fileRow(QStringLiteral("a.c"));
    EXPECT_EQ(after.Status, 2); // still the user's, to try again
    EXPECT_EQ(after.VerNo, before.VerNo);
    EXPECT_EQ(after.VersionA, before.VersionA);
    EXPECT_EQ(masterBytes(QStringLiteral("a.c")), old);
    EXPECT_TRUE(versionNumbers(QStringLiteral("a.c")).isEmpty());
    // The folder holds the old master copy and nothing else: neither a part of the new one nor the
    // archived version that the check-in would have kept.
    EXPECT_EQ(entries(dir(QStringLiteral("master"))), QStringList {QStringLiteral("a.c")});

    // The lock was let go: the next try goes through.
    EXPECT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, before.VerNo + 1);
    EXPECT_EQ(masterBytes(QStringLiteral("a.c")).size(), 6 << 20);
}

TEST_P(FlowCheckOutIn, MissingOrReadOnlyMasterCopyStillTakesTheNewVersion)
{
    addFile(QStringLiteral("gone.c"), "g");
    addFile(QStringLiteral("ro.c"), "r");
    // The check-out below still works, because ADM's private copy is current and nothing has to be
    // fetched from the master copy.
    QFile::remove(masterPath(QStringLiteral("gone.c")));
    ASSERT_TRUE(archive::makeReadOnly(masterPath(QStringLiteral("ro.c"))));
    for (const QString &name : {QStringLiteral("gone.c"), QStringLiteral("ro.c")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(flows::checkOutFile(adm(), name, ui), FileResult::Done);
        write(adm(name), "new");
        EXPECT_EQ(flows::checkInFile(adm(), name, ui), FileResult::Done);
        EXPECT_EQ(masterBytes(name), QByteArray("new"));
    }
    EXPECT_TRUE(versionNumbers(QStringLiteral("gone.c")).isEmpty()); // nothing there to archive
    EXPECT_EQ(versionNumbers(QStringLiteral("ro.c")), QList<int> {100});
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
}

// A new master copy is first written under a staged name that carries its version number, and the
// stored row decides what becomes of it. A staged copy whose number equals the row's VerNo belongs
// to a finished check-in and is put in place; one with a higher number was never stored and may be
// dropped.
TEST_P(FlowCheckOutIn, AStoppedCheckInIsFinishedFromItsStoredRowAndItsLeftoverDropped)
{
    addFile(QStringLiteral("a.c"), "v1");
    const QString master = masterPath(QStringLiteral("a.c"));
    // The row of version 1.01 was stored, but the copy was still under its staged name.
    write(adm(QStringLiteral("new.c")), "v2");
    ASSERT_TRUE(archive::uploadFile(adm(QStringLiteral("new.c")), archive::stagedPath(master, 101), false, ui, {}));
    ASSERT_TRUE(table<db::FileRow>().updateWhere({}, {{QStringLiteral("VerNo"), 101}}));
    // AB only fetches the file, yet this is enough to finish ADM's check-in: the row says 101, the
    // staged copy is 101, so it becomes the master copy before AB gets it.
    EXPECT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    EXPECT_EQ(read(privatePath(QStringLiteral("AB"), QStringLiteral("a.c"))), QByteArray("v2"));
    EXPECT_EQ(masterBytes(QStringLiteral("a.c")), QByteArray("v2"));

    // A copy staged for 1.02 whose row was never stored: readers leave it, the next check-in drops it.
    ASSERT_TRUE(archive::uploadFile(adm(QStringLiteral("new.c")), archive::stagedPath(master, 102), false, ui, {}));
    EXPECT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    // A reader can't tell whether a check-in to 1.02 is still under way, so it must not delete the
    // copy.
    EXPECT_TRUE(QFileInfo::exists(archive::stagedPath(master, 102)));
    ASSERT_EQ(flows::checkOutFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    // Even a check-in that changes nothing clears the leftover, so the staged name is free for the
    // next real version.
    EXPECT_EQ(flows::checkInFile(ab(), QStringLiteral("a.c"), ui), FileResult::Unchanged);
    EXPECT_FALSE(QFileInfo::exists(archive::stagedPath(master, 102)));
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
}

// Runs each test above once for each value of backends(), with backendName supplying the readable
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, FlowCheckOutIn, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
