/*
 * Exercises batch find and batch replace over a project's private files, from the scope that names
 * them, through the rows found, to the check-out, rewrite and check-in of the chosen ones. A
 * scripted interaction stands in for the user, so its answers must be queued before the call that
 * asks. The replace tests compare the result object, the database row, the private bytes and the
 * messages shown, because these have to agree on which files changed. Trouble in the middle of a
 * replace is started from the interaction's own callbacks, at the prompt or status text that marks
 * the phase.
 */
#include "../flows/FlowFaults.h"
#include "../flows/FlowFixture.h"

#include "flows/CheckOutIn.h"
#include "flows/GetRevert.h"
#include "tools/FindReplace.h"

#include <optional>

namespace orv::test {
namespace {

using Kind = ScriptedInteraction::Kind;

// Something that happens while the final confirmation of a batch replace is up (another program
// touching the private directory), then Yes; `whileReplacing` lasts until the clean-up begins.
class DuringReplace : public ScriptedInteraction
{
public:
    // Runs at most once: confirm() swaps it for an empty function before calling it, so a later
    // prompt with the same opening does nothing.
    std::function<void()> meanwhile;
    // The scripted answer is taken first and the action runs before it is returned. The change
    // therefore lands after the files were checked out and before the first one is rewritten.
    bool confirm(const QString &text) override
    {
        const bool yes = ScriptedInteraction::confirm(text);
        // The opening words tell the final confirmation from other questions, such as the one
        // about a blank replace string.
        if (text.startsWith(QStringLiteral("All the information")) && meanwhile)
            std::exchange(meanwhile, nullptr)();
        return yes;
    }
    // Ties the size limit to the status texts, so that it covers the rewriting only. Preparation
    // and clean-up also have work to do on disk and must not run into it.
    void status(const QString &text) override
    {
        ScriptedInteraction::status(text);
        if (text == QStringLiteral("Replacing ...") && limitBytes)
            limit.emplace(*limitBytes);
        if (text == QStringLiteral("Cleaning up ..."))
            limit.reset();
    }
    // Left unset, no limit is applied and status() only records the text.
    std::optional<rlim_t> limitBytes;
    // Engaged from "Replacing ..." to "Cleaning up ...". If the clean-up is never announced, the
    // limit goes when this object is destroyed.
    std::optional<FileSizeLimit> limit;
};

// Shared helpers for the find and replace tests. ADM is the user who searches and replaces in most
// of them, AB the second user who holds files or waits for changes.
class FindReplace : public FlowTest
{
protected:
    // Declaring this overload hides the base class's adm(), so the using declaration below brings
    // back the form without arguments, which supplies the workspace.
    QString adm(const QString &name) { return privatePath(QStringLiteral("ADM"), name); }
    using FlowTest::adm;

    // A failed query and a missing user both read as false, so only a true result proves anything.
    bool refreshFlag(const QString &user)
    {
        auto u = table<db::UserRow>().first(db::Where().eq(QStringLiteral("UserInits"), user));
        return u && *u && (*u)->Refresh;
    }
    // Given no condition, so the flag is cleared for all users. A flag seen afterwards then comes
    // from the flow under test and not from the set-up.
    void clearRefresh() { ASSERT_TRUE(table<db::UserRow>().updateWhere({}, {{QStringLiteral("Refresh"), false}})); }

    // Turns each row into one string, such as "b.c|Available|3", so that a single comparison
    // checks contents, order and number of rows.
    static QStringList describe(const QList<tools::FindRow> &rows)
    {
        QStringList out;
        for (const auto &r : rows)
            out << QStringLiteral("%1|%2|%3").arg(r.filename, r.statusText).arg(r.count);
        return out;
    }

    // a.c, b.c and c.txt under control, all current in ADM's private directory.
    void addThree()
    {
        // Three spellings of one word: three matches when case is ignored, one when it counts. The
        // two adjacent matches in c.txt count as two either way.
        addFile(QStringLiteral("b.c"), "foo Foo FOO\n");
        addFile(QStringLiteral("a.c"), "no match here\n");
        addFile(QStringLiteral("c.txt"), "foofoo\n", QStringLiteral("Miscellaneous"));
    }
};

// Ignoring case gives 3 + 2 = 5 instances, respecting it 1 + 2 = 3. The file a.c is among the 3
// searched but gets no row, which is why the summary speaks of 2 files.
TEST_P(FindReplace, ProjectScopeCountsByFileNameWithRecordStatus)
{
    addThree();
    // AB's check-out changes the status text only. ADM still has a private copy of c.txt, so it is
    // searched like the others.
    ASSERT_EQ(flows::checkOutFile(ab(), QStringLiteral("c.txt"), ui), flows::FileResult::Done);
    clearEvents();
    ui.clear();

    const auto scope = tools::projectScope(adm());
    ASSERT_TRUE(scope);
    ASSERT_EQ(scope->size(), 3);
    const struct
    {
        bool caseSensitive;
        QStringList rows;
        qint64 instances;
    } cases[] = {
        {false, {QStringLiteral("b.c|Available|3"), QStringLiteral("c.txt|Checked Out By 'AB'|2")}, 5},
        {true, {QStringLiteral("b.c|Available|1"), QStringLiteral("c.txt|Checked Out By 'AB'|2")}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caseSensitive);
        const tools::FindResult r = tools::findInFiles(adm(), *scope, "foo", c.caseSensitive, ui);
        EXPECT_EQ(describe(r.rows), c.rows);
        EXPECT_EQ(r.instances, c.instances);
        EXPECT_EQ(r.summary(), QStringLiteral("Searched 3 files, found: %1 instances in 2 files matching criteria.").arg(c.instances));
    }
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
    // One event for each pass of the loop; the events of the set-up were cleared above.
    EXPECT_EQ(events().count(QStringLiteral("Batch find completed; searched for 'foo'.")), 2);

    // The same record reads differently by viewer: ADM saw "Checked Out By 'AB'", AB sees "Checked
    // Out By You".
    const auto abScope = tools::projectScope(ab());
    ASSERT_TRUE(abScope);
    EXPECT_EQ(abScope->last().statusText, QStringLiteral("Checked Out By You"));
}

// The scope still names b.c after its private copy is deleted, so the search tries to open it. The
// failure costs one message and the row of that file, and c.txt is still counted.
TEST_P(FindReplace, MissingPrivateCopyShowsOneErrorAndTheSearchGoesOn)
{
    addThree();
    ASSERT_TRUE(QFile::remove(adm(QStringLiteral("b.c"))));
    const tools::FindResult r = tools::findInFiles(adm(), *tools::projectScope(adm()), "foo", false, ui);
    EXPECT_EQ(describe(r.rows), QStringList {QStringLiteral("c.txt|Available|2")});
    EXPECT_EQ(ui.boxes(), QStringList {QStringLiteral("Miscellaneous error occurred\nin FindInFiles().")});
}

// An empty scope is not a failure: the user gets a hint, and the result is still a usable one with
// zero in every place of its summary.
TEST_P(FindReplace, EmptyScopeAsksToBroadenTheSelection)
{
    const tools::FindResult r = tools::findInFiles(adm(), tools::listScope({}), "foo", false, ui);
    EXPECT_TRUE(r.rows.isEmpty());
    EXPECT_EQ(ui.texts(Kind::Inform),
              QStringList {QStringLiteral("No files found to search.\n\nYou can broaden the selection\nusing 'Options'.")});
    EXPECT_EQ(r.summary(), QStringLiteral("Searched 0 files, found: 0 instances in 0 files matching criteria."));
}

// The status must match "Available" exactly. A different case or a trailing blank is enough to
// refuse the row, as is a status naming a user.
TEST(FindResultRows, OnlyAvailableRowsMayBeChecked)
{
    for (const char *s : {"Checked Out By You", "Checked Out By 'AB'", "Changed By 'AB'", "available", "Available "})
        EXPECT_FALSE(tools::mayCheckRow(QString::fromLatin1(s))) << s;
    EXPECT_TRUE(tools::mayCheckRow(QStringLiteral("Available")));
}

TEST_P(FindReplace, ReplaceMakesNewVersionsAndSkipsAFileTakenMeanwhile)
{
    addThree();
    // AB needs a private copy of b.c, or the new version would not show up later as a change for
    // AB to get.
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("b.c"), ui), flows::FileResult::Done);
    // Between the find and the replace AB checks out c.txt.
    ASSERT_EQ(flows::checkOutFile(ab(), QStringLiteral("c.txt"), ui), flows::FileResult::Done);
    clearEvents();
    clearRefresh();
    ui.clear();
    // One answer is enough, because only the final confirmation asks when the replacement is not
    // blank.
    ui.answer(true);

    const tools::ReplaceResult r
        = tools::replaceInFiles(adm(), {QStringLiteral("b.c"), QStringLiteral("c.txt")}, "foo", "barbaz", false, ui);
    ASSERT_EQ(r.replaced.size(), 1);
    EXPECT_EQ(r.replaced[0].filename, QStringLiteral("b.c"));
    EXPECT_EQ(r.replaced[0].count, 3);
    // Version numbers are kept as hundredths, so 101 is version 1.01, the successor of the 1.00
    // made by addFile.
    EXPECT_EQ(r.replaced[0].verNo, 101);
    EXPECT_EQ(r.refused, QStringList {QStringLiteral("c.txt")});
    EXPECT_FALSE(r.allDone());
    EXPECT_EQ(read(adm(QStringLiteral("b.c"))), "barbaz barbaz barbaz\n");
    EXPECT_EQ(read(adm(QStringLiteral("c.txt"))), "foofoo\n");
    // Status 1 is the released state; a file still checked out has 2.
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).Status, 1);
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).VerNo, 101);
    EXPECT_EQ(fileRow(QStringLiteral("c.txt")).LastEdit, QStringLiteral("AB"));
    // Only the superseded version is listed here. The current one, 101, is known from the file
    // row.
    EXPECT_EQ(versionNumbers(QStringLiteral("b.c")), QList<int> {100});
    EXPECT_TRUE(refreshFlag(QStringLiteral("AB")));
    EXPECT_FALSE(writable(adm(QStringLiteral("b.c"))));
    // Exactly the three known files: the rewrite may not leave a temporary file behind.
    EXPECT_EQ(entries(dir(QStringLiteral("private-ADM"))),
              (QStringList {QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("c.txt")}));
    // Completion is claimed for b.c only; c.txt is named with the reason it was left out.
    const QString reason = QStringLiteral("You have selected a file which has been checked out since the last refresh.");
    ASSERT_EQ(r.skipped.size(), 1);
    EXPECT_EQ(r.skipped[0].filename, QStringLiteral("c.txt"));
    EXPECT_EQ(r.skipped[0].reason, reason);
    // The question already gives the reduced number, so the user knows before agreeing that c.txt
    // is left out.
    EXPECT_TRUE(ui.texts(Kind::Confirm).first().contains(QStringLiteral("1 of the 2 file(s) checked in the results list\nhave been checked out")))
        << ui.texts(Kind::Confirm).first().toStdString();
    EXPECT_TRUE(events().contains(QStringLiteral("Batch replace completed for 1 of 2 file(s); replaced with 'barbaz'.")));
    EXPECT_TRUE(events().contains(QStringLiteral("Batch replace skipped file 'c.txt': %1.").arg(reason)));
    // The wording without numbers belongs to a complete run and must not appear for a partial one.
    EXPECT_FALSE(events().contains(QStringLiteral("Batch replace completed; replaced with 'barbaz'.")));
    EXPECT_EQ(ui.texts(Kind::Warn),
              QStringList {QStringLiteral("Batch replace was completed for 1 of 2 file(s).\n\nThese file(s) have NOT been changed:\n\nc.txt: ")
                           + reason});
    EXPECT_TRUE(ui.texts(Kind::Inform).filter(QStringLiteral("successfully")).isEmpty());
    EXPECT_EQ(
        ui.texts(Kind::Status).mid(0, 3),
        (QStringList {QStringLiteral("Preparing for replace ..."), QStringLiteral("Replacing ..."), QStringLiteral("Cleaning up ...")}));

    // AB now sees the new version as a change to get.
    auto abRow = flows::masterRowOf(ab(), QStringLiteral("b.c"));
    // Checks both the query and the row, since a successful lookup can still come back without
    // one.
    ASSERT_TRUE(abRow && *abRow);
    EXPECT_EQ((*abRow)->statusText, QStringLiteral("Changed By 'ADM'"));
}

// A file whose occurrences went between the find and the replace is released, not called replaced.
TEST_P(FindReplace, AFileWithoutOccurrenceIsNamedAsNotChanged)
{
    addThree();
    ui.answer(true);
    // No find is run first. Handing over a.c, which never contained "foo", gives the same
    // situation as a match that disappeared after the search.
    const tools::ReplaceResult r = tools::replaceInFiles(adm(), {QStringLiteral("a.c"), QStringLiteral("b.c")}, "foo", "x", false, ui);
    ASSERT_EQ(r.replaced.size(), 1);
    EXPECT_EQ(r.replaced[0].filename, QStringLiteral("b.c"));
    ASSERT_EQ(r.skipped.size(), 1);
    EXPECT_EQ(r.skippedLines(), QStringList {QStringLiteral("a.c: the find text no longer occurs in it")});
    // Back to status 1 with version 100: the check-out was undone without making a version from
    // unchanged contents.
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).Status, 1);
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 100);
    EXPECT_TRUE(ui.texts(Kind::Warn).first().startsWith(QStringLiteral("Batch replace was completed for 1 of 2 file(s).")));
}

// A blank replacement brings a question of its own before anything is checked out. Saying no there
// leaves `started` false, unlike a no at the final confirmation, which sets `aborted`.
TEST_P(FindReplace, BlankReplacementNeedsConsentAndThenRemovesEveryOccurrence)
{
    addThree();
    ui.answer(false);
    tools::ReplaceResult r = tools::replaceInFiles(adm(), {QStringLiteral("b.c")}, "foo", "", false, ui);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).Status, 1);
    EXPECT_TRUE(ui.texts(Kind::Confirm).first().startsWith(QStringLiteral("You have specified a blank replace string.")));

    // Two answers, in order: consent to the blank string, then the final confirmation.
    ui.answer(true);
    ui.answer(true);
    r = tools::replaceInFiles(adm(), {QStringLiteral("b.c")}, "foo", "", false, ui);
    EXPECT_TRUE(r.allDone());
    EXPECT_EQ(read(adm(QStringLiteral("b.c"))), "  \n"); // 12 bytes less three times "foo"
}

// An empty selection stops with a message before any file is touched.
TEST_P(FindReplace, NoCheckedFileIsAnError)
{
    const tools::ReplaceResult r = tools::replaceInFiles(adm(), {}, "foo", "x", false, ui);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(ui.boxes(), QStringList {QStringLiteral("You must check at least one\nfile for the replace procedure.")});
}

// The final confirmation comes after the check-out, so declining it has to hand the files back as
// well as leave them unchanged.
TEST_P(FindReplace, DecliningTheFinalConfirmationChangesNothingAndReleasesTheFiles)
{
    addThree();
    // Taken before the call for comparison: an aborted replace must keep the version recorded for
    // the private copy, not only its bytes.
    const qint32 stamp = archive::getVersion(adm(QStringLiteral("b.c")));
    clearEvents();
    ui.answer(false);
    const tools::ReplaceResult r = tools::replaceInFiles(adm(), {QStringLiteral("b.c"), QStringLiteral("c.txt")}, "foo", "x", false, ui);
    EXPECT_TRUE(r.aborted);
    EXPECT_TRUE(r.replaced.isEmpty());
    for (const char *name : {"b.c", "c.txt"}) {
        EXPECT_EQ(fileRow(QString::fromLatin1(name)).Status, 1) << name;
        EXPECT_EQ(fileRow(QString::fromLatin1(name)).VerNo, 100) << name;
    }
    EXPECT_EQ(read(adm(QStringLiteral("b.c"))), "foo Foo FOO\n");
    EXPECT_EQ(archive::getVersion(adm(QStringLiteral("b.c"))), stamp);
    EXPECT_EQ(entries(dir(QStringLiteral("private-ADM"))).size(), 3);
    EXPECT_TRUE(events().contains(QStringLiteral("Batch replace aborted by user.")));
    EXPECT_TRUE(ui.has(Kind::Inform, QStringLiteral("Batch replace was aborted by user.\n\nNo files have been changed.")));
}

// The private copy of a file listed "Available" in the project scope may be an older version;
// replacing in it would undo the newer one, so the file is refused and never checked out.
TEST_P(FindReplace, OlderPrivateCopyListedAvailableIsRefused)
{
    addFile(QStringLiteral("b.c"), "foo v1\n");
    // AB has to fetch before ADM checks in, so that AB's copy stays at version 100 while the
    // project moves on to 101.
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("b.c"), ui), flows::FileResult::Done);
    ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("b.c"), ui), flows::FileResult::Done);
    edit(adm(QStringLiteral("b.c")), "foo v2\n");
    ASSERT_EQ(flows::checkInFile(adm(), QStringLiteral("b.c"), ui), flows::FileResult::Done);
    ui.clear();

    const auto scope = tools::projectScope(ab());
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->first().statusText, QStringLiteral("Available"));
    // This answer stays unused. It is queued so that a question asked by mistake would be agreed
    // to and the replace would show in the checks below.
    ui.answer(true);
    const tools::ReplaceResult r = tools::replaceInFiles(ab(), {QStringLiteral("b.c")}, "foo", "bar", false, ui);
    EXPECT_EQ(r.refused, QStringList {QStringLiteral("b.c")});
    EXPECT_TRUE(ui.boxes().first().startsWith(QStringLiteral("Your private copy of 'b.c' is not the current version.")));
    // Nothing was checked out: no question whether to go on, and no success claimed.
    EXPECT_TRUE(ui.texts(Kind::Confirm).isEmpty());
    EXPECT_EQ(ui.texts(Kind::Warn), QStringList {QStringLiteral("Batch replace changed no file.\n\nThese file(s) have NOT been changed:\n\n"
                                                                "b.c: Your private copy of 'b.c' is not the current version.")});
    EXPECT_TRUE(ui.texts(Kind::Inform).isEmpty());
    EXPECT_FALSE(r.allDone());
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).Status, 1);
    // Version 101 comes from ADM's check-in above; a replace by AB would have made 102.
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).VerNo, 101);
    EXPECT_EQ(read(privatePath(QStringLiteral("AB"), QStringLiteral("b.c"))), "foo v1\n");
}

// Once the copy is gone there is nothing to check in, so b.c keeps status 2 and is listed in
// leftCheckedOut. The loss does not stop the batch: "foofoo" in c.txt still becomes "xx".
TEST_P(FindReplace, CopyVanishingBeforeTheRewriteIsSkippedAndReportedCheckedOut)
{
    addThree();
    DuringReplace s;
    s.answer(true);
    s.meanwhile = [&] { QFile::remove(adm(QStringLiteral("b.c"))); };
    const tools::ReplaceResult r = tools::replaceInFiles(adm(), {QStringLiteral("b.c"), QStringLiteral("c.txt")}, "foo", "x", false, s);
    EXPECT_EQ(r.leftCheckedOut, QStringList {QStringLiteral("b.c")});
    ASSERT_EQ(r.replaced.size(), 1);
    EXPECT_EQ(r.replaced[0].filename, QStringLiteral("c.txt"));
    EXPECT_TRUE(s.has(Kind::Error, QStringLiteral("Unable to load file 'b.c'\nfor replace procedure.\n\nThis file will be skipped.")));
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).Status, 2);
    EXPECT_EQ(read(adm(QStringLiteral("c.txt"))), "xx\n");
}

// Three times "longer text" with two blanks and a newline makes 36 bytes, far past the limit of
// four, so the write fails midway. The old 12 bytes must survive, which rules out writing over the
// copy in place.
TEST_P(FindReplace, FailedRewriteKeepsTheOldCopyWholeAndReleasesIt)
{
    addThree();
    DuringReplace s;
    s.answer(true);
    s.limitBytes = 4; // the new contents cannot be written past four bytes
    const tools::ReplaceResult r = tools::replaceInFiles(adm(), {QStringLiteral("b.c")}, "foo", "longer text", false, s);
    EXPECT_EQ(r.failed, QStringList {QStringLiteral("b.c")});
    EXPECT_TRUE(r.replaced.isEmpty());
    EXPECT_FALSE(r.allDone());
    ASSERT_EQ(r.skipped.size(), 1);
    EXPECT_TRUE(r.skipped[0].reason.startsWith(QStringLiteral("it could not be rewritten: "))) << r.skipped[0].reason.toStdString();
    EXPECT_TRUE(s.texts(Kind::Warn).first().startsWith(QStringLiteral("Batch replace changed no file.")));
    EXPECT_EQ(read(adm(QStringLiteral("b.c"))), "foo Foo FOO\n");
    EXPECT_EQ(entries(dir(QStringLiteral("private-ADM"))),
              (QStringList {QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("c.txt")}));
    // The old copy is intact, so the file can be released, unlike one whose copy has vanished.
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).Status, 1);
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).VerNo, 100);
    EXPECT_TRUE(s.texts(Kind::Error).first().startsWith(QStringLiteral("Unable to rewrite file 'b.c':")));
}

TEST_P(FindReplace, ReadOnlyPrivateCopyIsStillRewritten)
{
    addThree();
    DuringReplace s;
    s.answer(true);
    // Set at the confirmation, after the check-out, so the rewrite itself meets the read-only
    // copy.
    s.meanwhile = [&] { (void)archive::makeReadOnly(adm(QStringLiteral("b.c"))); };
    // Case counts here, so only the last of the three words is replaced.
    const tools::ReplaceResult r = tools::replaceInFiles(adm(), {QStringLiteral("b.c")}, "FOO", "x", true, s);
    EXPECT_TRUE(r.allDone()) << s.boxes().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(read(adm(QStringLiteral("b.c"))), "foo Foo x\n");
    EXPECT_EQ(fileRow(QStringLiteral("b.c")).VerNo, 101);
}

// Runs each TEST_P above once for every value of backends(). The row test further up is a plain
// TEST, as it needs no project.
INSTANTIATE_TEST_SUITE_P(Backends, FindReplace, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
