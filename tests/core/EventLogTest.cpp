/*
 * Runs the session's event log on each backend that test::backends() lists and reads the stored
 * rows back to see what was kept. useProject supplies a project with its logging level and the
 * active row that ties user ADM to it; a test then calls logEvent on the session and reads the
 * whole table through events(). The tests cover the level filter, the length limit, closed tables,
 * two sessions writing in turn, a user without a project, and the project data a batch holds on
 * to.
 */
#include "TestDb.h"

#include "db/TableAccess.h"
#include "EventLog.h"

using namespace orv;
using namespace orv::db;

namespace {

class EventLogTest : public test::DbTest
{
protected:
    // The rows are the same on each call but for the level, so a test that wants another level in
    // the same database first empties PROJECTS and ACTIVE, as the level loop does.
    void useProject(int level)
    {
        ProjectRow p;
        p.Code = 3;
        p.Description = QStringLiteral("Alpha");
        p.EventLogging = level;
        ASSERT_TRUE(Table<ProjectRow>(m_session->db()).insert(p));
        ASSERT_TRUE(Table<ActiveRow>(m_session->db()).insert(ActiveRow {QStringLiteral("ADM"), 3, QStringLiteral("/tmp")}));
    }
    // No order is asked for here. Tests that care about order sort by Unique, and the others look
    // for texts whatever their place.
    QList<EventRow> events() { return *Table<EventRow>(m_session->db()).rows(); }
};

} // namespace

TEST_P(EventLogTest, LevelDecidesWhatIsStored)
{
    struct Case
    {
        int level;
        bool importantKept;
        bool ordinaryKept;
    };
    // Level 1 keeps important events only and level 2 keeps both kinds. Level 7 must store
    // nothing, so the filter may not be written as "2 or more".
    for (const Case &c : {Case {0, false, false}, Case {1, true, false}, Case {2, true, true}, Case {7, false, false}}) {
        ASSERT_TRUE(m_session->db().exec(QStringLiteral("DELETE FROM \"EVENTS\"")));
        ASSERT_TRUE(m_session->db().exec(QStringLiteral("DELETE FROM \"ACTIVE\"")));
        ASSERT_TRUE(m_session->db().exec(QStringLiteral("DELETE FROM \"PROJECTS\"")));
        useProject(c.level);
        // logEvent reports success even when the level drops the event, so these asserts hold at
        // level 0 as well. Only the stored rows tell the levels apart.
        ASSERT_TRUE(m_session->logEvent(QStringLiteral("Checked in file 'a.pas' (changed; new version 1.01)."), true));
        ASSERT_TRUE(m_session->logEvent(QStringLiteral("Checked out file 'a.pas'."), false));
        QStringList texts;
        for (const auto &e : events()) {
            texts << e.Desc;
            EXPECT_EQ(e.ProjCode, 3);
            EXPECT_EQ(e.User, QStringLiteral("ADM"));
            EXPECT_EQ(e.Date, QDate::currentDate());
        }
        EXPECT_EQ(texts.contains(QStringLiteral("Checked in file 'a.pas' (changed; new version 1.01).")), c.importantKept) << c.level;
        EXPECT_EQ(texts.contains(QStringLiteral("Checked out file 'a.pas'.")), c.ordinaryKept) << c.level;
    }
}

TEST_P(EventLogTest, LongTextIsCutAndQuotesAreKept)
{
    useProject(2);
    // The prefix is 18 characters long, so the text has 318. Cut to 255 it keeps the whole prefix
    // and 237 of the x's.
    const QString text = QStringLiteral("It's 100% \"odd\" \\ ") + QString(300, QLatin1Char('x'));
    ASSERT_TRUE(m_session->logEvent(text, false));
    ASSERT_EQ(events().size(), 1);
    EXPECT_EQ(events().first().Desc, text.left(255));
}

TEST_P(EventLogTest, SilentWhileTablesAreClosed)
{
    useProject(2);
    m_session->setTablesOpen(false);
    // The event is important and the level is 2, so only the closed tables can hold it back. The
    // call still returns success.
    ASSERT_TRUE(m_session->logEvent(QStringLiteral("User logged on system."), true));
    EXPECT_TRUE(events().isEmpty());
}

TEST_P(EventLogTest, TwoCopiesWritingInOneSecondKeepEveryEventInOrder)
{
    useProject(2);
    ASSERT_TRUE(Table<ActiveRow>(m_session->db()).insert(ActiveRow {QStringLiteral("KOPA"), 3, QStringLiteral("/tmp")}));
    auto other = Session::open(m_data->location());
    ASSERT_TRUE(other);
    ASSERT_TRUE((*other)->begin(QStringLiteral("ADM")));
    (*other)->setTablesOpen(true);
    // Even numbers go through m_session and odd ones through the other session, so neighbouring
    // events come from different connections.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE((i % 2 ? **other : *m_session).logEvent(QStringLiteral("event %1").arg(i), true));
    QStringList texts;
    for (const auto &e : events())
        texts << e.Desc;
    ASSERT_EQ(texts.size(), 6);
    // Within one second the autoincrement keeps the order of writing.
    QList<EventRow> rows = events();
    std::sort(rows.begin(), rows.end(), [](const EventRow &a, const EventRow &b) { return a.Unique < b.Unique; });
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows.at(i).Desc, QStringLiteral("event %1").arg(i));
}

// The first project made gets code 0: an event without a project must not be filed under it.
TEST_P(EventLogTest, AUserWithoutProjectIsLoggedUnderNoProject)
{
    // Only the project is inserted and no active row, so the session has no project although one
    // with code 0 exists. The event must still be stored.
    ProjectRow first;
    first.Code = 0;
    first.Description = QStringLiteral("First");
    first.EventLogging = 2;
    ASSERT_TRUE(Table<ProjectRow>(m_session->db()).insert(first));
    ASSERT_TRUE(m_session->logEvent(QStringLiteral("Appended user 'XY'."), true));
    ASSERT_EQ(events().size(), 1);
    EXPECT_EQ(events().first().ProjCode, kNoProjectCode);
    EXPECT_LT(kNoProjectCode, 0);
}

TEST_P(EventLogTest, ABatchReadsItsProjectOnceAndTheNextBatchSeesAChangedLevel)
{
    useProject(2);
    Database &db = m_session->db();
    {
        orv::EventBatch outer(*m_session);
        orv::EventBatch inner(*m_session); // batches nest
        // The first event makes the batch read its project, so the statement count is taken after
        // it.
        ASSERT_TRUE(m_session->logEvent(QStringLiteral("first"), false));
        const qint64 before = db.counts().statements;
        ASSERT_TRUE(m_session->logEvent(QStringLiteral("second"), false));
        EXPECT_EQ(db.counts().statements - before, 1) << "only the insert";
        // Another copy lowers the level meanwhile: this batch goes on as it began.
        ASSERT_TRUE(db.exec(QStringLiteral("UPDATE \"PROJECTS\" SET \"EventLogging\" = 0")));
        ASSERT_TRUE(m_session->logEvent(QStringLiteral("third"), false));
    }
    // Both batches are closed here, so the level is read afresh as 0 and even an important event
    // is dropped.
    ASSERT_TRUE(m_session->logEvent(QStringLiteral("after the batch"), true));
    {
        orv::EventBatch next(*m_session);
        ASSERT_TRUE(m_session->logEvent(QStringLiteral("next batch"), true));
    }
    QStringList texts;
    for (const auto &e : events())
        texts << e.Desc;
    texts.sort();
    EXPECT_EQ(texts, (QStringList {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

INSTANTIATE_TEST_SUITE_P(Backends, EventLogTest, ::testing::ValuesIn(test::backends()), test::backendName);
