/*
 * Gathers the data for the user list, the project list and the detail view of one project, and
 * turns stored codes into readable texts. Each report function opens a ReadSnapshot, runs all its
 * queries, checks them together, and ends the snapshot before it builds its lines in memory. The
 * lines are joined through hashes keyed by initials or codes, and a reference that leads nowhere
 * shows a placeholder or the bare initials instead of failing the report.
 */
#include "ReportData.h"

#include "db/TableAccess.h"

#include <QHash>

#include <algorithm>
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
        // m_open stays false here, so end() will not commit a transaction that belongs to the
        // caller.
        if (db.inTransaction())
            return;
        // Neither statement reads data yet: SQLite takes its lock at the first read, and
        // PostgreSQL fixes the snapshot at the first query. All reads of a report must therefore
        // come before end().
        auto begun = db.exec(db.backend() == db::Backend::Sqlite ? QStringLiteral("BEGIN DEFERRED")
                                                                 : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        if (begun)
            m_open = true;
        else
            m_status = fail(begun.error());
    }
    // Covers the early returns after a failed query.
    ~ReadSnapshot() { end(); }
    const Status &started() const { return m_status; }
    void end()
    {
        // The flag is cleared as it is read, so an explicit end() followed by the destructor
        // commits once.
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
    // Values (1, 5, 0) give "After 5 Revisions" and (1, 5, 1) give "After 5 Days"; a period of 2
    // gives "Never" whatever the count.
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
    // Ended before the lines are built, so the database is not held during work that needs only
    // memory.
    snapshot.end();

    QHash<QString, db::ActiveRow> activeOf;
    // insert() replaces an earlier entry, so if a user had several active rows the last one read
    // would count.
    for (const auto &a : *actives)
        activeOf.insert(a.UserInits, a);
    QHash<qint32, QString> projectName;
    for (const auto &p : *projects)
        projectName.insert(p.Code, p.Description);

    QList<UserReportLine> out;
    out.reserve(users->size());
    for (const auto &u : *users) {
        UserReportLine line {u, yesNo(u.Password1 != 0), notSpecifiedText(), notSpecifiedText()};
        // A user without an active row keeps "[Not Specified]" in both fields. With a row whose
        // project is gone, the directory is shown and the project reads "[Unknown]".
        if (auto a = activeOf.constFind(u.UserInits); a != activeOf.cend()) {
            line.localDir = a->LocalDir;
            line.activeProject = projectName.value(a->Code, unknownText());
        }
        out.append(std::move(line));
    }
    return out;
}

namespace {

Result<QHash<QString, QString>> fullnames(db::Database &db)
{
    // Only the two columns used here are requested; the other fields of these rows must not be
    // relied on.
    auto users = db::Table<db::UserRow>(db).rows(db::Where().fields({QStringLiteral("UserInits"), QStringLiteral("Fullname")}));
    if (!users)
        return fail(users.error());
    QHash<QString, QString> out;
    for (const auto &u : *users)
        out.insert(u.UserInits, u.Fullname);
    return out;
}

ProjectReportLine projectLine(const db::ProjectRow &p, const QHash<QString, QString> &fullname)
{
    return {p, purgingText(p.Purge, p.PurgeAfter, p.PurgePeriod), loggingText(p.EventLogging), fullname.value(p.Originator, unknownText())};
}

} // namespace

Result<QList<ProjectReportLine>> projectReportLines(db::Database &db)
{
    ReadSnapshot snapshot(db);
    ORV_TRY(snapshot.started());
    auto projects = db::Table<db::ProjectRow>(db).rows();
    auto fullname = fullnames(db);
    if (!projects || !fullname)
        return fail(!projects ? projects.error() : fullname.error());
    snapshot.end();

    QList<ProjectReportLine> out;
    out.reserve(projects->size());
    for (const auto &p : *projects)
        out.append(projectLine(p, *fullname));
    return out;
}

Result<std::optional<ProjectDetailReport>> projectDetailReport(db::Database &db, qint32 code)
{
    ReadSnapshot snapshot(db);
    ORV_TRY(snapshot.started());
    const auto inProject = [code] { return db::Where().eq(QStringLiteral("ProjCode"), code); };
    auto project = db::Table<db::ProjectRow>(db).first(db::Where().eq(QStringLiteral("Code"), code));
    auto fullname = fullnames(db);
    auto cats = db::Table<db::CatRow>(db).rows(inProject());
    auto files = db::Table<db::FileRow>(db).rows(
        inProject().fields({QStringLiteral("Filename"), QStringLiteral("Status"), QStringLiteral("LastEdit"), QStringLiteral("CatCode"),
                            QStringLiteral("VerNo")}));
    // Descending order with a limit picks the newest events; they are turned round at the end to
    // read oldest first.
    auto events = db::Table<db::EventRow>(db).rows(inProject().descending().limit(ProjectDetailReport::kEvents));
    if (!project || !fullname || !cats || !files || !events)
        return fail(!project    ? project.error()
                    : !fullname ? fullname.error()
                    : !cats     ? cats.error()
                    : !files    ? files.error()
                                : events.error());
    snapshot.end();
    // A missing project is a successful, empty result, distinct from the query failures above.
    if (!*project)
        return std::optional<ProjectDetailReport>();

    ProjectDetailReport out;
    out.project = projectLine(**project, *fullname);
    QHash<int, int> filesIn;
    for (const auto &f : *files) {
        filesIn[f.CatCode] += 1;
        if (f.Status == 2) {
            // A holder without an account, or with an empty full name, is shown by initials alone.
            const QString name = fullname->value(f.LastEdit);
            out.checkedOut.append({f.Filename, name.isEmpty() ? f.LastEdit : QStringLiteral("%1 (%2)").arg(f.LastEdit, name), f.VerNo});
        }
    }
    // take() removes each count as it is used, so what stays in filesIn belongs to categories that
    // no longer exist. Files in categories 1, 1 and 7 with only category 1 present give 2 for it
    // and 1 under "[Unknown]". A category without files gets 0.
    for (const auto &c : *cats) // in key order: by name
        out.categories.append({c.Description, int(filesIn.take(c.CatCode))});
    int orphans = 0;
    for (int n : std::as_const(filesIn))
        orphans += n;
    if (orphans > 0)
        out.categories.append({unknownText(), orphans});
    out.events = *events;
    std::reverse(out.events.begin(), out.events.end());
    return std::optional<ProjectDetailReport>(std::move(out));
}

} // namespace orv::tools
