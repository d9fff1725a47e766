/*
 * Fills the events table with a few rows and compares what an EventListing hands back with the
 * expected order and counts, on each backend. A listing is used in a fixed sequence: open settles
 * which rows belong to it, readMore pulls them in block by block, and rowsAt and sortBy then work
 * on the rows read so far. The fixture empties the table before each test, so the totals are
 * exact.
 */
#include "TestDb.h"

#include "db/TableAccess.h"
#include "messaging/EventListing.h"

namespace orv::test {
namespace {

using messaging::EventListing;

class EventListingTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // An ASSERT in the base set-up returns only from that function, so its failure has to be
        // checked here before the session is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(events().remove(db::Where()));
    }
    db::Table<db::EventRow> events() { return db::Table<db::EventRow>(m_session->db()); }
    void add(qint32 proj, const QDate &date, const QTime &time, const QString &user, const QString &text)
    {
        ASSERT_TRUE(events().insert(db::EventRow {proj, date, time, user, 0, text}));
    }
    static QStringList texts(const EventListing &listing)
    {
        // size() counts the rows read so far, not total(): after readMore(4) of ten rows this
        // gives four texts.
        auto rows = listing.rowsAt(0, int(listing.size()));
        EXPECT_TRUE(rows);
        QStringList out;
        for (const auto &e : rows ? *rows : QList<db::EventRow>())
            out << e.Desc;
        return out;
    }
    EventListing opened(std::optional<qint32> proj = std::nullopt)
    {
        // Without a project the listing covers all projects.
        auto listing = EventListing::open(m_session->db(), {proj, {}, {}});
        EXPECT_TRUE(listing);
        return std::move(*listing);
    }
};

TEST_P(EventListingTest, ReadsTheRowsPresentAtItsOpeningInKeyOrderBlockByBlock)
{
    EventListing empty = opened();
    EXPECT_TRUE(empty.atEnd());
    // value_or(-1) keeps a failed read apart from a true count of 0.
    EXPECT_EQ(empty.readMore(10).value_or(-1), 0);

    const QDate d(2026, 4, 1);
    for (int i = 9; i >= 0; --i) // written backwards: the order comes from the key
        add(i < 5 ? 1 : 2, d, QTime(8, 0).addSecs(i), QStringLiteral("AB"), QString::number(i));
    EventListing all = opened();
    // Project 0 would sort before the others, so if it were listed the first block would begin
    // with "later".
    add(0, d, QTime(7, 0), QStringLiteral("AB"), QStringLiteral("later")); // after the opening: not listed
    EXPECT_EQ(all.total().value_or(-1), 10);
    EXPECT_EQ(all.readMore(4).value_or(-1), 4);
    EXPECT_EQ(texts(all), (QStringList {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_FALSE(all.atEnd());
    EXPECT_EQ(all.readMore(4).value_or(-1), 4);
    EXPECT_EQ(all.readMore(4).value_or(-1), 2);
    EXPECT_TRUE(all.atEnd());
    EXPECT_EQ(texts(all).join(QString()), QStringLiteral("0123456789"));
    // Positions 8 to 12 are asked for, but only 8 and 9 exist, so the range is cut to two rows.
    auto middle = all.rowsAt(8, 5);
    ASSERT_TRUE(middle);
    ASSERT_EQ(middle->size(), 2);
    EXPECT_EQ(middle->at(1).Desc, QStringLiteral("9"));
    EXPECT_EQ(middle->at(1).Time, QTime(8, 0, 9));
    EXPECT_TRUE(all.rowsAt(10, 5)->isEmpty());

    EventListing two = opened(2);
    EXPECT_EQ(two.total().value_or(-1), 5);
    EXPECT_EQ(two.readMore(100).value_or(-1), 5);
    EXPECT_EQ(texts(two).join(QString()), QStringLiteral("56789"));
}

TEST_P(EventListingTest, SortsTheRowsReadByTheTextOfAColumn)
{
    // Display texts in US English: dates "9/30/26" and "10/1/26", times "9:00:00 AM" and "10:00:00 AM".
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Key order is project, date, time, which gives a, B, c and then the B of project 2.
    add(1, QDate(2026, 9, 30), QTime(10, 0), QStringLiteral("ZED"), QStringLiteral("a"));
    add(1, QDate(2026, 10, 1), QTime(9, 0), QStringLiteral("AB"), QStringLiteral("B"));
    add(1, QDate(2026, 10, 1), QTime(10, 0), QStringLiteral("AB"), QStringLiteral("c"));
    add(2, QDate(2026, 9, 30), QTime(9, 0), QStringLiteral("CD"), QStringLiteral("B"));
    struct Case
    {
        EventListing::Column column;
        QString order; // the texts of the rows, in the order sorted
    };
    const QList<Case> cases = {
        {EventListing::DateColumn, QStringLiteral("BcaB")}, // "10/1/26" < "9/30/26"; ties keep key order
        {EventListing::TimeColumn, QStringLiteral("acBB")}, // "10:00:00 AM" < "9:00:00 AM"
        {EventListing::UserColumn, QStringLiteral("BcBa")},
        {EventListing::DescColumn, QStringLiteral("BBac")}, // upper case first, byte by byte
    };
    EventListing listing = opened();
    ASSERT_TRUE(listing.readMore(10));
    EXPECT_EQ(texts(listing).join(QString()), QStringLiteral("aBcB")); // key order
    // One listing is sorted again and again, yet ties fall back to key order, not to the previous
    // sort: the date sort leaves "BcaB", and the time sort still puts a before c.
    for (const auto &c : cases) {
        ASSERT_TRUE(listing.sortBy(c.column, us));
        EXPECT_EQ(texts(listing).join(QString()), c.order) << "column " << c.column;
    }

    // A load stopped early sorts only the rows it read.
    EventListing part = opened();
    ASSERT_TRUE(part.readMore(2));
    ASSERT_TRUE(part.sortBy(EventListing::DescColumn, us));
    // The first two rows by key are a and B; sorting swaps them and reads no more.
    EXPECT_EQ(texts(part).join(QString()), QStringLiteral("Ba"));
}

INSTANTIATE_TEST_SUITE_P(Backends, EventListingTest, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
