/*
 * Checks the database layer through a fixture whose `db()` is opened for the backend given as the
 * test parameter. Rows go in and out through `Table<Row>` with `Where` conditions, and plain SQL
 * through `exec` and `firstColumn` is used where the schema, the catalog or the server itself is
 * the subject. Most tests file their rows under project 7 and then count or list that project, so
 * a stray or lost row shows as a wrong number. Transactions are ended by scope: one that leaves
 * its block without a commit is rolled back, and the checks after the block rely on that.
 */
#include "TestDb.h"

#include "ScriptedInteraction.h"

#include <QSet>
#include <QSqlRecord>

#include "db/BuildTables.h"
#include "db/BulkInsert.h"
#include "db/Schema.h"
#include "db/TableAccess.h"

using namespace orv;
using namespace orv::db;

namespace {

// Adds nothing to the base fixture; it gives these tests a suite name of their own, which the
// instantiation at the end binds to the backends.
class DatabaseTest : public test::DbTest
{
};

// Gives a complete row in project 7 that differs only by name and category. The project and name
// identify the row, so inserting the same name twice is how the tests provoke a duplicate key.
FileRow fileRow(const QString &name, int cat = 0)
{
    FileRow f;
    f.ProjCode = 7;
    f.Filename = name;
    f.CatCode = cat;
    f.LastEdit = QStringLiteral("ADM");
    f.VerNo = 107;
    f.CheckInDate = QDate(2026, 12, 13);
    f.CheckInTime = QTime(9, 30, 15);
    return f;
}

} // namespace

// The condition `1 = 0` selects no rows, yet the result still describes its columns, so the check
// works whatever the table holds.
TEST_P(DatabaseTest, EveryTableHasItsFieldsInOrder)
{
    for (const auto &t : sharedTables()) {
        auto q = db().exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(Database::quote(t.name)));
        ASSERT_TRUE(q) << q.error().text.toStdString();
        const QSqlRecord rec = q->record();
        // The counts must agree before the loop, which uses one index for both the record and the
        // definition.
        ASSERT_EQ(rec.count(), t.fields.size()) << t.name.toStdString();
        for (int i = 0; i < t.fields.size(); ++i)
            EXPECT_EQ(rec.fieldName(i), t.fields[i].name);
    }
}

// An inner level that gives up makes the whole transaction give up: the outer level's commit fails
// and stores nothing, rather than reporting success for work that was rolled back.
TEST_P(DatabaseTest, AnInnerRollbackFailsTheOuterCommit)
{
    Table<FileRow> files(db());
    {
        Transaction outer(db());
        ASSERT_TRUE(outer.started());
        ASSERT_TRUE(files.insert(fileRow(QStringLiteral("before.pas"))));
        {
            Transaction inner(db());
            ASSERT_TRUE(inner.started());
            ASSERT_TRUE(files.insert(fileRow(QStringLiteral("inner.pas"))));
        } // left without a commit
        // The inner level's end has not closed the outer transaction: it is still open and still
        // takes statements, and the failure only shows at the outer commit.
        EXPECT_TRUE(db().inTransaction());
        ASSERT_TRUE(files.insert(fileRow(QStringLiteral("after.pas"))));
        EXPECT_FALSE(outer.commit());
    }
    EXPECT_FALSE(db().inTransaction());
    // None of the three rows remains, neither the one inserted before the inner level nor the one
    // after it.
    EXPECT_EQ(*files.count(Where().eq(QStringLiteral("ProjCode"), 7)), 0);
    Transaction next(db()); // the next transaction starts clean
    ASSERT_TRUE(next.started());
    ASSERT_TRUE(files.insert(fileRow(QStringLiteral("next.pas"))));
    EXPECT_TRUE(next.commit());
    EXPECT_EQ(*files.count(Where().eq(QStringLiteral("ProjCode"), 7)), 1);
}

// In a group each transaction is undone alone: a failed statement in one (on the server it spoils
// the whole transaction) leaves the others to commit, together, once the group commits. Waiting
// steps hear the group's outcome, also when its commit lost the connection.
TEST_P(DatabaseTest, AGroupCommitsItsTransactionsTogetherAndUndoesAFailedOneAlone)
{
    // `loss` is what is made to happen to the group's commit, `outcome` what the waiting steps
    // must then hear.
    struct Case
    {
        const char *name;
        Database::CommitLoss loss;
        Database::Outcome outcome;
    };
    // In the second case the steps hear `Unknown` although nothing was stored: a session that
    // loses its connection during a commit cannot tell which way it went.
    const Case cases[] = {{"committed", Database::CommitLoss::None, Database::Outcome::Stored},
                          {"commit lost, the server rolled back", Database::CommitLoss::RolledBack, Database::Outcome::Unknown}};
    Table<FileRow> files(db());
    // A second session sees only what has been committed, so its count tells stored rows from rows
    // that are merely visible inside the open group.
    auto other = openSession();
    ASSERT_TRUE(other);
    Table<FileRow> seenByOther(other->db());
    const auto count = [](Table<FileRow> &t) { return *t.count(Where().eq(QStringLiteral("ProjCode"), 7)); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves one.pas, two.pas, four.pas and alone.pas behind; without emptying
        // the table the second case would fail on a duplicate one.pas.
        ASSERT_TRUE(files.remove({}));
        QList<Database::Outcome> heard;
        {
            CommitGroup group(db());
            for (const char *name : {"one.pas", "two.pas"}) {
                Transaction tx(db());
                ASSERT_TRUE(tx.started());
                ASSERT_TRUE(files.insert(fileRow(QString::fromLatin1(name))));
                ASSERT_TRUE(tx.commit());
                // The transaction has already committed here, but within a group that is not yet
                // storage, so the step has to wait for the group.
                db().whenStored([&heard](Database::Outcome o) { heard << o; });
            }
            {
                // three.pas goes in without trouble and is lost only because its transaction ends
                // uncommitted after the duplicate. one.pas, from an earlier transaction of the
                // same group, must survive that.
                Transaction failing(db());
                ASSERT_TRUE(failing.started());
                ASSERT_TRUE(files.insert(fileRow(QStringLiteral("three.pas"))));
                EXPECT_FALSE(files.insert(fileRow(QStringLiteral("one.pas")))); // a duplicate key
            } // undone
            {
                Transaction after(db());
                ASSERT_TRUE(after.started());
                ASSERT_TRUE(files.insert(fileRow(QStringLiteral("four.pas"))));
                ASSERT_TRUE(after.commit());
            }
            EXPECT_TRUE(heard.isEmpty()); // nothing is stored before the group commits
            EXPECT_EQ(count(seenByOther), 0);
            // Set immediately before the group's commit, so that no other commit can use up the
            // loss.
            db().loseNextCommit(c.loss);
            EXPECT_EQ(group.commit().has_value(), c.outcome == Database::Outcome::Stored);
        }
        // Each of the two waiting steps is called exactly once, hence a list of two equal
        // outcomes.
        EXPECT_EQ(heard, QList<Database::Outcome>(2, c.outcome));
        // The three are one.pas, two.pas and four.pas; after the lost commit there are none.
        EXPECT_EQ(count(seenByOther), c.outcome == Database::Outcome::Stored ? 3 : 0);
        EXPECT_EQ(*files.count(Where().eq(QStringLiteral("Filename"), QStringLiteral("three.pas"))), 0);
        // Outside a group a transaction commits on its own, and a waiting step runs at once.
        Transaction alone(db());
        ASSERT_TRUE(alone.started());
        ASSERT_TRUE(files.insert(fileRow(QStringLiteral("alone.pas"))));
        ASSERT_TRUE(alone.commit());
        db().whenStored([&heard](Database::Outcome o) { heard << o; });
        // Two outcomes from the group and one from this step make three. The last is `Stored` in
        // both cases, so an earlier lost commit does not colour later transactions.
        EXPECT_EQ(heard.size(), 3);
        EXPECT_EQ(heard.last(), Database::Outcome::Stored);
    }
}

// The server drops the connection (a restart, an administrator): the statement that meets the
// broken connection fails, and the next one outside a transaction runs on a new connection. A
// transaction the drop broke runs nothing on a new connection, fails to its end and stores nothing.
TEST_P(DatabaseTest, AConnectionTheServerDroppedIsOpenedAgainOutsideATransaction)
{
    if (GetParam() != test::Backend::Postgres)
        GTEST_SKIP() << "the embedded engine has no connection to lose";
    // The connection is ended from a second one, which stays usable to report whether that worked.
    auto admin = Database::open(m_data->location());
    ASSERT_TRUE(admin) << admin.error().text.toStdString();
    // The process id is read over `db()` itself each time, because a reopened connection has a new
    // server process. The second argument of `pg_terminate_backend` makes it wait up to that many
    // milliseconds for the process to end, so after "true" the next statement is sure to meet a
    // dead connection.
    const auto dropConnection = [&] {
        const auto pid = db().firstColumn(QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(pid) << pid.error().text.toStdString();
        const auto ended = (*admin)->firstColumn(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid->value(0).toInt()});
        ASSERT_TRUE(ended) << ended.error().text.toStdString();
        ASSERT_EQ(*ended, QStringList {QStringLiteral("true")});
    };
    Table<FileRow> files(db());

    dropConnection();
    // This statement only serves to meet the broken connection. It is reported as failed, not
    // silently repeated, and the insert after it gets the new connection.
    const auto broken = db().exec(QStringLiteral("SELECT 1"));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text.startsWith(QStringLiteral("Database error ("))) << broken.error().text.toStdString();
    ASSERT_TRUE(files.insert(fileRow(QStringLiteral("next.pas"))));

    {
        Transaction tx(db());
        ASSERT_TRUE(tx.started());
        ASSERT_TRUE(files.insert(fileRow(QStringLiteral("before.pas"))));
        dropConnection();
        EXPECT_FALSE(files.insert(fileRow(QStringLiteral("after.pas"))));
        // The second failure matters most: if this insert ran on a new connection, later.pas would
        // be stored on its own, outside the transaction it belongs to.
        EXPECT_FALSE(files.insert(fileRow(QStringLiteral("later.pas"))));
        EXPECT_FALSE(tx.commit());
    }
    const auto names = db().firstColumn(QStringLiteral("SELECT \"Filename\" FROM \"PRIMARY\" WHERE \"ProjCode\" = 7"));
    ASSERT_TRUE(names) << names.error().text.toStdString();
    // next.pas was stored before the transaction began. before.pas was accepted by the server but
    // went with the dropped connection.
    EXPECT_EQ(*names, QStringList {QStringLiteral("next.pas")});
}

// The names hold what careless quoting or formatting would damage: both kinds of quote, percent
// signs, a backslash, non-ASCII letters and a piece of SQL. The one of 255 characters is the
// longest a file name may be.
TEST_P(DatabaseTest, RowsRoundTripWithAwkwardText)
{
    Table<FileRow> files(db());
    const QStringList names
        = {QStringLiteral("it's a \"file\".pas"), QStringLiteral("100% done\\back.txt"), QStringLiteral("Ünïcödé ñame.txt"),
           QString(255, QLatin1Char('n')), QStringLiteral("a'; DROP TABLE \"PRIMARY\"; --")};
    for (const auto &n : names) {
        FileRow f = fileRow(n);
        // For the 255-character name this gives 289 characters, so the description must hold more
        // than the name field does.
        f.Description = n + QStringLiteral(" described with 'quotes' and %s %d");
        ASSERT_TRUE(files.insert(f));
        auto back = files.first(Where().eq(QStringLiteral("ProjCode"), 7).eq(QStringLiteral("Filename"), n));
        // Two things are checked: that the query succeeded, and that it found a row.
        ASSERT_TRUE(back && *back) << n.toStdString();
        EXPECT_EQ((*back)->Filename, n);
        EXPECT_EQ((*back)->Description, f.Description);
        EXPECT_EQ((*back)->VerNo, 107);
        EXPECT_EQ((*back)->CheckInDate, f.CheckInDate);
        EXPECT_EQ((*back)->CheckInTime, f.CheckInTime);
    }
    EXPECT_EQ(*files.count(Where().eq(QStringLiteral("ProjCode"), 7)), names.size());
    // The table is still there after a name containing a DROP TABLE statement was stored and
    // searched for.
    EXPECT_TRUE(*db().tableExists(QStringLiteral("PRIMARY")));
}

TEST_P(DatabaseTest, WidthsAndKeysAreEnforced)
{
    Table<FileRow> files(db());
    // One character more than the 255 that the round-trip test stores. The row must be refused,
    // not cut short.
    EXPECT_FALSE(files.insert(fileRow(QString(256, QLatin1Char('x')))));
    ASSERT_TRUE(files.insert(fileRow(QStringLiteral("a.pas"))));
    auto dup = files.insert(fileRow(QStringLiteral("a.pas")));
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().code, kUniqueViolation);
    // Primary keys are case-sensitive.
    EXPECT_TRUE(files.insert(fileRow(QStringLiteral("A.pas"))));
}

TEST_P(DatabaseTest, RangesFiltersAndOrders)
{
    Table<FileRow> files(db());
    // Inserted out of order on purpose, so that the sorted lists below cannot come from insertion
    // order.
    for (auto [name, cat] : {std::pair {"b.pas", 1}, {"A.dfm", 2}, {"c.txt", 1}, {"a.pas", 1}})
        ASSERT_TRUE(files.insert(fileRow(QString::fromLatin1(name), cat)));
    // A row of another project, which every condition on project 7 must leave out.
    FileRow other = fileRow(QStringLiteral("z.pas"));
    other.ProjCode = 8;
    ASSERT_TRUE(files.insert(other));

    auto byKey = files.rows(Where().eq(QStringLiteral("ProjCode"), 7));
    QStringList names;
    for (const auto &f : *byKey)
        names << f.Filename;
    // Without an `orderBy` the rows come in key order, and capitals sort before small letters on
    // both engines: A.dfm stands before a.pas.
    EXPECT_EQ(names, (QStringList {QStringLiteral("A.dfm"), QStringLiteral("a.pas"), QStringLiteral("b.pas"), QStringLiteral("c.txt")}));

    auto byCategory
        = files.rows(Where().eq(QStringLiteral("ProjCode"), 7).eq(QStringLiteral("CatCode"), 1).orderBy(QStringLiteral("Category")));
    names.clear();
    for (const auto &f : *byCategory)
        names << f.Filename;
    EXPECT_EQ(names, (QStringList {QStringLiteral("a.pas"), QStringLiteral("b.pas"), QStringLiteral("c.txt")}));

    // Only A.dfm, in category 2, is left.
    EXPECT_EQ(*files.count(Where().eq(QStringLiteral("ProjCode"), 7).ne(QStringLiteral("CatCode"), 1)), 1);
    // `le` includes its bound: the rows are dated the 13th, so that day finds all four and the day
    // before finds none.
    EXPECT_EQ(*files.count(Where().eq(QStringLiteral("ProjCode"), 7).le(QStringLiteral("CheckInDate"), QDate(2026, 12, 13))), 4);
    EXPECT_EQ(*files.count(Where().eq(QStringLiteral("ProjCode"), 7).le(QStringLiteral("CheckInDate"), QDate(2026, 12, 12))), 0);
    // `remove` returns how many rows it deleted, here a.pas, b.pas and c.txt. A.dfm and the other
    // project's z.pas make up the 2 that remain.
    EXPECT_EQ(*files.remove(Where().eq(QStringLiteral("ProjCode"), 7).eq(QStringLiteral("CatCode"), 1)), 3);
    EXPECT_EQ(*files.count(), 2);
}

TEST_P(DatabaseTest, UpdateWritesOnlyChangedFields)
{
    Table<UserRow> users(db());
    auto adm = users.first(Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")));
    ASSERT_TRUE(adm && *adm);
    UserRow before = **adm;
    // Another copy sets the refresh flag meanwhile; our edit of the name must not undo it.
    ASSERT_TRUE(users.updateWhere(Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")), {{QStringLiteral("Refresh"), true}}));
    // This copy still carries the refresh flag as first read. As `before` and `after` agree on it,
    // `update` leaves the field out and the newer value in the table stands.
    UserRow after = before;
    after.Fullname = QStringLiteral("Chief");
    ASSERT_TRUE(*users.update(before, after));
    auto now = users.first(Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")));
    EXPECT_EQ((*now)->Fullname, QStringLiteral("Chief"));
    EXPECT_TRUE((*now)->Refresh);

    UserRow gone = before;
    gone.UserInits = QStringLiteral("NONE");
    UserRow gone2 = gone;
    gone2.Fullname = QStringLiteral("x");
    // No user has these initials. The call itself succeeds and its value is false, which tells the
    // caller that no row was there to change.
    EXPECT_FALSE(*users.update(gone, gone2));
}

// All five rows share recipient, date and time, so only `Unique` separates them and keeps them in
// the order they were posted.
TEST_P(DatabaseTest, AutoincrementKeepsRowsOfOneSecondApartAndInOrder)
{
    Table<RequestRow> requests(db());
    QList<int> uniques;
    for (int i = 0; i < 5; ++i) {
        RequestRow r;
        r.DestUserInits = QStringLiteral("ADM");
        r.ReqDate = QDate(2026, 12, 13);
        r.ReqTime = QTime(10, 0, 0);
        r.FromUserInits = QStringLiteral("JB");
        r.MsgType = 3;
        r.Notes = QStringLiteral("message %1").arg(i);
        auto posted = requests.insert(r);
        ASSERT_TRUE(posted) << posted.error().text.toStdString();
        uniques << posted->Unique;
    }
    auto rows = requests.rows(Where().eq(QStringLiteral("DestUserInits"), QStringLiteral("ADM")));
    ASSERT_EQ(rows->size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows->at(i).Notes, QStringLiteral("message %1").arg(i));
        EXPECT_EQ(rows->at(i).Unique, uniques.at(i));
    }
    // Numbers are never reused, even after the newest row is deleted.
    ASSERT_TRUE(requests.remove(Where().eq(QStringLiteral("Unique"), uniques.last())));
    // The copy still holds the first row's number, but the insert assigns a fresh one. If the five
    // had been numbered 1 to 5 and 5 was deleted, this one must get 6 or more.
    RequestRow again = rows->first();
    auto posted = requests.insert(again);
    EXPECT_GT(posted->Unique, uniques.last());
}

TEST_P(DatabaseTest, BulkInsertSpansStatementBlocksAndNumbersEveryRow)
{
    // Two full statement blocks and a partial third.
    Table<EventRow> events(db());
    // Each row binds five values, the fields set below; `Unique` is left to the engine. So this is
    // the number of rows that fit in one statement.
    const qsizetype block = kInsertBinds / 5;
    QList<EventRow> rows;
    for (qsizetype i = 0; i < 2 * block + 7; ++i) {
        EventRow e;
        e.ProjCode = 3;
        e.Date = QDate(2026, 12, 13);
        // The remainder keeps the times within one hour: row 3599 gets 10:59:59 and row 3600
        // starts again at 10:00:00.
        e.Time = QTime(10, 0, 0).addSecs(int(i % 3600));
        e.User = QStringLiteral("ADM");
        e.Desc = QStringLiteral("event %1 with 'quotes'").arg(i);
        rows << e;
    }
    ASSERT_TRUE(insertMany(db(), rows));
    auto back = events.rows(Where().eq(QStringLiteral("ProjCode"), 3));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), rows.size());
    // Sets drop duplicates, so a size equal to the number of rows proves that no number was given
    // twice.
    QSet<qint32> uniques;
    QSet<QString> texts;
    for (const auto &e : *back) {
        uniques.insert(e.Unique);
        texts.insert(e.Desc);
    }
    EXPECT_EQ(uniques.size(), rows.size());
    // The last row lies in the partial block, the one most easily lost.
    EXPECT_TRUE(texts.contains(QStringLiteral("event %1 with 'quotes'").arg(rows.size() - 1)));

    // A value too wide for its field refuses the load.
    rows = {rows.first()};
    rows.first().User = QStringLiteral("TOOLONG");
    EXPECT_FALSE(insertMany(db(), rows));
    // An empty list is a success with nothing to do.
    EXPECT_TRUE(insertMany(db(), QList<EventRow>()));
}

TEST_P(DatabaseTest, BuildTablesKeepsRowsAndRecreatesWhatIsMissing)
{
    Table<CatRow> cats(db());
    ASSERT_TRUE(cats.insert(CatRow {1, QStringLiteral("Miscellaneous"), 0}));
    ASSERT_TRUE(db().exec(QStringLiteral("DROP TABLE \"REQUEST\"")));
    ScriptedInteraction ui;
    auto built = buildTables(db(), &ui);
    ASSERT_TRUE(built) << built.error().text.toStdString();
    EXPECT_TRUE(*db().tableExists(QStringLiteral("REQUEST")));
    EXPECT_EQ(*cats.count(), 1);
    EXPECT_EQ(*Table<UserRow>(db()).count(), 2);
    ASSERT_FALSE(ui.progressSteps.isEmpty());
    // Progress starts with a report of 0 of 8, before any step is done, and must end on the full
    // count.
    EXPECT_EQ(ui.progressSteps.first(), (QPair<qint64, qint64> {0, 8}));
    EXPECT_EQ(ui.progressSteps.last(), (QPair<qint64, qint64> {8, 8}));
}

// The open and setup checks read the catalog: exact names (a name differing in case is another
// table), tables only (not an index of the same name), columns in order without dropped ones.
TEST_P(DatabaseTest, TheCatalogNamesTablesColumnsAndKeysAsTheyAre)
{
    ASSERT_TRUE(db().exec(QStringLiteral("CREATE TABLE \"KEYLESS\" (\"A\" INTEGER, \"B\" INTEGER, \"C\" INTEGER)")));
    // PostgreSQL keeps a dropped column's entry in its catalog and only marks it, so `columnsOf`
    // has to filter B out. Dropping the middle column also shows that A and C keep their order.
    ASSERT_TRUE(db().exec(QStringLiteral("ALTER TABLE \"KEYLESS\" DROP COLUMN \"B\"")));
    const struct
    {
        const char *name;
        bool exists;
    } tables[] = {{"USERS", true}, {"ORVANE_ROWLOCKS", true}, {"KEYLESS", true}, {"users", false}, {"PRIMARY_Listing", false}, {"NONE", false}};
    auto names = db().tableNames();
    ASSERT_TRUE(names) << names.error().text.toStdString();
    for (const auto &t : tables) {
        SCOPED_TRACE(t.name);
        const QString name = QString::fromLatin1(t.name);
        auto exists = db().tableExists(name);
        ASSERT_TRUE(exists) << exists.error().text.toStdString();
        EXPECT_EQ(*exists, t.exists);
        // The list of names and the single lookup must give the same answer for each name.
        EXPECT_EQ(names->contains(name), t.exists);
    }
    auto columns = db().columnsOf(QStringLiteral("KEYLESS"));
    ASSERT_TRUE(columns) << columns.error().text.toStdString();
    EXPECT_EQ(*columns, (QStringList {QStringLiteral("A"), QStringLiteral("C")}));
    QStringList requestFields;
    for (const auto &f : tableDef(QStringLiteral("REQUEST")).fields)
        requestFields << f.name;
    EXPECT_EQ(*db().columnsOf(QStringLiteral("REQUEST")), requestFields);
    // A missing table gives an empty list, not an error, so callers cannot tell it from the
    // result's success alone.
    EXPECT_TRUE(db().columnsOf(QStringLiteral("NONE"))->isEmpty());
    EXPECT_TRUE(*db().hasPrimaryKey(QStringLiteral("USERS")));
    if (db().backend() == Backend::Postgres) {
        EXPECT_FALSE(*db().hasPrimaryKey(QStringLiteral("KEYLESS")));
    }
}

// Needs no database, so it runs once and not per backend. The cases cover the padding: 107 must
// give "1.07" and not "1.7", 110 keeps its last zero, and 0 still has a digit before the point.
// Each text must also parse back to its number.
TEST(VersionNumbers, FormatAndParseAsHundredths)
{
    struct Case
    {
        int hundredths;
        const char *text;
    };
    for (const Case &c : {Case {100, "1.00"}, Case {107, "1.07"}, Case {110, "1.10"}, Case {1234, "12.34"}, Case {0, "0.00"}}) {
        EXPECT_EQ(formatVerNo(c.hundredths), QString::fromLatin1(c.text));
        EXPECT_EQ(parseVerNo(QString::fromLatin1(c.text)), c.hundredths);
    }
}

// Runs each `TEST_P` above once for every value of `test::backends()`, with `test::backendName`
// supplying the readable part of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, DatabaseTest, ::testing::ValuesIn(test::backends()), test::backendName);
