#include "ReportData.h"

#include "db/TableAccess.h"

#include <QHash>
#include <utility>

namespace orv::tools {

namespace {

// A read-only transaction whose statements all see one state of the data: the embedded engine holds
// its shared lock from the first read to the end, the server reads one snapshot. Inside a
// transaction already open, the reads simply join it.
class ReadSnapshot
{
public:
    explicit ReadSnapshot(db::Database &db)
        : m_db(db)
    {
        if (db.inTransaction())
            return;
        auto begun = db.exec(db.backend() == db::Backend::Sqlite ? QStringLiteral("BEGIN DEFERRED")
                                                                 : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        if (begun)
            m_open = true;
        else
            m_status = fail(begun.error());
    }
    ~ReadSnapshot() { end(); }
    const Status &started() const { return m_status; }
    void end()
    {
        if (std::exchange(m_open, false))
            m_db.exec(QStringLiteral("COMMIT"));
    }

private:
    db::Database &m_db;
    Status m_status;
    bool m_open = false;
};

} // namespace

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString notSpecifiedText()
{
    return QStringLiteral("[Not Specified]");
}

QString unknownText()
{
    return QStringLiteral("[Unknown]");
}

QString purgingText(int purge, int purgeAfter, int purgePeriod)
{
    if (purge != 1 || (purgePeriod != 0 && purgePeriod != 1))
        return QStringLiteral("Never");
    return QStringLiteral("After %1 %2").arg(purgeAfter).arg(purgePeriod == 0 ? QStringLiteral("Revisions") : QStringLiteral("Days"));
}

QString loggingText(int eventLogging)
{
    switch (eventLogging) {
    case 1:
        return QStringLiteral("Minimal");
    case 2:
        return QStringLiteral("Comprehensive");
    default:
        return QStringLiteral("Never");
    }
}

Result<QList<UserReportLine>> userReportLines(db::Database &db)
{
    ReadSnapshot snapshot(db);
    ORV_TRY(snapshot.started());
    auto users = db::Table<db::UserRow>(db).rows();
    auto actives = db::Table<db::ActiveRow>(db).rows();
    auto projects = db::Table<db::ProjectRow>(db).rows();
    if (!users || !actives || !projects)
        return fail(!users ? users.error() : !actives ? actives.error() : projects.error());
    snapshot.end();

    QHash<QString, db::ActiveRow> activeOf;
    for (const auto &a : *actives)
        activeOf.insert(a.UserInits, a);
    QHash<qint32, QString> projectName;
    for (const auto &p : *projects)
        projectName.insert(p.Code, p.Description);

    QList<UserReportLine> out;
    out.reserve(users->size());
    for (const auto &u : *users) {
        UserReportLine line {u, yesNo(u.Password1 != 0), notSpecifiedText(), notSpecifiedText()};
        if (auto a = activeOf.constFind(u.UserInits); a != activeOf.cend()) {
            line.localDir = a->LocalDir;
            line.activeProject = projectName.value(a->Code, unknownText());
        }
        out.append(std::move(line));
    }
    return out;
}

Result<QList<ProjectReportLine>> projectReportLines(db::Database &db)
{
    ReadSnapshot snapshot(db);
    ORV_TRY(snapshot.started());
    auto projects = db::Table<db::ProjectRow>(db).rows();
    auto users = db::Table<db::UserRow>(db).rows(db::Where().fields({QStringLiteral("UserInits"), QStringLiteral("Fullname")}));
    if (!projects || !users)
        return fail(!projects ? projects.error() : users.error());
    snapshot.end();

    QHash<QString, QString> fullname;
    for (const auto &u : *users)
        fullname.insert(u.UserInits, u.Fullname);

    QList<ProjectReportLine> out;
    out.reserve(projects->size());
    for (const auto &p : *projects)
        out.append({p, purgingText(p.Purge, p.PurgeAfter, p.PurgePeriod), loggingText(p.EventLogging),
                    fullname.value(p.Originator, unknownText())});
    return out;
}

} // namespace orv::tools
