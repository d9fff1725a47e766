#include "TestDb.h"

#include "FaultSeam.h"
#include "db/RowReader.h"
#include "db/TableAccess.h"

#include <limits>

using namespace orv;
using namespace orv::db;

namespace {

class RowReaderTest : public test::DbTest
{
};

// Every character 1..255, in order.
QString everyByte()
{
    QString s;
    for (int c = 1; c <= 255; ++c)
        s += QChar(c);
    return s;
}

struct Sample
{
    qint64 number;
    bool numberNull;
    QString text; // null: stored as NULL
};

const QList<Sample> &samples()
{
    static const QList<Sample> s {
        {std::numeric_limits<qint64>::max(), false, everyByte()},
        {std::numeric_limits<qint64>::min(), false, QStringLiteral("")},
        {(qint64(1) << 53) + 1, false, QStringLiteral("Ünïcödé € 𝄞 text")}, // not exact as a double
        {-1, false, QString()},
        // Texts that repeat down the column, and two that read alike as Latin-1 but not as UTF-8.
        {5, false, QStringLiteral("ADM")},
        {6, false, QStringLiteral("ADM")},
        {8, false, QStringLiteral("\u00c3\u00a9")},
        {9, false, QStringLiteral("\u00e9")},
        {10, false, QStringLiteral("\u00e9")},
        {11, false, QStringLiteral("")},
        {12, false, QString()},
        {13, false, QStringLiteral("ADM")},
        {0, true, QStringLiteral("tab\tand\nnew line")},
    };
    return s;
}

} // namespace

// The same rows come back on both engines: large numbers exactly, NULL told from empty text, and
// every character a name or a description can hold.
TEST_P(RowReaderTest, BothEnginesGiveTheStoredValues)
{
    ASSERT_TRUE(db().exec(QStringLiteral("CREATE TABLE rr (k INTEGER, n BIGINT, t TEXT)")));
    for (int i = 0; i < samples().size(); ++i) {
        const Sample &s = samples().at(i);
        const QVariant n = s.numberNull ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(s.number);
        ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO rr (k, n, t) VALUES (?, ?, ?)"), {i, n, s.text}));
    }
    // Binds of each kind the reader hands on to the engine.
    auto r = RowReader::run(db(), QStringLiteral("SELECT k, n, t FROM rr WHERE k >= ? AND n <> ? ORDER BY k"), {0, QVariant(qint64(7))});
    ASSERT_TRUE(r) << r.error().text.toStdString();
    int i = 0;
    for (;; ++i) {
        auto more = r->next();
        ASSERT_TRUE(more) << more.error().text.toStdString();
        if (!*more)
            break;
        const Sample &s = samples().at(i);
        EXPECT_EQ(r->integer(0), i);
        EXPECT_FALSE(r->isNull(1));
        EXPECT_EQ(r->integer(1), s.number) << i;
        EXPECT_EQ(r->value(1).toLongLong(), s.number) << i;
        EXPECT_EQ(r->isNull(2), s.text.isNull()) << i;
        EXPECT_EQ(r->text(2).isNull(), s.text.isNull()) << i;
        EXPECT_EQ(r->text(2), s.text) << i;
    }
    EXPECT_EQ(i, samples().size() - 1); // NULL <> 7 is not true: the last row is left out

    auto nulls = RowReader::run(db(), QStringLiteral("SELECT n, t FROM rr WHERE n IS NULL"));
    ASSERT_TRUE(nulls && *nulls->next());
    EXPECT_TRUE(nulls->isNull(0));
    EXPECT_EQ(nulls->integer(0), 0);
    EXPECT_TRUE(nulls->value(0).isNull());
    EXPECT_FALSE(*nulls->next());
}

// A value of every kind a caller binds finds its row, and comes back as it went in.
TEST_P(RowReaderTest, BindsOfEveryKindFindTheirRow)
{
    const bool server = db().backend() == Backend::Postgres;
    ASSERT_TRUE(db().exec(server ? QStringLiteral("CREATE TABLE rb (w BIGINT, b BOOLEAN, r DOUBLE PRECISION, y BYTEA, d DATE, t TIME(0), s TEXT)")
                                 : QStringLiteral("CREATE TABLE rb (w INTEGER, b INTEGER, r REAL, y BLOB, d TEXT, t TEXT, s TEXT)")));
    const QByteArray bytes("\0\x01'\"\\\xff", 6);
    const QVariantList row {QVariant(qint64(1) << 40), true, 0.1, bytes, QDate(2026, 2, 28), QTime(23, 59, 58), QStringLiteral("it's €")};
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO rb (w, b, r, y, d, t, s) VALUES (?, ?, ?, ?, ?, ?, ?)"), row));
    const QStringList columns {QStringLiteral("w"), QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("y"),
                               QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("s")};
    for (int i = 0; i < columns.size(); ++i) {
        // A ? inside quoted text is no placeholder.
        auto r = RowReader::run(db(), QStringLiteral("SELECT w, b, r, y, d, t, s, '?' FROM rb WHERE %1 = ?").arg(columns.at(i)), {row.at(i)});
        ASSERT_TRUE(r) << columns.at(i).toStdString() << ": " << r.error().text.toStdString();
        auto more = r->next();
        ASSERT_TRUE(more && *more) << columns.at(i).toStdString();
        EXPECT_EQ(r->integer(0), qint64(1) << 40);
        EXPECT_TRUE(r->logical(1));
        EXPECT_DOUBLE_EQ(r->value(2).toDouble(), 0.1);
        EXPECT_EQ(r->value(3).toByteArray(), bytes);
        EXPECT_EQ(r->date(4), QDate(2026, 2, 28));
        EXPECT_EQ(r->time(5), QTime(23, 59, 58));
        EXPECT_EQ(r->text(6), QStringLiteral("it's €"));
        EXPECT_EQ(r->text(7), QStringLiteral("?"));
    }
}

// Dates and times come back as stored, through the walks of both kinds.
TEST_P(RowReaderTest, WalksReadDatesTimesAndTextOfEveryCharacter)
{
    Table<EventRow> events(db());
    const QList<EventRow> rows {
        {3, QDate(2026, 12, 13), QTime(23, 59, 58), QStringLiteral("ADM"), 0, everyByte()},
        {3, QDate(1999, 1, 1), QTime(0, 0, 0), QStringLiteral("AB"), 0, QString()},
        {4, QDate(2000, 2, 29), QTime(12, 0, 1), QStringLiteral(""), 0, QStringLiteral("no user")},
    };
    for (const auto &e : rows)
        ASSERT_TRUE(events.insert(e));
    const Where w = Where().ge(QStringLiteral("ProjCode"), 3).blockRows(2); // the third row comes in a second block
    QList<EventRow> typed;
    ASSERT_TRUE(events.walk(w, [&](const EventRow &e) {
        typed << e;
        return true;
    }));
    QList<QVariantList> untyped;
    ASSERT_TRUE(events.access().walk(w, [&](const QVariantList &v) {
        untyped << v;
        return true;
    }));
    // Key order: project, date, time, user.
    const QList<int> order {1, 0, 2};
    ASSERT_EQ(typed.size(), 3);
    ASSERT_EQ(untyped.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const EventRow &want = rows.at(order.at(i));
        for (const EventRow &got : {typed.at(i), Table<EventRow>::fromValues(untyped.at(i))}) {
            EXPECT_EQ(got.ProjCode, want.ProjCode) << i;
            EXPECT_EQ(got.Date, want.Date) << i;
            EXPECT_EQ(got.Time, want.Time) << i;
            EXPECT_EQ(got.User, want.User) << i;
            EXPECT_EQ(got.Desc, want.Desc.isNull() ? QStringLiteral("") : want.Desc) << i;
        }
    }
}

// A walk of some fields leaves the others empty, as they were before the walk read them.
TEST_P(RowReaderTest, FieldsNotReadStayEmpty)
{
    FileRow f;
    f.ProjCode = 7;
    f.Filename = QStringLiteral("a.pas");
    f.Description = QStringLiteral("described");
    f.VerNo = 107;
    f.CheckInDate = QDate(2026, 1, 2);
    ASSERT_TRUE(Table<FileRow>(db()).insert(f));
    QList<FileRow> read;
    ASSERT_TRUE(
        Table<FileRow>(db()).walk(Where().eq(QStringLiteral("ProjCode"), 7).fields({QStringLiteral("VerNo")}), [&](const FileRow &r) {
            read << r;
            return true;
        }));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().Filename, QStringLiteral("a.pas")); // a key field: always read
    EXPECT_EQ(read.first().VerNo, 107);
    EXPECT_TRUE(read.first().Description.isEmpty());
    EXPECT_FALSE(read.first().CheckInDate.isValid());

    // No date or time stored: read as invalid ones.
    f.Filename = QStringLiteral("b.pas");
    f.CheckInDate = {};
    ASSERT_TRUE(Table<FileRow>(db()).insert(f));
    auto b = Table<FileRow>(db()).first(Where().eq(QStringLiteral("ProjCode"), 7).eq(QStringLiteral("Filename"), f.Filename));
    ASSERT_TRUE(b && *b);
    EXPECT_EQ((*b)->Description, f.Description);
    EXPECT_FALSE((*b)->CheckInDate.isValid());
    EXPECT_FALSE((*b)->CheckInTime.isValid());
}

TEST_P(RowReaderTest, FaultsAreReportedAndCounted)
{
    const auto before = db().counts().statements;
    auto bad = RowReader::run(db(), QStringLiteral("SELECT nosuchcolumn FROM EVENTS"));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().text.startsWith(QStringLiteral("Database error ("))) << bad.error().text.toStdString();
    EXPECT_EQ(db().counts().statements, before + 1);

    faults::failNth(1);
    auto failed = RowReader::run(db(), QStringLiteral("SELECT 1"));
    faults::failNth(0);
    EXPECT_FALSE(failed);
}

// A walk read in small blocks gives every row once, in the order one block would, whichever
// fields the conditions fix and however the order repeats a field (names equal but for case).
TEST_P(RowReaderTest, WalksInSmallBlocksMatchOneBlockForEveryOrderAndFilter)
{
    Table<FileRow> files(db());
    const QStringList names {QStringLiteral("b.c"), QStringLiteral("B.c"), QStringLiteral("a.c"), QStringLiteral("A.C"),
                             QStringLiteral("c.c"), QStringLiteral("a.C"), QStringLiteral("d.c")};
    for (int proj : {1, 2})
        for (int i = 0; i < names.size(); ++i) {
            FileRow f;
            f.ProjCode = proj;
            f.Filename = names.at(i);
            f.CatCode = i % 2;
            ASSERT_TRUE(files.insert(f));
        }
    const QString category = QStringLiteral("Category");
    struct Case
    {
        const char *what;
        Where where;
    };
    const QList<Case> cases {
        {"primary key", Where()},
        {"primary key, one project", Where().eq(QStringLiteral("ProjCode"), 2)},
        {"category index", Where().orderBy(category)},
        {"category index, one project", Where().eq(QStringLiteral("ProjCode"), 1).orderBy(category)},
        {"category index, one category", Where().eq(QStringLiteral("ProjCode"), 1).eq(QStringLiteral("CatCode"), 0).orderBy(category)},
        {"category index descending", Where().eq(QStringLiteral("ProjCode"), 1).orderBy(category).descending()},
        {"the whole key fixed", Where().eq(QStringLiteral("ProjCode"), 1).eq(QStringLiteral("Filename"), QStringLiteral("a.C"))},
    };
    const auto walked = [&](Where w, int block) {
        QStringList seen;
        EXPECT_TRUE(files.walk(w.blockRows(block), [&](const FileRow &f) {
            seen << QString::number(f.ProjCode) + QLatin1Char('/') + f.Filename;
            return true;
        }));
        return seen;
    };
    for (const auto &c : cases) {
        const QStringList whole = walked(c.where, 1000);
        EXPECT_FALSE(whole.isEmpty()) << c.what;
        for (int block : {1, 2, 3})
            EXPECT_EQ(walked(c.where, block), whole) << c.what << ", blocks of " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RowReaderTest, ::testing::ValuesIn(test::backends()), test::backendName);
