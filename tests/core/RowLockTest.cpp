/*
 * Exercises the locks that sessions take on rows of a shared database. lockAndEdit either records
 * a lock in ORVANE_ROWLOCKS and hands out an edit, or shows a retry box and tries again for as
 * long as the answer is yes. The edit ends with post or cancel, which give the lock up. A
 * heartbeat keeps raising the session's Beat, and a session whose count stands still for the stale
 * period can have its lock taken over. Some tests change the ORVANE_ tables directly to play a
 * copy that died or was taken for dead.
 */
#include "TestDb.h"

#include "ScriptedInteraction.h"
#include "db/TableAccess.h"

#include <QElapsedTimer>
#include <QThread>

using namespace orv;
using namespace orv::db;

namespace {

class RowLockTest : public test::DbTest
{
protected:
    // Reads the row anew on each call, so a check after a post compares with the database and not
    // with the edit's own copy. ADM must exist, as both the result and the row in it are used
    // unchecked.
    UserRow adm()
    {
        auto u = Table<UserRow>(m_session->db()).first(Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")));
        return **u;
    }
    // A count from one statement, which is over when this returns.
    int count(const QString &sql, const QVariantList &binds = {})
    {
        auto q = m_session->db().exec(sql, binds);
        // A failed query gives -1, so it cannot pass for a count of 0.
        return q && q->next() ? q->value(0).toInt() : -1;
    }
};

// Gives up after a number of lock boxes, optionally running a step at each one.
class CountingRetry : public ScriptedInteraction
{
public:
    // Counts each box shown, including the one that is answered with no.
    int boxes = 0;
    int allowed = 0;
    // Runs after boxes is raised and before the answer is given, so a lock released here is free
    // at the next attempt.
    std::function<void()> atBox;
    bool retry(const QString &text) override
    {
        // Called to record the text, which texts() returns later; its answer is not used.
        ScriptedInteraction::retry(text);
        ++boxes;
        if (atBox)
            atBox();
        // With allowed at 2, boxes 1 and 2 answer yes and box 3 answers no: n retries make n + 1
        // boxes. The default of 0 gives up at the first box.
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
    // theirs has already used up its retries, so one more box would end in a refusal. The lock
    // must be granted at the first attempt after the cancel.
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
    // Box 1 leaves the lock alone, box 2 lets the holder post, and the attempt after it succeeds,
    // so a third box never comes.
    theirs.atBox = [&] {
        if (theirs.boxes == 2) {
            ASSERT_TRUE(mine->post());
        }
    };
    // The row passed in is read before the holder posts and still has the old name. lockAndEdit
    // has to read it again once it has the lock.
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
    ASSERT_TRUE(Table<UserRow>(m_session->db())
                    .updateWhere(Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")), {{QStringLiteral("Refresh"), true}}));
    // The edit's copy was read before Refresh was set. Writing the whole row would put the old
    // value back and lose the other copy's change.
    ASSERT_TRUE(edit->post());
    EXPECT_FALSE(adm().MsgsEnabled);
    EXPECT_TRUE(adm().Refresh);
    EXPECT_FALSE(edit->held());
}

// The rows a copy leaves behind when it dies holding a lock: a session that no longer beats.
TEST_P(RowLockTest, LockOfACopyThatStoppedBeatingIsTakenOverOnceItsCountStoodStillForTheStalePeriod)
{
    Database &db = m_session->db();
    ASSERT_TRUE(SessionRegistry::setStaleSeconds(db, 1));
    // No heartbeat runs for 'dead', so its count stays at 7. Started and Taken are 0, so judging
    // by those times would free the row at once; the boxes expected below require the waiting
    // session to watch the count itself.
    ASSERT_TRUE(
        db.exec(QStringLiteral("INSERT INTO \"ORVANE_SESSIONS\" (\"SessionId\", \"UserInits\", \"Host\", \"Pid\", \"Started\", \"Beat\")"
                               " VALUES ('dead', 'ADM', 'gone', 1, 0, 7)")));
    ASSERT_TRUE(db.exec(QStringLiteral(
        "INSERT INTO \"ORVANE_ROWLOCKS\" (\"TableName\", \"RowKey\", \"SessionId\", \"Taken\") VALUES ('USERS', 'ADM', 'dead', 0)")));

    CountingRetry ui;
    ui.allowed = 10;
    // Each box costs 300 ms, so the second is over after about four boxes. The range of 3 to 6
    // leaves room for slow machines and for when the count is first seen.
    ui.atBox = [] { QThread::msleep(300); };
    auto taken = m_session->lockAndEdit(adm(), ui);
    ASSERT_TRUE(taken) << taken.error().text.toStdString();
    // Refused while the count had not yet been seen standing for a second, taken after.
    EXPECT_GE(ui.boxes, 3);
    EXPECT_LE(ui.boxes, 6);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"ORVANE_SESSIONS\" WHERE \"SessionId\" = 'dead'")), 0);
}

TEST_P(RowLockTest, ALiveCopyKeepsItsLockThroughItsHeartbeat)
{
    ASSERT_TRUE(SessionRegistry::setStaleSeconds(m_session->db(), 1));
    qputenv("ORVANE_LOCK_TIMEOUT", "1"); // a per-user setting no longer decides
    auto other = openSession();
    ScriptedInteraction ui;
    auto held = other->lockAndEdit(adm(), ui);
    ASSERT_TRUE(held);
    CountingRetry mine;
    // Eight retries make nine boxes of 350 ms, about 3.15 seconds against a stale period of one.
    mine.allowed = 8;
    mine.atBox = [] { QThread::msleep(350); }; // three seconds in all: only the heartbeat keeps the session alive
    auto refused = m_session->lockAndEdit(adm(), mine);
    qunsetenv("ORVANE_LOCK_TIMEOUT");
    EXPECT_FALSE(refused);
    EXPECT_EQ(mine.boxes, 9);
    held->row.Fullname = QStringLiteral("Still mine");
    // A refusal alone would not show that the lock survived; a post that succeeds does, since it
    // fails once the lock is gone.
    EXPECT_TRUE(held->post());
    EXPECT_EQ(adm().Fullname, QStringLiteral("Still mine"));
}

TEST_P(RowLockTest, APostWhoseLockWasTakenOverFailsAndWritesNothing)
{
    ScriptedInteraction ui;
    auto edit = m_session->lockAndEdit(adm(), ui);
    ASSERT_TRUE(edit);
    const QString before = adm().Fullname;
    // Another copy took this one for dead and dropped its locks.
    ASSERT_TRUE(m_session->db().exec(QStringLiteral("DELETE FROM \"ORVANE_ROWLOCKS\"")));
    edit->row.Fullname = QStringLiteral("Lost");
    // The post has to find its lock still there before it writes. After the failure the edit no
    // longer counts as holding the row.
    auto posted = edit->post();
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().text, lockLostText());
    EXPECT_EQ(adm().Fullname, before);
    EXPECT_FALSE(edit->held());
}

TEST_P(RowLockTest, AHeartbeatWhoseSessionWasDroppedRegistersAgain)
{
    Database &db = m_session->db();
    ASSERT_TRUE(SessionRegistry::setStaleSeconds(db, 1)); // a beat every 333 ms
    auto other = openSession();
    // A session gets its row in ORVANE_SESSIONS only when it needs one, so the registry is asked
    // for here to have a row to delete.
    auto registry = other->registry();
    ASSERT_TRUE(registry);
    const QString id = (*registry)->id();
    const QString sessionRows = QStringLiteral("SELECT count(*) FROM \"ORVANE_SESSIONS\" WHERE \"SessionId\" = ?");
    ASSERT_EQ(count(sessionRows, {id}), 1);
    ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM \"ORVANE_SESSIONS\" WHERE \"SessionId\" = ?"), {id}));
    QElapsedTimer t;
    t.start();
    // Polls instead of sleeping for a fixed time: it ends as soon as the heartbeat has put the row
    // back, and five seconds is only the limit.
    while (count(sessionRows, {id}) == 0 && t.elapsed() < 5000)
        QThread::msleep(50);
    EXPECT_EQ(count(sessionRows, {id}), 1);
    auto users = SessionRegistry::liveSessionUsers(db);
    ASSERT_TRUE(users);
    EXPECT_EQ(*users, QStringList {QStringLiteral("ADM")});
}

TEST_P(RowLockTest, AHeartbeatComesBackAfterItsBeatsFailed)
{
    Database &db = m_session->db();
    ASSERT_TRUE(SessionRegistry::setStaleSeconds(db, 1)); // a beat every 333 ms
    auto other = openSession(QStringLiteral("ADM"));
    auto registry = other->registry();
    ASSERT_TRUE(registry);
    const QString id = (*registry)->id();
    const QString beatOf = QStringLiteral("SELECT \"Beat\" FROM \"ORVANE_SESSIONS\" WHERE \"SessionId\" = ?");
    // Waits for the count to rise by at least two, so from 7 it waits for 9. A single beat that
    // was already under way does not pass as a heartbeat that keeps running.
    auto beatsResume = [&] {
        const int from = count(beatOf, {id});
        QElapsedTimer t;
        t.start();
        while (count(beatOf, {id}) <= from + 1 && t.elapsed() < 8000)
            QThread::msleep(100);
        return count(beatOf, {id}) > from + 1;
    };
    ASSERT_TRUE(beatsResume());

    // Beats fail while the table is away.
    ASSERT_TRUE(db.exec(QStringLiteral("ALTER TABLE \"ORVANE_SESSIONS\" RENAME TO \"ORVANE_SESSIONS_AWAY\"")));
    // At 333 ms a beat, about three beats fall due while the table is away, so the heartbeat must
    // outlast repeated failures.
    QThread::msleep(1000);
    ASSERT_TRUE(db.exec(QStringLiteral("ALTER TABLE \"ORVANE_SESSIONS_AWAY\" RENAME TO \"ORVANE_SESSIONS\"")));
    EXPECT_TRUE(beatsResume());

    // Only a server has connections to drop. The query spares its own, so db can still poll the
    // count afterwards.
    if (GetParam() == test::Backend::Postgres) {
        // The server drops every other connection: the heartbeat's too.
        ASSERT_TRUE(db.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                           " WHERE datname = current_database() AND pid <> pg_backend_pid()")));
        EXPECT_TRUE(beatsResume());
    }
}

// The lock goes once the outcome of the caller's transaction is known, whichever it is.
TEST_P(RowLockTest, ALockReleasedInsideATransactionStaysReleasedWhenItRollsBack)
{
    struct Case
    {
        const char *name;
        bool postFails; // a rename to a name the project already has
    };
    for (const Case &c : {Case {"post, then the caller rolls back", false}, Case {"post fails on a duplicate key", true}}) {
        SCOPED_TRACE(c.name);
        Database &db = m_session->db();
        Table<CatRow> cats(db);
        // An empty condition removes every category, so the two inserted next are the only ones
        // and the duplicate name is certain.
        ASSERT_TRUE(cats.remove({}));
        ASSERT_TRUE(cats.insert(CatRow {0, QStringLiteral("One"), 0}));
        ASSERT_TRUE(cats.insert(CatRow {0, QStringLiteral("Two"), 1}));
        auto one = cats.first(Where().eq(QStringLiteral("Description"), QStringLiteral("One")));
        ASSERT_TRUE(one && *one);
        ScriptedInteraction ui;
        auto edit = m_session->lockAndEdit(**one, ui);
        ASSERT_TRUE(edit);
        {
            // Nothing commits this transaction, so its destructor rolls it back. If the removal of
            // the lock were simply part of it, the rollback would bring the lock row back and shut
            // other copies out.
            Transaction tx(db);
            ASSERT_TRUE(tx.started());
            edit->row.Description = c.postFails ? QStringLiteral("Two") : QStringLiteral("Three");
            EXPECT_EQ(edit->post().has_value(), !c.postFails);
        } // rolled back
        EXPECT_EQ(cats.count(Where().eq(QStringLiteral("Description"), QStringLiteral("One"))).value_or(-1), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM \"ORVANE_ROWLOCKS\"")), 0);
        auto other = openSession();
        // No retries are allowed and no box may appear, so the lock has to be free at the first
        // attempt.
        CountingRetry theirs;
        EXPECT_TRUE(other->lockAndEdit(**one, theirs));
        EXPECT_EQ(theirs.boxes, 0);
    }
}

TEST_P(RowLockTest, TheStalePeriodIsTheDatabasesOwnSetWhenItIsCreated)
{
    qputenv("ORVANE_LOCK_TIMEOUT", "7");
    // The database is created while the variable is 7, and that value is stored in it. Opening it
    // later with the variable at 3 must not overwrite it.
    test::DataLocation fresh(GetParam());
    ASSERT_TRUE(fresh.ok());
    fresh.setUp();
    qputenv("ORVANE_LOCK_TIMEOUT", "3"); // another user's setting changes nothing
    auto s = Session::open(fresh.location());
    qunsetenv("ORVANE_LOCK_TIMEOUT");
    ASSERT_TRUE(s);
    EXPECT_EQ(SessionRegistry::staleSeconds((*s)->db()).value_or(-1), 7);
    // A database from before the setting existed gets the default once.
    ASSERT_TRUE((*s)->db().exec(QStringLiteral("DELETE FROM \"ORVANE_META\" WHERE \"Name\" = 'StaleSeconds'")));
    // Closes the first session, so that the next open finds the setting missing and stores the
    // default of 30.
    s->reset();
    auto again = Session::open(fresh.location());
    ASSERT_TRUE(again);
    EXPECT_EQ(SessionRegistry::staleSeconds((*again)->db()).value_or(-1), 30);
}

// The test below still runs on each backend, because googletest expands the instantiation only
// after all tests are registered.
INSTANTIATE_TEST_SUITE_P(Backends, RowLockTest, ::testing::ValuesIn(test::backends()), test::backendName);

TEST_P(RowLockTest, ACopyThatOnlyReadsRegistersNoSession)
{
    auto sessions = [&] {
        auto q = m_session->db().exec(QStringLiteral("SELECT count(*) FROM \"ORVANE_SESSIONS\""));
        return q && q->next() ? q->value(0).toInt() : -1;
    };
    auto reader = openSession();
    ASSERT_TRUE(reader->activeRow());
    // Taken after the reader has opened and read a row, so the one extra session counted below can
    // come only from lockAndEdit.
    const int before = sessions();
    ScriptedInteraction ui;
    auto edit = reader->lockAndEdit(adm(), ui);
    ASSERT_TRUE(edit) << edit.error().text.toStdString();
    EXPECT_EQ(sessions(), before + 1);
    edit->cancel();
}
