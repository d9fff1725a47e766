#include "TestDb.h"

#include "db/TableAccess.h"
#include "messaging/EventListing.h"
#include "tools/ReportData.h"

namespace orv::test {
namespace {

using namespace orv::tools;

class ReportData : public DbTest
{
protected:
    template<class Row>
    void insert(const Row &row)
    {
        ASSERT_TRUE(db::Table<Row>(m_session->db()).insert(row));
    }
    void addProject(int code, const QString &name, const QString &originator, int purge = 0, int after = 0, int period = 0, int logging = 2)
    {
        db::ProjectRow p;
        p.Code = code;
        p.Description = name;
        p.MasterDir = m_data->dir() + QStringLiteral("/m") + QString::number(code);
        p.Originator = originator;
        p.Purge = purge;
        p.PurgeAfter = after;
        p.PurgePeriod = period;
        p.EventLogging = logging;
        insert(p);
    }
    void addUser(const QString &inits, const QString &name, qint32 password = 0)
    {
        db::UserRow u;
        u.UserInits = inits;
        u.Fullname = name;
        u.Password1 = password;
        insert(u);
    }
    void addEvent(qint32 proj, const QDate &date, const QTime &time, const QString &user, const QString &text)
    {
        insert(db::EventRow {proj, date, time, user, 0, text});
    }
    QStringList eventTexts(std::optional<qint32> proj, const std::function<void()> &duringWalk = {}, int block = 2)
    {
        QStringList out;
        auto walked = messaging::walkEvents(
            m_session->db(), messaging::EventFilter {proj, {}, {}},
            [&](const db::EventRow &e) {
                out << QStringLiteral("%1 %2").arg(e.ProjCode).arg(e.Desc);
                if (duringWalk && out.size() == 1)
                    duringWalk();
                return true;
            },
            block);
        EXPECT_TRUE(walked) << (walked ? "" : walked.error().text.toStdString());
        return out;
    }
};

TEST_P(ReportData, UserListShowsEveryAccountInInitialsOrderWithItsActiveProject)
{
    addProject(3, QStringLiteral("Sales <b>Ledger</b>"), QStringLiteral("ADM"));
    addUser(QStringLiteral("ZZ"), QStringLiteral("Zoë Zimmer"), 1234);
    addUser(QStringLiteral("AB"), QStringLiteral("Alice Brown"));
    addUser(QStringLiteral("CD"), QStringLiteral("Carl Dahl"));
    db::Table<db::ActiveRow>(m_session->db()).remove(db::Where());
    insert(db::ActiveRow {QStringLiteral("AB"), 3, QStringLiteral("/home/ab/work")});
    insert(db::ActiveRow {QStringLiteral("CD"), 7, QStringLiteral("/home/cd/old")}); // project 7 was deleted

    auto lines = userReportLines(m_session->db());
    ASSERT_TRUE(lines);
    QStringList got;
    for (const auto &l : *lines)
        got << QStringList {l.user.UserInits, l.passworded, l.localDir, l.activeProject}.join(QLatin1Char('|'));
    // Every account, the support account too, by initials.
    const QStringList inits = [&] {
        QStringList i;
        for (const auto &l : *lines)
            i << l.user.UserInits;
        return i;
    }();
    EXPECT_TRUE(inits.contains(QStringLiteral("KOPA")));
    QStringList sorted = inits;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(inits, sorted);
    EXPECT_TRUE(got.contains(QStringLiteral("AB|No|/home/ab/work|Sales <b>Ledger</b>"))) << got.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("CD|No|/home/cd/old|[Unknown]")));
    EXPECT_TRUE(got.contains(QStringLiteral("ZZ|Yes|[Not Specified]|[Not Specified]")));
}

TEST_P(ReportData, ProjectListComputesPurgingLoggingAndHeadProgrammer)
{
    addUser(QStringLiteral("AB"), QStringLiteral("Alice Brown"));
    struct Case
    {
        int code;
        QString originator;
        int purge, after, period, logging;
        QString expected; // purging|logging|head programmer
    };
    const QList<Case> cases = {
        {1, QStringLiteral("AB"), 1, 10, 0, 0, QStringLiteral("After 10 Revisions|Never|Alice Brown")},
        {2, QStringLiteral("AB"), 1, 30, 1, 1, QStringLiteral("After 30 Days|Minimal|Alice Brown")},
        {3, QStringLiteral("GONE"), 0, 10, 0, 2, QStringLiteral("Never|Comprehensive|[Unknown]")},
        {4, QString(), 1, 5, 2, 3, QStringLiteral("Never|Never|[Unknown]")}, // undefined period and level
    };
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) // inserted backwards: the report orders by code
        addProject(it->code, QStringLiteral("P%1").arg(it->code), it->originator, it->purge, it->after, it->period, it->logging);

    auto lines = projectReportLines(m_session->db());
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const auto &l = lines->at(i);
        EXPECT_EQ(l.project.Code, cases.at(i).code);
        EXPECT_EQ(QStringList({l.purging, l.logging, l.headProgrammer}).join(QLatin1Char('|')), cases.at(i).expected)
            << "project " << l.project.Code;
    }
}

TEST_P(ReportData, EventReportWalksKeyOrderAndOnlyTheEventsPresentAtItsStart)
{
    ASSERT_TRUE(db::Table<db::EventRow>(m_session->db()).remove(db::Where()));
    EXPECT_TRUE(eventTexts(std::nullopt).isEmpty());

    const QDate d(2026, 3, 1);
    addEvent(2, d, QTime(9, 0), QStringLiteral("AB"), QStringLiteral("b"));
    addEvent(1, d.addDays(1), QTime(8, 0), QStringLiteral("AB"), QStringLiteral("c"));
    addEvent(1, d, QTime(10, 0), QStringLiteral("ADM"), QStringLiteral("a2"));
    addEvent(1, d, QTime(10, 0), QStringLiteral("AB"), QStringLiteral("a1"));

    // Events appended while the report runs, before and after the reading place, stay out.
    EXPECT_EQ(eventTexts(std::nullopt,
                         [&] {
                             addEvent(0, d, QTime(1, 0), QStringLiteral("AB"), QStringLiteral("late-early"));
                             addEvent(9, d, QTime(1, 0), QStringLiteral("AB"), QStringLiteral("late-last"));
                         }),
              QStringList({QStringLiteral("1 a1"), QStringLiteral("1 a2"), QStringLiteral("1 c"), QStringLiteral("2 b")}));
    EXPECT_EQ(eventTexts(1), QStringList({QStringLiteral("1 a1"), QStringLiteral("1 a2"), QStringLiteral("1 c")}));
    EXPECT_TRUE(eventTexts(5).isEmpty());
}

// The detail report of one project: categories by name with their files (those of a deleted
// category under "[Unknown]"), the check-outs with their holders, and the last fifty events.
TEST_P(ReportData, ProjectDetailCountsCategoriesListsCheckOutsAndTheLastFiftyEvents)
{
    addUser(QStringLiteral("AB"), QStringLiteral("Alice Brown"));
    addProject(1, QStringLiteral("Shop"), QStringLiteral("AB"));
    addProject(2, QStringLiteral("Other"), QStringLiteral("AB"));
    insert(db::CatRow {1, QStringLiteral("Zeta"), 1});
    insert(db::CatRow {1, QStringLiteral("Miscellaneous"), 0});
    insert(db::CatRow {1, QStringLiteral("Empty"), 2});
    insert(db::CatRow {2, QStringLiteral("Miscellaneous"), 0});
    const auto file = [&](qint32 proj, const QString &name, int cat, const QString &holder) {
        db::FileRow f;
        f.ProjCode = proj;
        f.Filename = name;
        f.CatCode = cat;
        f.Status = holder.isEmpty() ? 1 : 2;
        f.LastEdit = holder.isEmpty() ? QStringLiteral("AB") : holder;
        f.VerNo = 103;
        insert(f);
    };
    file(1, QStringLiteral("c.c"), 0, {});
    file(1, QStringLiteral("b.c"), 0, QStringLiteral("AB"));
    file(1, QStringLiteral("a.c"), 0, QStringLiteral("GONE"));
    file(1, QStringLiteral("z.c"), 1, {});
    file(1, QStringLiteral("lost.c"), 7, {}); // its category was deleted
    file(2, QStringLiteral("other.c"), 0, QStringLiteral("AB"));
    ASSERT_TRUE(db::Table<db::EventRow>(m_session->db()).remove(db::Where()));
    for (int i = 1; i <= 60; ++i)
        addEvent(1, QDate(2026, 3, 1).addDays(i / 30), QTime(8, 0).addSecs(60 * i), QStringLiteral("AB"), QStringLiteral("e%1").arg(i));
    addEvent(2, QDate(2027, 1, 1), QTime(8, 0), QStringLiteral("AB"), QStringLiteral("other project"));

    auto detail = projectDetailReport(m_session->db(), 1);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->has_value());
    const ProjectDetailReport &d = **detail;
    EXPECT_EQ(d.project.project.Description, QStringLiteral("Shop"));
    EXPECT_EQ(d.project.headProgrammer, QStringLiteral("Alice Brown"));
    QStringList categories;
    for (const auto &c : d.categories)
        categories << QStringLiteral("%1=%2").arg(c.name).arg(c.files);
    EXPECT_EQ(categories, (QStringList {QStringLiteral("Empty=0"), QStringLiteral("Miscellaneous=3"), QStringLiteral("Zeta=1"),
                                        QStringLiteral("[Unknown]=1")}));
    QStringList out;
    for (const auto &c : d.checkedOut)
        out << QStringLiteral("%1 %2 %3").arg(c.fileName, c.user).arg(c.verNo);
    EXPECT_EQ(out, (QStringList {QStringLiteral("a.c GONE 103"), QStringLiteral("b.c AB (Alice Brown) 103")}));
    ASSERT_EQ(d.events.size(), ProjectDetailReport::kEvents);
    EXPECT_EQ(d.events.first().Desc, QStringLiteral("e11")); // the last fifty, oldest first
    EXPECT_EQ(d.events.last().Desc, QStringLiteral("e60"));

    auto none = projectDetailReport(m_session->db(), 42);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportData, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
