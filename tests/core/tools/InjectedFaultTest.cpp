/*
 * Drives the version-control flows through failures placed at each successive operation and checks
 * the shared data after every run. One driver goes through a table of flows, and two suites call
 * it, the second with the project's files stored in the database. For each N it rebuilds the
 * starting state, prepares, arms the failure, runs the flow, disarms and verifies twice, first
 * mending and then only looking. The order matters, because an armed failure would also hit
 * preparation or verification.
 */
#include "../flows/FlowFixture.h"

#include "FaultSeam.h"
#include "flows/RevertToVersion.h"
#include "archive/VersionHistory.h"
#include "flows/CheckOutIn.h"
#include "flows/RemoveMove.h"
#include "tools/Verify.h"

#include <functional>

namespace orv::test {
namespace {

// Each flow is run once for every N with its Nth file or database operation failing, until a run
// meets no failure. After every failed run the shared data must hold up: verify finds nothing it
// cannot mend (no torn master copy, no row without its file, no check-out by nobody), and the
// user's private copy is whole.
class InjectedFault : public FlowTest
{
protected:
    // Disarms before the base class cleans up, so that a test that ended early cannot make the
    // clean-up fail or hand its failure on to the next test.
    void TearDown() override
    {
        faults::failNth(0);
        FlowTest::TearDown();
    }

    // The state every run starts from: a.c with versions 1.00 and 1.01 ("one", "two").
    void fresh()
    {
        // Rows, stored contents and directories are all emptied, since a leftover in one without
        // its partner in another would itself look like damage to the verification.
        ASSERT_TRUE(table<db::FileRow>().remove({}));
        ASSERT_TRUE(table<db::VersionRow>().remove({}));
        for (const char *t : {"ORVANE_STOREOBJ", "ORVANE_STOREDATA"})
            ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(t))));
        // Some flows switch these settings on in their preparation, and the next flow would
        // inherit them.
        ASSERT_TRUE(table<db::ProjectRow>().updateWhere({}, {{QStringLiteral("Comments"), false}, {QStringLiteral("Purge"), 0}}));
        for (const QString &d : {QStringLiteral("master"), QStringLiteral("private-ADM"), QStringLiteral("lost+found")})
            if (QDir(dir(d)).removeRecursively())
                dir(d); // made again, empty
        addFile(QStringLiteral("a.c"), "one\n");
        // Adding the file made version 1.00, and this check-in makes 1.01.
        checkInAs("two\n");
    }
    // Uses an interaction of its own, so set-up messages do not mix with those of the flow under
    // test. A failed ASSERT leaves only this function, so callers have to look at
    // HasFatalFailure().
    void checkInAs(const QByteArray &bytes)
    {
        ScriptedInteraction quiet;
        ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), quiet), flows::FileResult::Done);
        edit(adm(QStringLiteral("a.c")), bytes);
        ASSERT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), quiet), flows::FileResult::Done)
            << quiet.boxes().join(QLatin1Char('|')).toStdString();
    }
    QString adm(const QString &name) { return privatePath(QStringLiteral("ADM"), name); }
    using FlowTest::adm;
    void everyFlowLeavesTheDataWhole();
};

// The same with the project's stored files in the database.
class InjectedFaultInDatabase : public InjectedFault
{
protected:
    void SetUp() override
    {
        InjectedFault::SetUp();
        // The base class may skip or fail during set-up, and there is then no usable project to
        // switch over.
        if (!IsSkipped() && !HasFatalFailure())
            useDatabaseStore();
    }
};

TEST_P(InjectedFault, EveryFlowLeavesTheDataWholeWhereverItFails)
{
    everyFlowLeavesTheDataWhole();
}

TEST_P(InjectedFaultInDatabase, EveryFlowLeavesTheDataWholeWhereverItFails)
{
    everyFlowLeavesTheDataWhole();
}

void InjectedFault::everyFlowLeavesTheDataWhole()
{
    struct Flow
    {
        const char *name;
        std::function<void()> prepare;
        // Returns true only when the flow did everything asked; a batch with one file left over
        // counts as false.
        std::function<bool(const flows::Workspace &, ScriptedInteraction &)> run; // ADM's workspace
        std::function<bool(const QByteArray &)> privateWhole; // of ADM's a.c after the run
    };
    auto is = [](QByteArray expected) { return [expected](const QByteArray &b) { return b == expected; }; };
    // Returns the step for later instead of doing it now, since it has to run after each fresh().
    // The bytes are captured by value because the returned function outlives this call.
    auto checkOutAndEdit = [this](const QByteArray &bytes) {
        return [this, bytes] {
            ScriptedInteraction quiet;
            ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), quiet), flows::FileResult::Done);
            edit(adm(QStringLiteral("a.c")), bytes);
        };
    };
    auto checkIn = [](const flows::Workspace &ws, ScriptedInteraction &ui) {
        return flows::checkInFile(ws, QStringLiteral("a.c"), ui) == flows::FileResult::Done;
    };
    const Flow flowsUnderTest[] = {
        {"check-in", checkOutAndEdit("three\n"), checkIn, is("three\n")},
        {"check-in that purges",
         [&] {
             // Makes the check-in purge old versions too, which adds further operations that can
             // fail.
             ASSERT_TRUE(table<db::ProjectRow>().updateWhere(
                 {}, {{QStringLiteral("Purge"), 1}, {QStringLiteral("PurgeAfter"), 1}, {QStringLiteral("PurgePeriod"), 0}}));
             checkOutAndEdit("three\n")();
         },
         checkIn, is("three\n")},
        {"check-in with the comment header",
         [&] {
             ASSERT_TRUE(table<db::ProjectRow>().updateWhere({},
                                                             {{QStringLiteral("Comments"), true},
                                                              {QStringLiteral("StartCom"), QStringLiteral("// ")},
                                                              {QStringLiteral("EndCom"), QString()}}));
             checkOutAndEdit("three\n")();
         },
         checkIn,
         [](const QByteArray &b) {
             // The failure may come before or after the header is put in, so both forms are whole;
             // a partial header is not. The number is v1.02 because the starting state ends at
             // 1.01.
             return b == "three\n" || (b.startsWith("// a.c v1.02. Modified by ADM. ") && b.endsWith("\nthree\n"));
         }},
        {"check-out of two files in one batch", [this] { addFile(QStringLiteral("b.c"), "bee\n"); },
         [](const flows::Workspace &ws, ScriptedInteraction &ui) {
             return flows::checkOutFiles(ws, {QStringLiteral("a.c"), QStringLiteral("b.c")}, ui).allDone();
         },
         is("two\n")},
        {"check-in of two files in one batch",
         [&] {
             addFile(QStringLiteral("b.c"), "bee\n");
             ScriptedInteraction quiet;
             ASSERT_TRUE(flows::checkOutFiles(adm(), {QStringLiteral("a.c"), QStringLiteral("b.c")}, quiet).allDone());
             edit(adm(QStringLiteral("a.c")), "three\n");
             edit(adm(QStringLiteral("b.c")), "bee bee\n");
         },
         [](const flows::Workspace &ws, ScriptedInteraction &ui) {
             return flows::checkInFiles(ws, {QStringLiteral("a.c"), QStringLiteral("b.c")}, ui).allDone();
         },
         is("three\n")},
        {"add", [this] { write(adm(QStringLiteral("b.c")), "bee\n"); },
         [this](const flows::Workspace &ws, ScriptedInteraction &ui) {
             // Reads b.c here as well, because privateWhole is only given a.c.
             return flows::addFiles(ws, {QStringLiteral("b.c")}, flows::addAllTo(QStringLiteral("Source"), QString()), ui).allDone()
                 && read(adm(QStringLiteral("b.c"))) == "bee\n";
         },
         is("two\n")},
        {"remove", [] {},
         [](const flows::Workspace &ws, ScriptedInteraction &ui) {
             // Agrees to whatever is asked, since no answers are queued for this flow.
             ui.setDefaultConfirm(true);
             return flows::removeFiles(ws, {QStringLiteral("a.c")}, ui).allDone();
         },
         is("two\n")},
        {"move", [] {},
         [](const flows::Workspace &ws, ScriptedInteraction &ui) {
             return flows::moveFilesToCategory(ws, QStringLiteral("Miscellaneous"), QStringLiteral("Source"), {QStringLiteral("a.c")}, ui);
         },
         is("two\n")},
        {"revert to a version", [] {},
         [](const flows::Workspace &ws, ScriptedInteraction &ui) {
             ui.setDefaultConfirm(true);
             // Depending on where the failure falls the copy holds the old or the new contents,
             // and nothing in between is accepted.
             return flows::revertToVersion(ws, QStringLiteral("a.c"), 100, ui);
         },
         [](const QByteArray &b) { return b == "one\n" || b == "two\n"; }},
    };
    for (const Flow &f : flowsUnderTest) {
        SCOPED_TRACE(f.name);
        bool succeeded = false;
        // A flow with 30 operations fails in runs 1 to 30 and gets through in run 31, which ends
        // the loop. The bound of 400 stops a flow that never gets through, and the check after the
        // loop then reports it.
        for (int n = 1; !succeeded && n < 400; ++n) {
            SCOPED_TRACE(n);
            fresh();
            f.prepare();
            if (HasFatalFailure())
                return;
            ScriptedInteraction ui;
            // Built before the failure is armed, so that N counts operations of the flow alone.
            const flows::Workspace ws = adm();
            faults::failNth(n);
            const bool ok = f.run(ws, ui);
            const bool fired = faults::fired();
            // Disarmed at once, since the reads and both verifications below must not fail
            // themselves.
            faults::failNth(0);
            succeeded = !fired;
            // Success is demanded only of a run without a failure. After a failure either answer
            // is accepted, as long as the data holds up.
            if (!fired) {
                EXPECT_TRUE(ok) << ui.boxes().join(QLatin1Char('|')).toStdString();
            }

            EXPECT_TRUE(f.privateWhole(read(adm(QStringLiteral("a.c"))))) << read(adm(QStringLiteral("a.c"))).constData();
            // Leftovers of the failed run count at once: no other copy is writing.
            auto found = tools::verifyData(*m_session, {std::nullopt, true, QDateTime::currentDateTime().addSecs(3600)});
            ASSERT_TRUE(found) << found.error().text.toStdString();
            // The first pass may find faults, provided it mends them all.
            EXPECT_TRUE(found->allMended()) << found->faults.join(QLatin1Char('|')).toStdString();
            // Looks again without mending. Anything found now means that the first pass reported a
            // repair that did not hold.
            auto again = tools::verifyData(*m_session, {std::nullopt, false, QDateTime::currentDateTime().addSecs(3600)});
            ASSERT_TRUE(again);
            EXPECT_TRUE(again->clean()) << again->faults.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_TRUE(succeeded);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, InjectedFault, ::testing::ValuesIn(backends()), backendName);
// Each parameterised suite needs its own instantiation, even where one derives from the other;
// without this line the database variant would not run.
INSTANTIATE_TEST_SUITE_P(Backends, InjectedFaultInDatabase, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
