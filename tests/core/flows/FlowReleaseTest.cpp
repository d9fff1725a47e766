/*
 * Tests how an administrator takes back a check-out held by another user. Each test starts with AB
 * holding a.c and an edited private copy of it. A successful release must free the row, notify AB
 * and leave AB's edits alone, after which AB's check-in is refused; a refused release must change
 * neither the row nor AB's message queue.
 */
#include "FlowFixture.h"

#include "flows/CheckOutIn.h"
#include "flows/GetRevert.h"
#include "flows/ReleaseCheckOut.h"
#include "messaging/MessageQueue.h"

namespace orv::test {
namespace {

using flows::FileResult;

// ADM adds a.c; AB fetches it, checks it out and edits the private copy.
class FlowRelease : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the fixture is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        addFile(QStringLiteral("a.c"), "int a;\n");
        ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
        // Read before the check-out, as the reference for the version number that a release must
        // not change.
        m_added = fileRow(QStringLiteral("a.c"));
        ASSERT_EQ(flows::checkOutFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
        edit(abCopy(), "int a; // edited by AB\n");
        clearEvents();
    }
    QString abCopy() { return privatePath(QStringLiteral("AB"), QStringLiteral("a.c")); }

    db::FileRow m_added;
};

TEST_P(FlowRelease, ReleasedFileIsAvailableAndTheHoldersCheckInIsRefused)
{
    // Read while AB still holds the file, because the release resets VersionB to 0 and its stamp
    // could not be compared afterwards.
    const db::FileRow held = fileRow(QStringLiteral("a.c"));
    ui.answer(true);
    EXPECT_EQ(flows::releaseCheckOut(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    EXPECT_EQ(ui.texts(Kind::Confirm),
              QStringList {flows::releaseQuestionText(QStringLiteral("a.c"), QStringLiteral("AB"), QStringLiteral("Alice Brown"))});

    const db::FileRow freed = fileRow(QStringLiteral("a.c"));
    EXPECT_EQ(freed.Status, 1);
    EXPECT_EQ(freed.VerNo, m_added.VerNo);
    EXPECT_EQ(freed.VersionA, held.VersionB); // the stamp of the version AB checked out
    EXPECT_EQ(freed.VersionB, 0);
    EXPECT_EQ(read(abCopy()), QByteArray("int a; // edited by AB\n"));
    EXPECT_TRUE(events().contains(QStringLiteral("Released file 'a.c' checked out by 'AB'.")));

    auto queue = messaging::ownQueue(*m_ab);
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->size(), 1);
    EXPECT_EQ(queue->first().MsgType, messaging::MsgReleased);
    EXPECT_EQ(queue->first().FromUserInits, QStringLiteral("ADM"));
    EXPECT_EQ(queue->first().Notes, flows::releasedNoticeText(QStringLiteral("a.c"), QStringLiteral("Demo"), QStringLiteral("ADM")));

    // A separate interaction, so that the single error counted below can only come from AB's
    // check-in.
    ScriptedInteraction abUi;
    EXPECT_EQ(flows::checkInFile(ab(), QStringLiteral("a.c"), abUi), FileResult::Skipped);
    ASSERT_EQ(abUi.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(abUi.texts(Kind::Error).first().startsWith(QStringLiteral("'a.c' is no longer checked out by you")));
    EXPECT_EQ(read(abCopy()), QByteArray("int a; // edited by AB\n"));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, m_added.VerNo);
    // The refused check-in archived nothing either.
    EXPECT_TRUE(versionNumbers(QStringLiteral("a.c")).isEmpty());

    // Free again: anyone may check it out.
    EXPECT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
}

TEST_P(FlowRelease, RefusalsLeaveTheCheckOutAsItWas)
{
    struct Case
    {
        const char *name;
        bool asAb; // AB asks instead of the administrator
        bool answer; // to the confirmation
        const char *file;
        const char *errorStart; // empty: no error, only the declined question
    };
    // The first case answers yes, so its refusal comes from the missing rights and not from the
    // answer. No case may alter the check-out, which lets all of them share one and compare with
    // the same row.
    const Case cases[] = {
        {"not the administrator", true, true, "a.c", "Only the administrator"},
        {"declined", false, false, "a.c", ""},
        {"no row", false, true, "b.c", "Unable to find"},
    };
    const db::FileRow before = fileRow(QStringLiteral("a.c"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction caseUi;
        caseUi.answer(c.answer);
        EXPECT_EQ(flows::releaseCheckOut(c.asAb ? ab() : adm(), QString::fromLatin1(c.file), caseUi), FileResult::Skipped);
        const QStringList errors = caseUi.texts(Kind::Error);
        // Tests the first character: an empty text means that no error is expected.
        if (*c.errorStart) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().startsWith(QString::fromLatin1(c.errorStart))) << errors.first().toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty());
        }
        const db::FileRow after = fileRow(QStringLiteral("a.c"));
        EXPECT_EQ(after.Status, before.Status);
        EXPECT_EQ(after.LastEdit, QStringLiteral("AB"));
        EXPECT_EQ(after.VersionA, before.VersionA);
        auto queue = messaging::ownQueue(*m_ab);
        ASSERT_TRUE(queue);
        // AB gets no notice when nothing was released.
        EXPECT_TRUE(queue->isEmpty());
    }

    // A file that is available is not released.
    ui.answer(true);
    // The first release succeeds and makes the file available, which sets up the second one to be
    // refused.
    ASSERT_EQ(flows::releaseCheckOut(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    ScriptedInteraction again;
    again.answer(true);
    EXPECT_EQ(flows::releaseCheckOut(adm(), QStringLiteral("a.c"), again), FileResult::Skipped);
    EXPECT_EQ(again.texts(Kind::Error), QStringList {flows::notCheckedOutText(QStringLiteral("a.c"))});
    // The state is checked before the question is put, so the prepared yes is not used.
    EXPECT_TRUE(again.texts(Kind::Confirm).isEmpty());
}

// Runs the tests of this class once for each backend that backends() returns.
INSTANTIATE_TEST_SUITE_P(Backends, FlowRelease, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
