#include "TestDb.h"

#include "FaultSeam.h"
#include "db/BinaryStatement.h"

#include <QRandomGenerator>

#include <limits>

using namespace orv;
using namespace orv::db;

namespace {

class BinaryStatementTest : public test::DbTest
{
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        if (IsSkipped())
            return;
        const QString bytes = db().backend() == Backend::Sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
        ASSERT_TRUE(db().exec(QStringLiteral("CREATE TABLE bs (k BIGINT PRIMARY KEY, b %1 NOT NULL)").arg(bytes)));
    }
};

QByteArray everyByteTwice()
{
    QByteArray b;
    for (int round = 0; round < 2; ++round)
        for (int c = 0; c < 256; ++c)
            b += char(c);
    return b;
}

QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator(27).fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
    return b;
}

} // namespace

// Bytes go in and come out as they are on both engines (NUL and every other byte, a value
// larger than a page, none at all), whole numbers at their limits, and the Qt driver reads the
// same bytes, so either path reads what the other wrote.
TEST_P(BinaryStatementTest, BytesAndNumbersRoundTrip)
{
    const QList<QPair<qint64, QByteArray>> rows {
        {std::numeric_limits<qint64>::max(), everyByteTwice()},
        {std::numeric_limits<qint64>::min(), QByteArray()},
        {-1, QByteArray(1, '\0')},
        {(qint64(1) << 40) + 3, randomBytes((1 << 20) + 4)},
    };
    BinaryStatement insert(db(), QStringLiteral("INSERT INTO bs (k, b) VALUES (?, ?)"));
    for (const auto &[k, b] : rows)
        ASSERT_TRUE(insert.run({k, QByteArrayView(b)}));

    BinaryStatement select(db(), QStringLiteral("SELECT k, b FROM bs WHERE k = ?"));
    for (const auto &[k, b] : rows) {
        int seen = 0;
        const auto read = select.run({k}, [&](const BinaryStatement::Row &row) -> Status {
            ++seen;
            EXPECT_EQ(row.integer(0), k);
            EXPECT_EQ(row.bytes(1).toByteArray(), b) << k;
            return {};
        });
        ASSERT_TRUE(read) << read.error().text.toStdString();
        EXPECT_EQ(seen, 1) << k;
        auto q = db().exec(QStringLiteral("SELECT b FROM bs WHERE k = ?"), {k});
        ASSERT_TRUE(q && q->next());
        EXPECT_EQ(q->value(0).toByteArray(), b) << k;
    }
    // A key with no row gives no row; a failing callback stops the run with its error.
    int none = 0;
    ASSERT_TRUE(select.run({qint64(5)}, [&](const BinaryStatement::Row &) -> Status {
        ++none;
        return {};
    }));
    EXPECT_EQ(none, 0);
    const auto stopped = select.run({qint64(-1)}, [](const BinaryStatement::Row &) -> Status { return fail(QStringLiteral("stop")); });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text, QStringLiteral("stop"));
}

// A run is part of the open transaction of the database's connection: a rollback takes it back.
TEST_P(BinaryStatementTest, RunsInTheOpenTransaction)
{
    BinaryStatement insert(db(), QStringLiteral("INSERT INTO bs (k, b) VALUES (?, ?)"));
    {
        Transaction tx(db());
        ASSERT_TRUE(tx.started());
        ASSERT_TRUE(insert.run({qint64(1), QByteArrayView("kept back")}));
    }
    {
        Transaction tx(db());
        ASSERT_TRUE(tx.started());
        ASSERT_TRUE(insert.run({qint64(2), QByteArrayView("committed")}));
        ASSERT_TRUE(tx.commit());
    }
    auto keys = db().firstColumn(QStringLiteral("SELECT k FROM bs ORDER BY k"));
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, QStringList {QStringLiteral("2")});
}

// Faults come back as the Qt path reports them: a duplicate key as kUniqueViolation, an engine
// error in its words, the fault seam's failure; each run is one counted statement.
TEST_P(BinaryStatementTest, FaultsAreReportedAndCounted)
{
    BinaryStatement insert(db(), QStringLiteral("INSERT INTO bs (k, b) VALUES (?, ?)"));
    ASSERT_TRUE(insert.run({qint64(1), QByteArrayView("a")}));
    const auto before = db().counts().statements;
    const auto twice = insert.run({qint64(1), QByteArrayView("b")});
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().code, kUniqueViolation) << twice.error().text.toStdString();
    EXPECT_EQ(db().counts().statements, before + 1);

    BinaryStatement bad(db(), QStringLiteral("SELECT nosuchcolumn FROM bs WHERE k = ?"));
    const auto refused = bad.run({qint64(1)});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.startsWith(QStringLiteral("Database error ("))) << refused.error().text.toStdString();

    faults::failNth(1);
    const auto failed = insert.run({qint64(2), QByteArrayView("c")});
    faults::failNth(0);
    EXPECT_FALSE(failed);
    // The statement still runs once the fault has passed.
    EXPECT_TRUE(insert.run({qint64(2), QByteArrayView("c")}));
}

// A run whose callback fails part way through many rows leaves the connection ready: on the
// server the rows still on their way are read and dropped.
TEST_P(BinaryStatementTest, AStoppedRunLeavesTheConnectionReady)
{
    BinaryStatement insert(db(), QStringLiteral("INSERT INTO bs (k, b) VALUES (?, ?)"));
    const QByteArray big = randomBytes(256 << 10);
    for (qint64 k = 0; k < 8; ++k)
        ASSERT_TRUE(insert.run({k, QByteArrayView(big)}));
    BinaryStatement all(db(), QStringLiteral("SELECT k, b FROM bs WHERE k >= ? ORDER BY k"));
    QList<qint64> seen;
    const auto stopped = all.run({qint64(0)}, [&](const BinaryStatement::Row &row) -> Status {
        seen << row.integer(0);
        return seen.size() == 2 ? fail(QStringLiteral("stop")) : Status();
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text, QStringLiteral("stop"));
    EXPECT_EQ(seen, (QList<qint64> {0, 1}));
    auto n = db().firstColumn(QStringLiteral("SELECT count(*) FROM bs"));
    ASSERT_TRUE(n) << n.error().text.toStdString();
    EXPECT_EQ(*n, QStringList {QStringLiteral("8")});
}

// Text values are stored as the engine's text, so the Qt path finds them by an equal string.
TEST_P(BinaryStatementTest, TextValuesAreText)
{
    ASSERT_TRUE(db().exec(QStringLiteral("CREATE TABLE bt (k BIGINT, t TEXT NOT NULL)")));
    const QStringList texts {QStringLiteral("plain.c"), QStringLiteral("Ünïcödé ñame 'quoted'.txt"), QString()};
    BinaryStatement insert(db(), QStringLiteral("INSERT INTO bt (k, t) VALUES (?, ?)"));
    for (int i = 0; i < texts.size(); ++i) {
        const QByteArray utf8 = texts.at(i).toUtf8();
        ASSERT_TRUE(insert.run({qint64(i), BinaryStatement::Value::text(utf8)}));
    }
    for (int i = 0; i < texts.size(); ++i) {
        auto k = db().firstColumn(QStringLiteral("SELECT k FROM bt WHERE t = ?"), {texts.at(i).isNull() ? QStringLiteral("") : texts.at(i)});
        ASSERT_TRUE(k) << k.error().text.toStdString();
        EXPECT_EQ(*k, QStringList {QString::number(i)}) << texts.at(i).toStdString();
    }
}

// Runs sent in a pipeline, more than may be under way at once, all land; the connection serves
// the Qt path after finish.
TEST_P(BinaryStatementTest, PipelinedRunsAllLand)
{
    constexpr qint64 runs = 3 * Pipeline::kInFlight + 1;
    BinaryStatement insert(db(), QStringLiteral("INSERT INTO bs (k, b) VALUES (?, ?)"));
    {
        Transaction tx(db());
        ASSERT_TRUE(tx.started());
        Pipeline pipeline(db());
        QByteArray value;
        for (qint64 k = 0; k < runs; ++k) {
            value = QByteArray::number(k).repeated(int(k) + 1); // one buffer, changed after each send
            ASSERT_TRUE(pipeline.send(insert, {k, QByteArrayView(value)}));
        }
        ASSERT_TRUE(pipeline.finish());
        ASSERT_TRUE(tx.commit());
    }
    auto q = db().exec(QStringLiteral("SELECT k, b FROM bs ORDER BY k"));
    ASSERT_TRUE(q);
    qint64 k = 0;
    for (; q->next(); ++k) {
        EXPECT_EQ(q->value(0).toLongLong(), k);
        EXPECT_EQ(q->value(1).toByteArray(), QByteArray::number(k).repeated(int(k) + 1));
    }
    EXPECT_EQ(k, runs);
}

// A pipeline that fails part way (a duplicate key, the fault seam, the server dropping the
// connection) reports the failure at a send or at finish; the caller's rollback leaves nothing of
// it, and the connection serves the next statement.
TEST_P(BinaryStatementTest, APipelineThatFailsLeavesNothingAndTheConnectionReady)
{
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO bs (k, b) VALUES (?, ?)"), {qint64(9), QByteArray("there")}));
    auto admin = Database::open(m_data->location());
    ASSERT_TRUE(admin) << admin.error().text.toStdString();
    QString pid; // of the server process behind db()
    struct Case
    {
        const char *name;
        bool serverOnly;
        qint64 fifthKey;
        std::function<void()> before; // before the fifth send
        std::function<bool(const Error &)> expected;
    };
    const Case cases[] = {
        {"a duplicate key", false, 9, [] {}, [](const Error &e) { return e.code == kUniqueViolation; }},
        {"the fault seam", false, 105, [] { faults::failNth(1); },
         [](const Error &e) { return e.text.endsWith(QStringLiteral("the statement failed.")); }},
        {"a dropped connection", true, 105,
         [&] { ASSERT_TRUE((*admin)->firstColumn(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid.toInt()})); },
         [](const Error &e) { return e.text.contains(QStringLiteral("the connection to the server was lost")); }},
    };
    BinaryStatement insert(db(), QStringLiteral("INSERT INTO bs (k, b) VALUES (?, ?)"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serverOnly && db().backend() == Backend::Sqlite)
            continue;
        if (c.serverOnly) {
            const auto own = db().firstColumn(QStringLiteral("SELECT pg_backend_pid()"));
            ASSERT_TRUE(own && !own->isEmpty());
            pid = own->first();
        }
        std::optional<Error> failed;
        {
            Transaction tx(db());
            ASSERT_TRUE(tx.started());
            Pipeline pipeline(db());
            for (qint64 k = 0; k < 12 && !failed; ++k) {
                if (k == 5)
                    c.before();
                const auto sent = pipeline.send(insert, {k == 5 ? c.fifthKey : k + 100, QByteArrayView("x")});
                if (!sent)
                    failed = sent.error();
            }
            faults::failNth(0);
            if (auto finished = pipeline.finish(); !finished && !failed)
                failed = finished.error();
            ASSERT_TRUE(failed);
            EXPECT_TRUE(c.expected(*failed)) << failed->text.toStdString();
        } // rolled back
        auto keys = db().firstColumn(QStringLiteral("SELECT k FROM bs ORDER BY k"));
        ASSERT_TRUE(keys) << keys.error().text.toStdString();
        EXPECT_EQ(*keys, QStringList {QStringLiteral("9")});
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BinaryStatementTest, ::testing::ValuesIn(test::backends()), test::backendName);
