#include "TestDb.h"

#include "ScriptedInteraction.h"
#include "db/TableAccess.h"

#include <QThread>

using namespace orv;
using namespace orv::db;

namespace {

class RowLockTest : public test::DbTest
{
protected:
    UserRow adm()
    {
        auto u = Table<UserRow>(m_session->db()).first(Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")));
        return **u;
    }
};

// Gives up after a number of lock boxes, optionally running a step at each one.
class CountingRetry : public ScriptedInteraction
{
public:
    int boxes = 0;
    int allowed = 0;
    std::function<void()> atBox;
    bool retry(const QString &text) override
    {
        ScriptedInteraction::retry(text);
        ++boxes;
        if (atBox)
            atBox();
        return boxes <= allowed;
    }
};

} // namespace

TEST_P(RowLockTest, SecondCopyIsRefusedAtOnceNamingTheHolder)
{
    auto other = openSession();
    ScriptedInteraction ui;
    auto mine = m_session->lockAndEdit(adm(), ui);
    ASSERT_TRUE(mine) << mine.error().text.toStdString();

    CountingRetry theirs;
    theirs.allowed = 2;
    auto refused = other->lockAndEdit(adm(), theirs);
    ASSERT_FALSE(refused);
    EXPECT_EQ(theirs.boxes, 3); // the box comes back after every Retry while the row is held
    EXPECT_EQ(theirs.texts(ScriptedInteraction::Kind::Retry).first(), lockRetryText());
    EXPECT_TRUE(refused.error().text.contains(QStringLiteral("held by user 'ADM'")));

    mine->cancel();
    EXPECT_TRUE(other->lockAndEdit(adm(), theirs));
}

TEST_P(RowLockTest, RetryEndsWhenTheHolderPosts)
{
    auto other = openSession();
    ScriptedInteraction ui;
    auto mine = m_session->lockAndEdit(adm(), ui);
    ASSERT_TRUE(mine);
    mine->row.Fullname = QStringLiteral("Boss");

    CountingRetry theirs;
    theirs.allowed = 5;
    theirs.atBox = [&] {
        if (theirs.boxes == 2) {
            ASSERT_TRUE(mine->post());
        }
    };
    auto edit = other->lockAndEdit(adm(), theirs);
    ASSERT_TRUE(edit);
    EXPECT_EQ(theirs.boxes, 2);
    // The edit starts from the row as the holder posted it.
    EXPECT_EQ(edit->row.Fullname, QStringLiteral("Boss"));
}

TEST_P(RowLockTest, PostWritesOnlyTheEditedFields)
{
    ScriptedInteraction ui;
    auto edit = m_session->lockAndEdit(adm(), ui);
    ASSERT_TRUE(edit);
    edit->row.MsgsEnabled = false;
    // Another copy flags a refresh while the row is being edited.
    ASSERT_TRUE(Table<UserRow>(m_session->db()).updateWhere(Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")),
                                                            {{QStringLiteral("Refresh"), true}}));
    ASSERT_TRUE(edit->post());
    EXPECT_FALSE(adm().MsgsEnabled);
    EXPECT_TRUE(adm().Refresh);
    EXPECT_FALSE(edit->held());
}

TEST_P(RowLockTest, LockOfACopyThatStoppedBeatingIsTakenOver)
{
    auto crashed = openSession();
    ScriptedInteraction ui;
    auto held = crashed->lockAndEdit(adm(), ui);
    ASSERT_TRUE(held);
    // The copy dies without releasing: its last beat lies far in the past.
    ASSERT_TRUE(m_session->db().exec(QStringLiteral("UPDATE \"ORVANE_SESSIONS\" SET \"Beat\" = \"Beat\" - 3600 WHERE \"SessionId\" = ?"),
                                     {(*crashed->registry())->id()}));
    auto taken = m_session->lockAndEdit(adm(), ui);
    EXPECT_TRUE(taken) << (taken ? "" : taken.error().text.toStdString());
    EXPECT_TRUE(ui.texts(ScriptedInteraction::Kind::Retry).isEmpty());
}

TEST_P(RowLockTest, ALiveCopyKeepsItsLockThroughItsHeartbeat)
{
    qputenv("ORVANE_LOCK_TIMEOUT", "1");
    auto other = openSession();
    ScriptedInteraction ui;
    auto held = other->lockAndEdit(adm(), ui);
    ASSERT_TRUE(held);
    QThread::msleep(2500); // longer than the timeout: only the heartbeat keeps the session fresh
    auto refused = m_session->lockAndEdit(adm(), ui);
    qunsetenv("ORVANE_LOCK_TIMEOUT");
    EXPECT_FALSE(refused);
}

INSTANTIATE_TEST_SUITE_P(Backends, RowLockTest, ::testing::ValuesIn(test::backends()), test::backendName);

TEST_P(RowLockTest, ACopyThatOnlyReadsRegistersNoSession)
{
    auto sessions = [&] {
        auto q = m_session->db().exec(QStringLiteral("SELECT count(*) FROM \"ORVANE_SESSIONS\""));
        return q && q->next() ? q->value(0).toInt() : -1;
    };
    auto reader = openSession();
    ASSERT_TRUE(reader->activeRow());
    const int before = sessions();
    ScriptedInteraction ui;
    auto edit = reader->lockAndEdit(adm(), ui);
    ASSERT_TRUE(edit) << edit.error().text.toStdString();
    EXPECT_EQ(sessions(), before + 1);
    edit->cancel();
}
