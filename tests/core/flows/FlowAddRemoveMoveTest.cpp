/*
 * Runs adding, removing and moving project files from end to end, once for each backend. Two users
 * take part: ADM does most of the work, while AB stands for the others who must be told of changes
 * or who get in the way. A test puts files into a private directory, calls a flow with scripted
 * answers, then compares database rows, the master directory, private copies, the event log and
 * the boxes shown. The boxes and the asked list pile up within a test, so a test that counts them
 * per step has to clear them.
 */
#include "FlowFaults.h"
#include "FlowFixture.h"

#include "archive/StoredContent.h"
#include "archive/VersionHistory.h"
#include "flows/AddFiles.h"
#include "flows/CheckOutIn.h"
#include "flows/FileStatus.h"
#include "flows/GetRevert.h"
#include "flows/RemoveMove.h"

namespace orv::test {
namespace {

using flows::AddAnswer;
using flows::AddChoice;

class FlowAddRemoveMove : public FlowTest
{
protected:
    // An overload declared here hides the base class's adm() without arguments, so the using line
    // below is needed to keep both callable.
    QString adm(const QString &name) { return privatePath(QStringLiteral("ADM"), name); }
    using FlowTest::adm;

    // Puts f1.c to fn.c into ADM's private directory, each holding its own number. No rows are
    // written, so to the project these files are still new.
    QStringList writeFiles(int n)
    {
        QStringList names;
        for (int i = 1; i <= n; ++i) {
            names << QStringLiteral("f%1.c").arg(i);
            write(adm(names.last()), QByteArray::number(i));
        }
        return names;
    }

    // A dialog that answers from a list and notes what it was asked.
    flows::AddDialog scripted(QList<AddAnswer> answers)
    {
        // The closure works through its own copy of the answers, which is why it is mutable. Once
        // they run out it gives a default AddAnswer, so a test notices surplus questions through
        // the asked list.
        return [this, answers](const QString &file, bool single) mutable {
            asked << QStringLiteral("%1%2").arg(file, single ? QStringLiteral(" (single)") : QString());
            return answers.isEmpty() ? AddAnswer {} : answers.takeFirst();
        };
    }
    // File names in the order the dialog was called, with " (single)" added when it was told that
    // it deals with a single file.
    QStringList asked;

    bool refreshFlag(const QString &user)
    {
        // A failed query or a missing user reads as false too, the same as a cleared flag.
        auto u = table<db::UserRow>().first(db::Where().eq(QStringLiteral("UserInits"), user));
        return u && *u && (*u)->Refresh;
    }
};

TEST_P(FlowAddRemoveMove, AddingWritesTheRowTheMasterCopyAndTheCreatedHeader)
{
    // Header comments are switched on in the project before the add, with braces as the comment
    // signs that the header check below looks for.
    ASSERT_TRUE(table<db::ProjectRow>().updateWhere({},
                                                    {{QStringLiteral("Comments"), true},
                                                     {QStringLiteral("StartCom"), QStringLiteral("{")},
                                                     {QStringLiteral("EndCom"), QStringLiteral("}")}}));
    write(adm(QStringLiteral("Unit1.c")), "begin\n");
    const auto r = flows::addFiles(adm(), {QStringLiteral("Unit1.c")},
                                   scripted({{AddChoice::Okay, QStringLiteral("Source"), QStringLiteral("the unit\nline two")}}), ui);
    EXPECT_EQ(r.done, QStringList {QStringLiteral("Unit1.c")});
    EXPECT_EQ(asked, QStringList {QStringLiteral("Unit1.c (single)")});

    // Read after the add, because the header is written into the private copy itself. The size and
    // the version in the row, and the master copy, are all compared with this longer file, not
    // with the "begin" written above.
    const QByteArray plain = read(adm(QStringLiteral("Unit1.c")));
    EXPECT_TRUE(plain.startsWith("{Unit1.c v1.00. Created by ADM. ")) << plain.constData();
    // The header closes with CRLF, while the file's own LF line end is left as it was.
    EXPECT_TRUE(plain.endsWith("}\r\nbegin\n"));
    const db::FileRow row = fileRow(QStringLiteral("Unit1.c"));
    EXPECT_EQ(row.VerNo, 100);
    EXPECT_EQ(row.Status, 1);
    EXPECT_EQ(row.LastEdit, QStringLiteral("ADM"));
    EXPECT_EQ(row.CatCode, 1);
    EXPECT_EQ(row.Description, QStringLiteral("the unit\nline two"));
    EXPECT_EQ(row.Filesize, flows::formatFileSize(plain.size()));
    EXPECT_EQ(row.VersionA, archive::getVersion(adm(QStringLiteral("Unit1.c"))));
    EXPECT_EQ(row.VersionB, 0);
    EXPECT_EQ(row.CheckInDate, QDate::currentDate());
    EXPECT_TRUE(archive::sameAsStored(adm(QStringLiteral("Unit1.c")), masterPath(QStringLiteral("Unit1.c"))));
    // A file just added is not checked out, so its private copy ends up read-only.
    EXPECT_FALSE(writable(adm(QStringLiteral("Unit1.c"))));
    // The order matters: the header goes in before the upload, so that the master copy contains
    // it, and the others are told last.
    EXPECT_EQ(events(),
              (QStringList {QStringLiteral("Appended comments to file 'Unit1.c'."), QStringLiteral("File 'Unit1.c' added to project."),
                            QStringLiteral("Uploaded file 'Unit1.c' to server."), QStringLiteral("Broadcast remote refresh message.")}));
    EXPECT_TRUE(refreshFlag(QStringLiteral("AB")));
    // Adding archives nothing. The first archived version appears when a later check-in replaces
    // the master copy.
    EXPECT_TRUE(versionNumbers(QStringLiteral("Unit1.c")).isEmpty());
}

TEST_P(FlowAddRemoveMove, DialogChoicesSteerTheBatch)
{
    struct Case
    {
        // Shown by SCOPED_TRACE, so that a failure in the shared loop tells which case it came
        // from.
        const char *name;
        QList<AddAnswer> answers;
        QStringList asked;
        QStringList added;
        bool aborted;
    };
    const AddAnswer ok {AddChoice::Okay, QStringLiteral("Source"), {}};
    const AddAnswer toAll {AddChoice::OkayToAll, QStringLiteral("Miscellaneous"), QStringLiteral("same")};
    const AddAnswer skip {AddChoice::Skip, {}, {}};
    const AddAnswer abort {AddChoice::Abort, {}, {}};
    // A category the project does not have, as if another user had deleted it while the dialog was
    // open.
    const AddAnswer gone {AddChoice::Okay, QStringLiteral("Deleted meanwhile"), {}};
    const QStringList five
        = {QStringLiteral("f1.c"), QStringLiteral("f2.c"), QStringLiteral("f3.c"), QStringLiteral("f4.c"), QStringLiteral("f5.c")};
    // The asked lists show where a batch ends. In the last case f1.c is added, f2.c names the
    // missing category and the batch stops, so the third answer is never taken and f3.c is not
    // asked about.
    const Case cases[] = {
        {"okay to all asks once", {toAll}, {QStringLiteral("f1.c")}, five, false},
        {"abort on the third keeps two", {ok, ok, abort}, five.mid(0, 3), five.mid(0, 2), true},
        {"abort at once adds nothing", {abort}, five.mid(0, 1), {}, true},
        {"skip adds nothing for that file", {skip, ok, skip, skip, ok}, five, {QStringLiteral("f2.c"), QStringLiteral("f5.c")}, false},
        {"a category gone stops the batch", {ok, gone, ok}, five.mid(0, 2), {QStringLiteral("f1.c")}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases use the same five names, and files that already have a row are passed over, so
        // rows left by one case would spoil the next. The refresh flag is lowered for the same
        // reason.
        ASSERT_TRUE(table<db::FileRow>().remove({}));
        ASSERT_TRUE(table<db::UserRow>().updateWhere({}, {{QStringLiteral("Refresh"), false}}));
        asked.clear();
        ui.clear();
        const auto names = writeFiles(5);
        const auto r = flows::addFiles(adm(), names, scripted(c.answers), ui);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(r.done, c.added);
        EXPECT_EQ(r.aborted, c.aborted);
        // Checks the stored rows as well as the result, so a file reported as added but not
        // stored, or the reverse, is noticed.
        for (const auto &name : names)
            EXPECT_EQ(hasFile(name), c.added.contains(name)) << name.toStdString();
        // The single answer must reach the last file too: f5.c was never asked about, yet carries
        // its description and the code 0 of Miscellaneous.
        if (c.answers.first().choice == AddChoice::OkayToAll) {
            EXPECT_EQ(fileRow(QStringLiteral("f5.c")).Description, QStringLiteral("same"));
            EXPECT_EQ(fileRow(QStringLiteral("f5.c")).CatCode, 0);
        }
        // The others are told whenever the shared list changed, also when the batch stopped early;
        // a stop for a vanished category tells them in any case.
        const auto answered = [&](AddChoice choice, const QString &category) {
            return std::any_of(c.answers.cbegin(), c.answers.cend(),
                               [&](const AddAnswer &a) { return a.choice == choice && a.category == category; });
        };
        // "abort at once" is the one case that expects no refresh, having added nothing and
        // answered Abort. The other four each added at least one file.
        EXPECT_EQ(refreshFlag(QStringLiteral("AB")), !c.added.isEmpty() || !answered(AddChoice::Abort, QString()));
        const bool stopped = answered(AddChoice::Okay, gone.category);
        // Skipping and aborting are the user's own choices and raise no error box; the missing
        // category raises exactly one.
        EXPECT_EQ(ui.texts(Kind::Error), stopped ? QStringList {flows::categoryGoneText()} : QStringList());
    }
}

TEST_P(FlowAddRemoveMove, FilesUnderControlArePassedOverAndWithoutCategoriesNothingIsAdded)
{
    const auto names = writeFiles(2);
    addFile(names.first(), "1");
    const auto r = flows::addFiles(adm(), names, scripted({{AddChoice::Okay, QStringLiteral("Source"), {}}}), ui);
    // There is no " (single)" mark, although f2.c is the one file left to ask about: two names
    // were passed in.
    EXPECT_EQ(asked, QStringList {QStringLiteral("f2.c")}); // f1.c was not asked about
    EXPECT_EQ(r.done, QStringList {QStringLiteral("f2.c")});

    ASSERT_TRUE(table<db::CatRow>().remove({}));
    write(adm(QStringLiteral("f3.c")), "3");
    auto choices = flows::categoryChoices(adm());
    // Having no categories is a successful, empty answer and not a failed query, so both are
    // checked.
    ASSERT_TRUE(choices);
    EXPECT_TRUE(choices->isEmpty());
    const auto none = flows::addFiles(adm(), {QStringLiteral("f3.c")}, flows::addAllTo(QString(), QString()), ui);
    EXPECT_TRUE(none.done.isEmpty());
    // The boxes were not cleared since the first add, so this also shows that passing over f1.c
    // raised no error.
    EXPECT_EQ(ui.texts(Kind::Error), QStringList {flows::categoryGoneText()});
    EXPECT_FALSE(hasFile(QStringLiteral("f3.c")));
}

TEST_P(FlowAddRemoveMove, AFailedUploadAddsNothing)
{
    // 6 MiB against the limit of 4 MiB below, so the upload has to break off partway.
    write(adm(QStringLiteral("big.c")), QByteArray(6 << 20, 'b'));
    {
        // The block ends the limit's life right after the add, before the checks run.
        FileSizeLimit limit(4 << 20);
        const auto r = flows::addFiles(adm(), {QStringLiteral("big.c")}, flows::addAllTo(QStringLiteral("Source"), {}), ui);
        EXPECT_EQ(r.skipped, QStringList {QStringLiteral("big.c")});
    }
    EXPECT_FALSE(hasFile(QStringLiteral("big.c")));
    // Neither a row nor a partly written file may stay behind, or a later add of the same name
    // would meet remains.
    EXPECT_TRUE(entries(dir(QStringLiteral("master"))).isEmpty());
    ASSERT_EQ(ui.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(ui.texts(Kind::Error).first().contains(QLatin1String("while processing file 'big.c'")));
}

TEST_P(FlowAddRemoveMove, RemovingDeletesRowsHistoryAndMasterCopyButKeepsThePrivateCopy)
{
    addFile(QStringLiteral("a.c"), "1");
    // Two rounds of check-out and check-in store "2" over "1" and then "3" over "2", which
    // archives versions 100 and 101.
    for (const char *text : {"2", "3"}) {
        ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), flows::FileResult::Done);
        write(adm(QStringLiteral("a.c")), text);
        ASSERT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), flows::FileResult::Done);
    }
    addFile(QStringLiteral("keep.c"), "k");
    ASSERT_EQ(versionNumbers(QStringLiteral("a.c")), (QList<int> {100, 101}));
    // The four are the master copies of a.c and keep.c and the two archived versions of a.c.
    EXPECT_EQ(entries(dir(QStringLiteral("master"))).size(), 4);

    // Answers are set before the call that asks. Saying no ends the whole batch as aborted and
    // leaves the file in the project.
    ui.answer(false);
    EXPECT_TRUE(flows::removeFiles(adm(), {QStringLiteral("a.c")}, ui).aborted);
    EXPECT_TRUE(hasFile(QStringLiteral("a.c")));
    EXPECT_EQ(ui.texts(Kind::Confirm), QStringList {flows::removeQuestion()});
    // Drops the events of the preparation, so that the list below holds the removal alone.
    clearEvents();

    ui.answer(true);
    const auto r = flows::removeFiles(adm(), {QStringLiteral("a.c")}, ui);
    EXPECT_EQ(r.done, QStringList {QStringLiteral("a.c")});
    EXPECT_FALSE(hasFile(QStringLiteral("a.c")));
    EXPECT_TRUE(versionNumbers(QStringLiteral("a.c")).isEmpty());
    EXPECT_EQ(entries(dir(QStringLiteral("master"))), QStringList {QStringLiteral("keep.c")});
    EXPECT_EQ(read(adm(QStringLiteral("a.c"))), QByteArray("3"));
    // Outside the project the private copy is an ordinary file, so it becomes writable again.
    EXPECT_TRUE(writable(adm(QStringLiteral("a.c"))));
    EXPECT_EQ(events(),
              (QStringList {QStringLiteral("Removed file 'a.c' from project."), QStringLiteral("Broadcast remote refresh message.")}));
    EXPECT_TRUE(ui.boxes().size() == 2) << ui.boxes().join(QLatin1Char('|')).toStdString(); // the two questions
}

TEST_P(FlowAddRemoveMove, RemovalOfAFileCheckedOutSinceTheLastLookIsRefused)
{
    addFile(QStringLiteral("a.c"), "1");
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), flows::FileResult::Done);
    ASSERT_EQ(flows::checkOutFile(ab(), QStringLiteral("a.c"), ui), flows::FileResult::Done);
    // ADM says yes to the question, so what stops the removal is the later look at the row and not
    // the answer.
    ui.answer(true);
    const auto r = flows::removeFiles(adm(), {QStringLiteral("a.c")}, ui);
    EXPECT_EQ(r.skipped, QStringList {QStringLiteral("a.c")});
    EXPECT_EQ(ui.texts(Kind::Error),
              QStringList {QStringLiteral("'a.c' has been checked out by 'AB'\nsince the last refresh.\n\nThis file will be skipped.")});
    // The refusal must come before anything is deleted: row and master copy are both still there.
    EXPECT_TRUE(hasFile(QStringLiteral("a.c")));
    EXPECT_TRUE(QFileInfo::exists(masterPath(QStringLiteral("a.c"))));
}

// Runs a step at every error box.
class ErrorHook : public ScriptedInteraction
{
public:
    // May be left empty. Calling an empty std::function throws, hence the test before the call.
    std::function<void()> atError;
    void error(const QString &text) override
    {
        // The box is recorded first, so it is already in the list when the step runs.
        ScriptedInteraction::error(text);
        if (atError)
            atError();
    }
};

TEST_P(FlowAddRemoveMove, TheNameStaysLockedUntilTheRemovedFilesAreGone)
{
    addFile(QStringLiteral("a.c"), "1");
    ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), flows::FileResult::Done);
    write(adm(QStringLiteral("a.c")), "2");
    ASSERT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), flows::FileResult::Done);
    const auto history = archive::versionsOf(m_session->db(), 0, QStringLiteral("a.c"));
    ASSERT_TRUE(history && history->size() == 1);
    // An archived version that cannot be deleted: its box shows while the removal is under way.
    const QString archived = archive::archivedPath(adm().project, history->first().Unique);
    ASSERT_TRUE(QFile::remove(archived));
    // A directory with something in it takes the place of the archived file. Deleting it as a file
    // fails, and so does removing it as an empty directory.
    ASSERT_TRUE(QDir().mkpath(QDir(archived).filePath(QStringLiteral("inside"))));

    write(privatePath(QStringLiteral("AB"), QStringLiteral("a.c")), "AB's own");
    // AB gets boxes of its own, so that the Retry count below is not mixed with what ADM's removal
    // shows.
    ScriptedInteraction abUi;
    flows::BatchResult abAdd;
    ErrorHook remover;
    remover.answer(true);
    remover.atError = [&] {
        // Once AB's add has a result, further error boxes do not start it again.
        if (abAdd.done.isEmpty() && abAdd.skipped.isEmpty())
            abAdd = flows::addFiles(ab(), {QStringLiteral("a.c")}, flows::addAllTo(QStringLiteral("Source"), {}), abUi);
    };
    // The undeletable archived version costs an error box but not the removal, which still reports
    // a.c as done.
    EXPECT_EQ(flows::removeFiles(adm(), {QStringLiteral("a.c")}, remover).done, QStringList {QStringLiteral("a.c")});
    // AB met the lock and added nothing while the files were being deleted.
    EXPECT_EQ(abAdd.skipped, QStringList {QStringLiteral("a.c")});
    EXPECT_EQ(abUi.texts(Kind::Retry).size(), 1);
    EXPECT_FALSE(hasFile(QStringLiteral("a.c")));

    ScriptedInteraction again;
    // The same add by AB now succeeds, so it was the lock that stopped the first one, and the
    // removal has let go of it.
    EXPECT_EQ(flows::addFiles(ab(), {QStringLiteral("a.c")}, flows::addAllTo(QStringLiteral("Source"), {}), again).done,
              QStringList {QStringLiteral("a.c")});
    EXPECT_TRUE(QFileInfo::exists(masterPath(QStringLiteral("a.c"))));
}

TEST_P(FlowAddRemoveMove, AnAddWhoseCommitLostItsConnectionGoesByTheStoredRow)
{
    for (const LostCommit &c : lostCommits()) {
        SCOPED_TRACE(c.name);
        // Stored and lost commits use different names, so a row kept by one case cannot pass for
        // the other's.
        const QString name = QString::fromLatin1(c.stored ? "kept.c" : "lost.c");
        write(adm(name), "text\n");
        ScriptedInteraction quiet;
        const flows::Workspace w = adm();
        // Armed last, with the workspace already built, so that the commit to be lost is one made
        // inside addFiles.
        m_session->db().loseNextCommit(c.loss);
        const auto r = flows::addFiles(w, {name}, flows::addAllTo(QStringLiteral("Source"), {}), quiet);
        EXPECT_EQ(r.done.size(), c.stored ? 1 : 0);
        EXPECT_EQ(hasFile(name), c.stored);
        // The master copy must follow the row: kept if the commit went through, taken away if it
        // did not, even though the caller saw a lost connection either way.
        EXPECT_EQ(QFileInfo::exists(masterPath(name)), c.stored);
        // Whichever way it ended, no file with ".orv-" in its name may be left in the master
        // directory.
        EXPECT_FALSE(entries(dir(QStringLiteral("master"))).join(QLatin1Char(' ')).contains(QLatin1String(".orv-")));
    }
}

TEST_P(FlowAddRemoveMove, MovingBetweenCategories)
{
    addFile(QStringLiteral("a.c"), "a");
    addFile(QStringLiteral("b.c"), "b");
    const QStringList both = {QStringLiteral("a.c"), QStringLiteral("b.c")};
    clearEvents();
    // Adding raises AB's refresh flag, so it is lowered here to give the last check of this test a
    // meaning.
    ASSERT_TRUE(table<db::UserRow>().updateWhere({}, {{QStringLiteral("Refresh"), false}}));

    // The target category comes before the source. Moving to the category the files are in is
    // refused without a box, so the one error below belongs to the move from the root.
    EXPECT_FALSE(flows::moveFilesToCategory(adm(), QStringLiteral("Source"), QStringLiteral("Source"), both, ui)); // already there
    EXPECT_FALSE(flows::moveFilesToCategory(adm(), QStringLiteral("Miscellaneous"), QString(), both, ui)); // from the root
    EXPECT_EQ(ui.texts(Kind::Error), QStringList {flows::moveFromRootText()});
    EXPECT_FALSE(flows::moveFilesToCategory(adm(), QStringLiteral("Nope"), QStringLiteral("Source"), both, ui));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).CatCode, 1);
    EXPECT_TRUE(events().isEmpty());

    // gone.c has no row and does not stop the others. The event still says 3, as it counts the
    // names passed in and not the rows changed.
    EXPECT_TRUE(flows::moveFilesToCategory(adm(), QStringLiteral("Miscellaneous"), QStringLiteral("Source"),
                                           both + QStringList {QStringLiteral("gone.c")}, ui));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).CatCode, 0);
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).CatCode, 0);
    EXPECT_EQ(events(), QStringList {QStringLiteral("Moved 3 file(s) from category 'Source' to 'Miscellaneous'.")});
    EXPECT_FALSE(refreshFlag(QStringLiteral("AB"))); // no remote refresh for a move
}

INSTANTIATE_TEST_SUITE_P(Backends, FlowAddRemoveMove, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
