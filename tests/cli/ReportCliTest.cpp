#include "CliFixture.h"

#include "EventLog.h"
#include "db/TableAccess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace orv;
using namespace orv::test;

namespace {

// Reports written by orvane-cli, read back with poppler's pdftotext and pdfinfo.
class ReportCli : public CliFixture
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) are not installed";
        CliFixture::SetUp();
        if (stopped())
            return;
        auto db = db::Database::open(m_data->location());
        ASSERT_TRUE(db);
        m_db = std::move(*db);
        ASSERT_TRUE(db::Table<db::EventRow>(*m_db).remove(db::Where()));
    }

    template<class Row>
    void insert(const Row &row)
    {
        ASSERT_TRUE(db::Table<Row>(*m_db).insert(row));
    }
    void addEvent(qint32 proj, int minute, const QString &user, const QString &text)
    {
        insert(db::EventRow {proj, QDate(2026, 5, 4), QTime(9, 0).addSecs(60 * minute), user, 0, text});
    }
    QString pdf(const QString &name) const { return QDir(m_files.path()).filePath(name); }
    // Runs the report; returns the page count it printed.
    int report(const QStringList &args, const QString &file)
    {
        const auto r = m_cli->run(QStringList {QStringLiteral("report")} << args << QStringLiteral("--pdf") << file);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto m = QRegularExpression(QStringLiteral("^Pages: (\\d+)$")).match(r.out.trimmed());
        EXPECT_TRUE(m.hasMatch()) << r.out.toStdString();
        return m.captured(1).toInt();
    }
    static QString tool(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static QString text(const QString &file)
    {
        return tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    }
    static QString info(const QString &file, const QString &field)
    {
        const auto m = QRegularExpression(QStringLiteral("^%1:\\s+(.*)$").arg(field), QRegularExpression::MultilineOption)
                           .match(tool(QStringLiteral("pdfinfo"), {file}));
        return m.captured(1).trimmed();
    }

    std::unique_ptr<db::Database> m_db;
};

TEST_P(ReportCli, UserAndProjectListsPrintTheirFieldsAndComputedTextsAsPlainText)
{
    db::ProjectRow p;
    p.Code = 1;
    p.Description = QStringLiteral("Sales <b>Ledger</b>");
    p.MasterDir = dir(QStringLiteral("m1"));
    p.Originator = QStringLiteral("GONE"); // the originator's account was deleted
    p.Purge = 1;
    p.PurgeAfter = 10;
    p.VControl = true;
    insert(p);
    p.Code = 2;
    p.Description = QStringLiteral("Archive");
    p.MasterDir = dir(QStringLiteral("m2"));
    p.Originator = QStringLiteral("ZZ");
    p.Purge = 0;
    insert(p);
    db::UserRow u;
    u.UserInits = QStringLiteral("ZZ");
    u.Fullname = QStringLiteral("<b>Zoë</b> Ærøskøbing");
    u.EMailAddress = QStringLiteral("zz@example.org");
    insert(u);
    u.UserInits = QStringLiteral("CD");
    u.Fullname = QStringLiteral("Carl Dahl");
    insert(u);
    ASSERT_TRUE(db::Table<db::ActiveRow>(*m_db).remove(db::Where()));
    insert(db::ActiveRow {QStringLiteral("ZZ"), 1, QStringLiteral("/home/zz/work")});
    insert(db::ActiveRow {QStringLiteral("CD"), 9, QStringLiteral("/home/cd/old")}); // project 9 was deleted

    const QString users = pdf(QStringLiteral("users.pdf"));
    EXPECT_EQ(report({QStringLiteral("users")}, users), 1);
    const QString ut = text(users);
    for (const QString &expected : {QStringLiteral("System User List"), QStringLiteral("Date:"), QStringLiteral("Time:"),
                                    QStringLiteral("Page:"), QStringLiteral("<b>Zoë</b> Ærøskøbing"), QStringLiteral("zz@example.org"),
                                    QStringLiteral("/home/zz/work"), QStringLiteral("Sales <b>Ledger</b>"), QStringLiteral("/home/cd/old"),
                                    QStringLiteral("[Unknown]"), QStringLiteral("[Not Specified]"), QStringLiteral("Account Protected?"),
                                    QStringLiteral("Read-Only Workfiles?"), QStringLiteral("Contact System:"), QStringLiteral("KOPA")})
        EXPECT_TRUE(ut.contains(expected)) << expected.toStdString() << " missing in:\n" << ut.toStdString();
    // By initials.
    EXPECT_LT(ut.indexOf(QStringLiteral("ADM")), ut.indexOf(QStringLiteral("CD ")));
    EXPECT_LT(ut.indexOf(QStringLiteral("KOPA")), ut.indexOf(QStringLiteral("ZZ")));
    EXPECT_TRUE(info(users, QStringLiteral("Page size")).endsWith(QStringLiteral("(A4)")));

    const QString projects = pdf(QStringLiteral("projects.pdf"));
    EXPECT_EQ(report({QStringLiteral("projects")}, projects), 1);
    const QString pt = text(projects);
    for (const QString &expected :
         {QStringLiteral("Global Project List"), QStringLiteral("After 10 Revisions"), QStringLiteral("Never"), QStringLiteral("[Unknown]"),
          QStringLiteral("<b>Zoë</b> Ærøskøbing"), QStringLiteral("Sales <b>Ledger</b>")})
        EXPECT_TRUE(pt.contains(expected)) << expected.toStdString() << " missing in:\n" << pt.toStdString();
    EXPECT_LT(pt.indexOf(QStringLiteral("Sales")), pt.indexOf(QStringLiteral("Archive")));
    EXPECT_TRUE(info(projects, QStringLiteral("Page size")).endsWith(QStringLiteral("(letter)")));
}

TEST_P(ReportCli, AnEmptyEventLogIsOnePageWithTitleAndHeadings)
{
    const QString file = pdf(QStringLiteral("empty.pdf"));
    EXPECT_EQ(report({QStringLiteral("events")}, file), 1);
    EXPECT_EQ(info(file, QStringLiteral("Pages")), QStringLiteral("1"));
    const QString t = text(file);
    for (const QString &expected :
         {QStringLiteral("System Event Log"), QStringLiteral("Project:"), QStringLiteral("Event Description:"), QStringLiteral("Page: 1")})
        EXPECT_TRUE(t.contains(expected)) << expected.toStdString() << " missing in:\n" << t.toStdString();
}

// A description of the longest length wraps inside its band, and the next event starts below it.
TEST_P(ReportCli, ALongDescriptionGrowsItsBandAndTheLogRunsOverPages)
{
    QStringList words;
    for (int i = 0; words.join(QLatin1Char(' ')).size() < 250; ++i)
        words << QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
    const QString longText = words.join(QLatin1Char(' ')).left(255);
    addEvent(1, 0, QStringLiteral("ADM"), longText);
    addEvent(1, 1, QStringLiteral("ADM"), QStringLiteral("NEXTEVENT"));
    for (int i = 0; i < 200; ++i)
        addEvent(2, i, QStringLiteral("AB"), QStringLiteral("event %1 of project two").arg(i));

    const QString file = pdf(QStringLiteral("events.pdf"));
    const int pages = report({QStringLiteral("events")}, file);
    EXPECT_GT(pages, 1);
    EXPECT_EQ(info(file, QStringLiteral("Pages")), QString::number(pages));

    // Word boxes: the long text is on several lines, all above the next event.
    const QString boxes = tool(QStringLiteral("pdftotext"),
                               {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                QStringLiteral("1"), file, QStringLiteral("-")});
    QMap<QString, QPair<double, double>> yOf; // word -> (yMin, yMax)
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        yOf.insert(m.captured(3), {m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    const QString lastWord = longText.section(QLatin1Char(' '), -1);
    ASSERT_TRUE(yOf.contains(QStringLiteral("w000")) && yOf.contains(lastWord) && yOf.contains(QStringLiteral("NEXTEVENT")))
        << boxes.toStdString();
    EXPECT_GT(yOf.value(lastWord).first, yOf.value(QStringLiteral("w000")).second); // wrapped
    EXPECT_LE(yOf.value(lastWord).second, yOf.value(QStringLiteral("NEXTEVENT")).first); // no overlap

    // One project's events only.
    const QString one = pdf(QStringLiteral("one.pdf"));
    db::ProjectRow demo;
    demo.Code = 7;
    demo.Description = QStringLiteral("Demo");
    demo.MasterDir = dir(QStringLiteral("m"));
    insert(demo);
    addEvent(7, 0, QStringLiteral("ADM"), QStringLiteral("ONLYDEMO"));
    EXPECT_EQ(report({QStringLiteral("events"), QStringLiteral("--project"), QStringLiteral("Demo")}, one), 1);
    const QString t = text(one);
    EXPECT_TRUE(t.contains(QStringLiteral("ONLYDEMO")) && !t.contains(QStringLiteral("NEXTEVENT"))) << t.toStdString();

    // The events written without a project, named so.
    const QString none = pdf(QStringLiteral("none.pdf"));
    addEvent(kNoProjectCode, 0, QStringLiteral("ADM"), QStringLiteral("NOPROJECT"));
    EXPECT_EQ(report({QStringLiteral("events"), QStringLiteral("--project"), QStringLiteral("(no project)")}, none), 1);
    const QString n = text(none);
    EXPECT_TRUE(n.contains(QStringLiteral("(no project)")) && n.contains(QStringLiteral("NOPROJECT")) && !n.contains(QStringLiteral("ONLYDEMO")))
        << n.toStdString();
}

// The detail report of a project named, or of the active one; refused without either.
TEST_P(ReportCli, ProjectDetailPrintsCategoriesCheckOutsAndEvents)
{
    db::ProjectRow p;
    p.Code = 3;
    p.Description = QStringLiteral("Shop");
    p.MasterDir = dir(QStringLiteral("m3"));
    insert(p);
    insert(db::CatRow {3, QStringLiteral("Miscellaneous"), 0});
    insert(db::CatRow {3, QStringLiteral("Sources"), 1});
    db::FileRow f;
    f.ProjCode = 3;
    f.Filename = QStringLiteral("held.c");
    f.CatCode = 1;
    f.Status = 2;
    f.LastEdit = QStringLiteral("ADM");
    insert(f);
    addEvent(3, 1, QStringLiteral("ADM"), QStringLiteral("Checked out file 'held.c'."));
    addEvent(4, 2, QStringLiteral("ADM"), QStringLiteral("another project's event"));

    ASSERT_TRUE(db::Table<db::ActiveRow>(*m_db).remove(db::Where()));
    const auto refused = m_cli->run({QStringLiteral("report"), QStringLiteral("project"), QStringLiteral("--pdf"), pdf(QStringLiteral("x.pdf"))});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("You have not specified an\nactive project."))) << refused.err.toStdString();

    const QString named = pdf(QStringLiteral("named.pdf"));
    EXPECT_EQ(report({QStringLiteral("project"), QStringLiteral("--project"), QStringLiteral("Shop")}, named), 1);
    insert(db::ActiveRow {QStringLiteral("ADM"), 3, dir(QStringLiteral("private"))});
    const QString active = pdf(QStringLiteral("active.pdf"));
    EXPECT_EQ(report({QStringLiteral("project")}, active), 1);
    for (const QString &file : {named, active}) {
        const QString t = text(file);
        for (const QString &expected :
             {QStringLiteral("Active Project Detail Report"), QStringLiteral("Project Name:"), QStringLiteral("Shop"),
              QStringLiteral("Categories"), QStringLiteral("Sources"), QStringLiteral("Files Checked Out"), QStringLiteral("held.c"),
              QStringLiteral("Last 50 Events"), QStringLiteral("Checked out file 'held.c'.")})
            EXPECT_TRUE(t.contains(expected)) << expected.toStdString() << " missing in:\n" << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral("another project's event")));
    }
}

// A report names users, their directories and what they did: it is the user's alone, written
// new or over an older one that everybody could read.
TEST_P(ReportCli, AReportIsReadableByTheUserAlone)
{
    const mode_t before = ::umask(022);
    const QString old = pdf(QStringLiteral("old.pdf"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older report");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0644), 0);
    for (const QString &file : {pdf(QStringLiteral("new.pdf")), old}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(report({QStringLiteral("users")}, file), 1);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_TRUE(text(file).contains(QStringLiteral("System User List")));
    }
    ::umask(before);
}

TEST_P(ReportCli, RefusalsLeaveNoFile)
{
    const QString missingDir = pdf(QStringLiteral("no/such/dir/r.pdf"));
    struct Case
    {
        QStringList args;
        int exit;
        QString text;
    };
    const QList<Case> cases = {
        {{QStringLiteral("report"), QStringLiteral("users"), QStringLiteral("--pdf"), missingDir},
         1,
         QStringLiteral("Cannot write the report to '") + missingDir},
        {{QStringLiteral("report"), QStringLiteral("people"), QStringLiteral("--pdf"), pdf(QStringLiteral("x.pdf"))},
         2,
         QStringLiteral("usage: orvane-cli report")},
        {{QStringLiteral("report"), QStringLiteral("users")}, 2, QStringLiteral("usage: orvane-cli report")},
        {{QStringLiteral("report"), QStringLiteral("users"), QStringLiteral("--project"), QStringLiteral("X"), QStringLiteral("--pdf"),
          pdf(QStringLiteral("x.pdf"))},
         2,
         QStringLiteral("usage: orvane-cli report")},
        {{QStringLiteral("report"), QStringLiteral("events"), QStringLiteral("--project"), QStringLiteral("Nope"), QStringLiteral("--pdf"),
          pdf(QStringLiteral("x.pdf"))},
         1,
         QStringLiteral("The project specified no\nlonger exists.")},
    };
    for (const auto &c : cases) {
        const auto r = m_cli->run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(pdf(QStringLiteral("x.pdf"))));
    EXPECT_EQ(QDir(m_files.path()).entryList(QDir::Files), QStringList());
}

TEST_P(ReportCli, EventsStreamAsLinesWithDateAndUserFilters)
{
    insert(db::EventRow {0, QDate(2026, 1, 2), QTime(8, 0), QStringLiteral("AB"), 0, QStringLiteral("old AB")});
    insert(db::EventRow {0, QDate(2026, 3, 1), QTime(8, 0), QStringLiteral("AB"), 0, QStringLiteral("new AB")});
    insert(db::EventRow {0, QDate(2026, 3, 1), QTime(9, 0), QStringLiteral("ADM"), 0, QStringLiteral("new ADM")});
    struct Case
    {
        QStringList filters;
        QStringList texts;
    };
    const QList<Case> cases = {
        {{}, {QStringLiteral("old AB"), QStringLiteral("new AB"), QStringLiteral("new ADM")}},
        {{QStringLiteral("--since"), QStringLiteral("2026-03-01")}, {QStringLiteral("new AB"), QStringLiteral("new ADM")}},
        {{QStringLiteral("--user"), QStringLiteral("ab")}, {QStringLiteral("old AB"), QStringLiteral("new AB")}},
        {{QStringLiteral("--since"), QStringLiteral("2026-03-01"), QStringLiteral("--user"), QStringLiteral("ADM")},
         {QStringLiteral("new ADM")}},
        {{QStringLiteral("--since"), QStringLiteral("2027-01-01")}, {}},
    };
    for (const auto &c : cases) {
        const auto r = m_cli->run(QStringList {QStringLiteral("--json"), QStringLiteral("events")} << c.filters);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList texts;
        for (const auto &row : jsonLines(r.out))
            texts << row.toObject().value(QStringLiteral("text")).toString();
        EXPECT_EQ(texts, c.texts) << c.filters.join(QLatin1Char(' ')).toStdString();
    }
    const auto plain = m_cli->run({QStringLiteral("events"), QStringLiteral("--user"), QStringLiteral("ADM")});
    EXPECT_EQ(plain.out, QStringLiteral("2026-03-01\t09:00:00\tADM\tnew ADM\n"));
    const auto bad = m_cli->run({QStringLiteral("events"), QStringLiteral("--since"), QStringLiteral("yesterday")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("YYYY-MM-DD"))) << bad.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportCli, ::testing::ValuesIn(backends()), backendName);

} // namespace
