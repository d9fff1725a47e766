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

INSTANTIATE_TEST_SUITE_P(Backends, BinaryStatementTest, ::testing::ValuesIn(test::backends()), test::backendName);
