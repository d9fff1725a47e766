#include "ReportData.h"

#include "db/TableAccess.h"

#include <QHash>

namespace orv::tools {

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
    db::Transaction snapshot(db, db::Transaction::Kind::Snapshot);
    ORV_TRY(snapshot.started());
    auto users = db::Table<db::UserRow>(db).rows();
    auto actives = db::Table<db::ActiveRow>(db).rows();
    auto projects = db::Table<db::ProjectRow>(db).rows();
    if (!users || !actives || !projects)
        return fail(!users ? users.error() : !actives ? actives.error() : projects.error());
    ORV_TRY(snapshot.commit());

    QHash<QString, db::ActiveRow> activeOf;
    for (const auto &a : *actives)
        activeOf.insert(a.UserInits, a);
    QHash<qint32, QString> projectName;
    for (const auto &p : *projects)
        projectName.insert(p.Code, p.Description);

    QList<UserReportLine> out;
    out.reserve(users->size());
    for (const auto &u : *users) {
        UserReportLine line{u, yesNo(u.Password1 != 0), notSpecifiedText(), notSpecifiedText()};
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
    db::Transaction snapshot(db, db::Transaction::Kind::Snapshot);
    ORV_TRY(snapshot.started());
    auto projects = db::Table<db::ProjectRow>(db).rows();
    auto users = db::Table<db::UserRow>(db).rows(db::Where().fields({QStringLiteral("UserInits"), QStringLiteral("Fullname")}));
    if (!projects || !users)
        return fail(!projects ? projects.error() : users.error());
    ORV_TRY(snapshot.commit());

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

Status walkEventReport(db::Database &db, std::optional<qint32> projCode, const std::function<bool(const db::EventRow &)> &fn)
{
    // The counter only rises, so the events present now are those numbered up to its highest value.
    auto last = db.exec(QStringLiteral("SELECT MAX(%1) FROM %2").arg(db::Database::quote(QStringLiteral("Unique")), db::Database::quote(QStringLiteral("EVENTS"))));
    if (!last)
        return fail(last.error());
    if (!last->next() || last->value(0).isNull())
        return {};
    const qint64 lastUnique = last->value(0).toLongLong();
    last->finish();

    db::Where where;
    if (projCode)
        where.eq(QStringLiteral("ProjCode"), *projCode);
    where.le(QStringLiteral("Unique"), lastUnique);
    return db::Table<db::EventRow>(db).walk(where, fn);
}

} // namespace orv::tools
