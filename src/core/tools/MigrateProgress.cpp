/*
 * Keeps a migration's bookkeeping inside the database being filled, so that an interrupted run can
 * be picked up and an occupied target turned away. claim() has to come first: it either creates
 * the step table and records the source's identity, or reads that record back and compares it.
 * From then on value() and set() read and write single steps, and finish() stores a time whose
 * mere presence makes later claims refuse. Two runs are matched by the identity text alone, so one
 * source must give the same text each time.
 */
#include "MigrateProgress.h"

#include "admin/Logon.h"
#include "db/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace orv::tools {

namespace {

const QString kTable = QStringLiteral("\"ORVANE_MIGRATION\"");
const QString kSource = QStringLiteral("source");
const QString kFinished = QStringLiteral("finished");

QString emptyTargetText()
{
    return QStringLiteral("A migration goes only into an empty data location.");
}

} // namespace

QString MigrateProgress::identity(const db::ConnectionSpec &spec)
{
    // canonicalPath() follows symbolic links, so two paths to one folder give one identity. It
    // returns an empty string for a missing directory, hence the cleaned absolute path in that
    // case.
    if (spec.backend == db::Backend::Sqlite) {
        const QDir dir(spec.location);
        return (dir.exists() ? dir.canonicalPath() : QDir::cleanPath(dir.absolutePath())) + QLatin1Char('/') + db::sqliteFileName();
    }
    // Without a host (the local socket, a service) the address is all there is to go by.
    if (spec.host.isEmpty())
        return db::locationWithoutPassword(spec.location);
    // Host names are read without regard to case, and no port is libpq's default one.
    int port = spec.port >= 0 ? spec.port : qEnvironmentVariableIntValue("PGPORT");
    if (port <= 0)
        port = 5432;
    return QStringLiteral("postgresql://%1:%2/%3").arg(spec.host.toLower()).arg(port).arg(spec.databaseName);
}

Result<QString> MigrateProgress::value(const QString &step)
{
    auto v = m_db.firstColumn(QStringLiteral("SELECT \"Value\" FROM %1 WHERE \"Step\" = ?").arg(kTable), {step});
    if (!v)
        return fail(v.error());
    // With no matching row the list is empty and value(0) yields an empty string, so a step not
    // yet written is no error.
    return v->value(0);
}

Status MigrateProgress::set(const QString &step, const QString &value)
{
    // The conflict clause relies on "Step" being the primary key; a repeated step overwrites its
    // value instead of failing.
    return m_db
        .exec(QStringLiteral(
                  "INSERT INTO %1 (\"Step\", \"Value\") VALUES (?, ?) ON CONFLICT (\"Step\") DO UPDATE SET \"Value\" = excluded.\"Value\"")
                  .arg(kTable),
              {step, value})
        .map([](auto &&) {});
}

Status MigrateProgress::finish()
{
    // claim() tests only that this value is not empty; the time itself just appears in its
    // refusal.
    return set(kFinished, QDateTime::currentDateTime().toString(Qt::ISODate));
}

// What an occupied target holds, as a refusal names it.
Result<QString> MigrateProgress::found(const QString &shownTarget)
{
    QStringList tables;
    for (const auto &t : db::sharedTables()) {
        auto exists = m_db.tableExists(t.name);
        if (!exists)
            return fail(exists.error());
        if (*exists)
            tables << t.name;
    }
    auto engine = m_db.tableExists(QStringLiteral("ORVANE_META"));
    if (!engine)
        return fail(engine.error());
    QString what;
    // Both tables must exist before they are queried. A target with only some of the shared tables
    // gets the plain list of names below.
    if (tables.contains(QStringLiteral("USERS")) && tables.contains(QStringLiteral("PROJECTS"))) {
        auto users = m_db.firstColumn(QStringLiteral("SELECT count(*) FROM \"USERS\" WHERE \"UserInits\" <> ?"), {admin::supportInits()});
        if (!users)
            return fail(users.error());
        auto projects = m_db.firstColumn(QStringLiteral("SELECT \"Description\" FROM \"PROJECTS\" ORDER BY \"Description\""));
        if (!projects)
            return fail(projects.error());
        what = QStringLiteral("an Orvane installation with %1 user(s) and %2 project(s)").arg(users->value(0)).arg(projects->size());
        if (!projects->isEmpty()) {
            // Seven projects give five quoted names followed by ", ..."; exactly five give no
            // dots.
            constexpr int kNamed = 5;
            QStringList named = projects->mid(0, kNamed);
            for (QString &n : named)
                n = QLatin1Char('\'') + n + QLatin1Char('\'');
            what += QStringLiteral(": ") + named.join(QStringLiteral(", "))
                + (projects->size() > kNamed ? QStringLiteral(", ...") : QString());
        }
    } else if (!tables.isEmpty()) {
        what = QStringLiteral("the Orvane table(s) %1").arg(tables.join(QStringLiteral(", ")));
    } else if (*engine) {
        what = QStringLiteral("Orvane's own engine tables");
    }
    // An empty text is the sign for claim() that the target is free.
    if (what.isEmpty())
        return QString();
    return QStringLiteral("The target '%1' already holds %2.\n%3").arg(shownTarget, what, emptyTargetText());
}

Result<bool> MigrateProgress::claim(db::Database &source, const QString &shownTarget)
{
    // The marker is looked for before found(), because a half-filled target may already hold
    // shared tables and would be refused as occupied instead of being resumed.
    auto marked = m_db.tableExists(QStringLiteral("ORVANE_MIGRATION"));
    if (!marked)
        return fail(marked.error());
    const QString from = identity(source.spec());
    if (*marked) {
        auto origin = value(kSource);
        if (!origin)
            return fail(origin.error());
        auto finished = value(kFinished);
        if (!finished)
            return fail(finished.error());
        // Tested before the origin, so a finished target is refused even for the source it came
        // from.
        if (!finished->isEmpty())
            return fail(QStringLiteral("The target '%1' already holds an Orvane installation, migrated from '%2' on %3.\n%4")
                            .arg(shownTarget, *origin, *finished, emptyTargetText()));
        if (*origin != from)
            return fail(QStringLiteral("The target '%1' holds an unfinished migration from '%2'.\n%3")
                            .arg(shownTarget, *origin, emptyTargetText()));
        return true;
    }
    auto occupied = found(shownTarget);
    if (!occupied)
        return fail(occupied.error());
    if (!occupied->isEmpty())
        return fail(*occupied);
    const QString text = m_db.backend() == db::Backend::Sqlite ? QStringLiteral("TEXT") : QStringLiteral("TEXT COLLATE \"C\"");
    // The table and its source row are committed together. A table without that row would give an
    // empty origin, and the next claim would refuse the target as belonging to another source.
    db::Transaction tx(m_db);
    ORV_TRY(tx.started());
    ORV_TRY(m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Step\" %2 PRIMARY KEY, \"Value\" %2 NOT NULL)").arg(kTable, text)));
    ORV_TRY(set(kSource, from));
    ORV_TRY(tx.commit());
    return false;
}

} // namespace orv::tools
