#include "Migrate.h"

#include "MigrateProgress.h"
#include "admin/Projects.h"
#include "archive/ContentDigest.h"
#include "archive/DatabaseStore.h"
#include "archive/FileNames.h"
#include "archive/Store.h"
#include "db/BinaryStatement.h"
#include "db/BuildTables.h"
#include "db/BulkInsert.h"
#include "db/Pack.h"
#include "db/RowLocks.h"
#include "db/RowReader.h"
#include "db/Setup.h"
#include "db/TableAccess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QThread>

#include <cerrno>
#include <optional>

namespace orv::tools {

namespace {

using db::Backend;
using db::Database;

// Rows read from the source per block; each block commits in the target with its progress.
constexpr int kRowBlock = 2000;
// A group of objects committed together in a database store: at most so many, so many bytes or
// so many milliseconds of work.
constexpr qint64 kGroupObjects = 200;
constexpr qint64 kGroupBytes = qint64(32) << 20;
constexpr qint64 kGroupMs = 1000;
// How often a run looks for users who logged on to the source meanwhile.
constexpr qint64 kLogOnCheckMs = 1000;

QString loggedOnDuringText(const QString &inits)
{
    return QStringLiteral("User '%1' logged on to the source during the migration: start again with an empty target.").arg(inits);
}

// Work units of the progress bar: a row, or this many stored bytes.
constexpr qint64 kBytesPerUnit = 64 * 1024;

// The engine tables that travel with the shared ones: file requests waiting to be told.
const QStringList &carriedEngineTables()
{
    static const QStringList tables = {QStringLiteral("ORVANE_NOTICES")};
    return tables;
}

qint64 byteUnits(qint64 bytes)
{
    return qMax<qint64>(1, bytes / kBytesPerUnit);
}

// A seam for tests that stop a migration part way: a pause after each step that commits.
void pauseAfterStep()
{
    const int ms = qEnvironmentVariableIntValue("ORVANE_TEST_MIGRATE_STEP_PAUSE_MS");
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

// One project as the migration treats it.
struct ProjectPlan
{
    db::ProjectRow row;
    QString targetMasterDir; // PROJECTS.MasterDir in the target
    bool moved = false; // its stored files are copied (else its master directory is shared)
    QList<archive::StoredEntry> objects;
    QHash<QString, QString> copiedDigests; // key -> digest of the bytes this run read and copied
    MigratedProject summary;
};

class Migration
{
public:
    Migration(Database &source, const MigrateRequest &request, Interaction &ui)
        : m_source(source)
        , m_request(request)
        , m_ui(ui)
    { }

    Result<MigrateSummary> run();

private:
    Status openTarget();
    Status plan();
    bool isEngineFile(const archive::StoredEntry &e) const;
    Status prepareTarget();
    Status copyTable(const db::TableDef &t);
    Status copyEngineTable(const QString &table);
    Status copyStaleSeconds();
    Status copyCounters();
    Status copyStore(ProjectPlan &p);
    Status compare();
    Status checkCancelled() const;
    void advance(qint64 units);
    void adjust(const QString &table, QVariantList &row) const;
    std::unique_ptr<archive::Store> targetStore(const ProjectPlan &p) const;

    Database &m_source;
    const MigrateRequest &m_request;
    Interaction &m_ui;
    std::unique_ptr<Database> m_target;
    std::unique_ptr<MigrateProgress> m_progress;
    QList<ProjectPlan> m_projects;
    QHash<QString, qint64> m_sourceRows;
    MigrateSummary m_summary;
    qint64 m_units = 0;
    qint64 m_done = 0;
    mutable QElapsedTimer m_logOnSeen; // when log-ons were last looked for
};

Status Migration::checkCancelled() const
{
    if (m_request.cancelled && m_request.cancelled())
        return fail(migrateCancelledText(), ECANCELED);
    // A copy that logs on to the source may change rows already copied: the run stops when it
    // sees one (looked for at most once a second), not only at the end.
    if (m_logOnSeen.isValid() && m_logOnSeen.elapsed() < kLogOnCheckMs)
        return {};
    m_logOnSeen.start();
    auto other = db::otherLoggedOnUser(m_source, m_request.currentUser, m_request.ownSession);
    if (!other)
        return fail(other.error());
    if (!other->isEmpty())
        return fail(loggedOnDuringText(*other));
    return {};
}

void Migration::advance(qint64 units)
{
    m_done = qMin(m_units, m_done + units);
    m_ui.progress(m_done, m_units);
    m_ui.pumpEvents();
}

Status Migration::openTarget()
{
    const QString location = db::normaliseDirectory(m_request.target);
    auto spec = db::parseLocation(location);
    if (!spec)
        return fail(spec.error());
    m_summary.source = m_source.spec().displayName();
    if (MigrateProgress::identity(m_source.spec()) == MigrateProgress::identity(*spec))
        return fail(QStringLiteral("The target '%1' is the data location being migrated.").arg(spec->displayName()));
    if (spec->backend == Backend::Sqlite) {
        if (!QDir().mkpath(location))
            return fail(QStringLiteral("Cannot make the folder '%1'.").arg(QDir::toNativeSeparators(location)));
        if (auto writable = db::testWriteAccess(location); !writable)
            return fail(db::directoryInvalidText(QStringLiteral("target"), writable.error().text));
    }
    auto target = Database::open(*spec, Database::OpenMode::Create);
    if (!target)
        return fail(target.error());
    m_target = std::move(*target);
    m_summary.target = m_target->spec().displayName();
    return {};
}

// The directory a database-stored project gets under the master root: its name where that is a
// name a folder can have and no other project's folder has it, else its code.
QString folderFor(const db::ProjectRow &p, QStringList &taken)
{
    QString name = p.Description.trimmed();
    if (!archive::checkBareName(name) || name.contains(QChar::ReplacementCharacter) || taken.contains(name, Qt::CaseInsensitive))
        name = admin::projectCodeText(p.Code);
    taken << name;
    return name;
}

// The embedded engine's file and its journal, in a master directory that is also the data directory.
bool Migration::isEngineFile(const archive::StoredEntry &e) const
{
    if (m_source.backend() != Backend::Sqlite || e.path.isEmpty())
        return false;
    const QFileInfo engine(m_source.spec().databaseName);
    return QFileInfo(e.path).absolutePath() == engine.absolutePath() && e.key.startsWith(engine.fileName());
}

Status Migration::plan()
{
    auto projects = admin::allProjects(m_source);
    if (!projects)
        return fail(projects.error());
    QStringList taken;
    for (const db::ProjectRow &row : *projects) {
        ProjectPlan p;
        p.row = row;
        const bool inDatabase = archive::inDatabaseStore(row);
        switch (m_request.store) {
        case MigrateStore::Keep:
            p.moved = inDatabase;
            p.targetMasterDir = row.MasterDir;
            break;
        case MigrateStore::Database:
            p.moved = true;
            p.targetMasterDir = archive::databaseStoreMarker();
            break;
        case MigrateStore::Files:
            p.moved = inDatabase;
            p.targetMasterDir = inDatabase ? QDir(m_request.masterRoot).filePath(folderFor(row, taken)) : row.MasterDir;
            break;
        }
        auto store = archive::openStore(m_source, row);
        p.summary.name = row.Description;
        p.summary.from = store->displayLocation();
        p.summary.to = p.targetMasterDir == archive::databaseStoreMarker() ? QStringLiteral("(database)") : p.targetMasterDir;
        p.summary.moved = p.moved;
        if (p.moved) {
            auto all = store->listAll();
            if (!all)
                return fail(all.error());
            for (const archive::StoredEntry &e : *all) {
                if (e.isDir || e.size < 0)
                    continue; // an upload still under way is no object yet
                if (isEngineFile(e))
                    p.summary.skipped << QStringLiteral("'%1' is the database engine's own file.").arg(e.key);
                else if (e.isLink)
                    p.summary.skipped << QStringLiteral("'%1' is a link.").arg(e.key);
                else if (e.key.contains(QChar::ReplacementCharacter))
                    p.summary.skipped << QStringLiteral("'%1' has a name that is not UTF-8.").arg(e.key);
                else {
                    p.objects << e;
                    p.summary.objects += 1;
                    p.summary.bytes += e.size;
                    m_units += 2 * byteUnits(e.size); // copied, then compared
                }
            }
        }
        m_projects << p;
    }
    for (const auto &t : db::sharedTables()) {
        auto n = db::TableAccess(m_source, t.name).count({});
        if (!n)
            return fail(n.error());
        m_sourceRows[t.name] = *n;
        m_units += *n;
    }
    return {};
}

Status Migration::prepareTarget()
{
    ORV_TRY(db::ensureEngineTables(*m_target));
    db::Transaction tx(*m_target);
    ORV_TRY(tx.started());
    for (const auto &t : db::sharedTables())
        for (const QString &sql : db::createStatements(*m_target, t.name))
            ORV_TRY(m_target->exec(sql));
    return tx.commit();
}

// The target's rows say where each project's stored files now are; nobody is logged on there yet.
void Migration::adjust(const QString &table, QVariantList &row) const
{
    const db::TableDef &def = db::tableDef(table);
    if (table == QLatin1String("PROJECTS")) {
        const int code = row.at(def.fieldIndex(QStringLiteral("Code"))).toInt();
        for (const ProjectPlan &p : m_projects)
            if (p.row.Code == code)
                row[def.fieldIndex(QStringLiteral("MasterDir"))] = p.targetMasterDir;
    } else if (table == QLatin1String("USERS")) {
        row[def.fieldIndex(QStringLiteral("LoggedOn"))] = false;
        row[def.fieldIndex(QStringLiteral("Refresh"))] = false;
    }
}

// The fields a table's blocks are read in order of: its counter where it has one (never repeated,
// never empty), else its primary key.
QList<int> orderFields(const db::TableDef &t)
{
    for (int i = 0; i < t.fields.size(); ++i)
        if (t.fields.at(i).type == db::FieldType::AutoInc)
            return {i};
    return t.primary.fields;
}

QString insertAllSql(const db::TableDef &t, qsizetype rows)
{
    QStringList cols;
    for (const auto &f : t.fields)
        cols << Database::quote(f.name);
    const QString row = QLatin1Char('(') + QStringList(t.fields.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(Database::quote(t.name), cols.join(QLatin1Char(',')), QStringList(rows, row).join(QLatin1Char(',')));
}

// Copies a table in blocks in key order; each block commits in the target together with the key
// of its last row, from which a later run goes on.
Status Migration::copyTable(const db::TableDef &t)
{
    const QString step = QStringLiteral("table:") + t.name;
    auto state = m_progress->value(step);
    if (!state)
        return fail(state.error());
    QJsonObject at = QJsonDocument::fromJson(state->toUtf8()).object();
    if (at.value(QStringLiteral("done")).toBool()) {
        advance(m_sourceRows.value(t.name));
        return {};
    }
    m_ui.status(QStringLiteral("Copying the table %1...").arg(t.name));
    const db::TableAccess from(m_source, t.name);
    const db::TableAccess to(*m_target, t.name);
    const QList<int> order = orderFields(t);
    QStringList cols, keyCols;
    for (const auto &f : t.fields)
        cols << Database::quote(f.name);
    for (int f : order)
        keyCols << Database::quote(t.fields.at(f).name);
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QLatin1Char(',')), Database::quote(t.name));
    const QString orderBy = QStringLiteral(" ORDER BY %1 LIMIT %2").arg(keyCols.join(QLatin1Char(','))).arg(kRowBlock);
    const qsizetype perStatement = qMax<qsizetype>(1, db::kInsertBinds / t.fields.size());
    qint64 copied = at.value(QStringLiteral("rows")).toInteger();
    advance(copied);
    for (;;) {
        ORV_TRY(checkCancelled());
        QVariantList binds;
        QString sql = select;
        const QJsonArray after = at.value(QStringLiteral("after")).toArray();
        if (!after.isEmpty()) {
            sql += QStringLiteral(" WHERE (%1) > (%2)")
                       .arg(keyCols.join(QLatin1Char(',')), QStringList(order.size(), QStringLiteral("?")).join(QLatin1Char(',')));
            for (int i = 0; i < order.size(); ++i)
                binds << from.toDb(order.at(i), after.at(i).toVariant());
        }
        QList<QVariantList> rows;
        ORV_TRY(db::RowReader::each(m_source, sql + orderBy, binds, [&](const db::RowReader &r) {
            QVariantList &row = rows.emplace_back();
            for (int f = 0; f < t.fields.size(); ++f)
                row << from.read(r, f, f);
        }));
        db::Transaction tx(*m_target);
        ORV_TRY(tx.started());
        QList<QVariantList> values; // as the target binds them
        values.reserve(rows.size());
        for (QVariantList row : std::as_const(rows)) {
            adjust(t.name, row);
            for (int f = 0; f < t.fields.size(); ++f)
                row[f] = to.toDb(f, row.at(f));
            values << row;
        }
        if (m_target->backend() == Backend::Postgres && !values.isEmpty()) {
            // The server takes the block in one COPY, without parsing a statement of its values.
            ORV_TRY(db::BinaryStatement::copyIn(*m_target, t.name, cols, values));
        } else {
            for (qsizetype first = 0; first < values.size(); first += perStatement) {
                const qsizetype n = qMin(perStatement, values.size() - first);
                QVariantList binds;
                binds.reserve(n * t.fields.size());
                for (qsizetype i = first; i < first + n; ++i)
                    binds << values.at(i);
                ORV_TRY(m_target->exec(insertAllSql(t, n), binds));
            }
        }
        copied += rows.size();
        QJsonArray last;
        if (!rows.isEmpty())
            for (int f : order)
                last.append(QJsonValue::fromVariant(rows.last().at(f)));
        at = QJsonObject {{QStringLiteral("rows"), copied},
                          {QStringLiteral("after"), rows.isEmpty() ? after : last},
                          {QStringLiteral("done"), rows.size() < kRowBlock}};
        ORV_TRY(m_progress->set(step, QString::fromUtf8(QJsonDocument(at).toJson(QJsonDocument::Compact))));
        ORV_TRY(tx.commit());
        m_summary.rowsCopied += rows.size();
        advance(rows.size());
        pauseAfterStep();
        if (rows.size() < kRowBlock)
            return {};
    }
}

// A small engine table, in one transaction with its progress.
Status Migration::copyEngineTable(const QString &table)
{
    const QString step = QStringLiteral("table:") + table;
    auto state = m_progress->value(step);
    if (!state)
        return fail(state.error());
    if (!state->isEmpty())
        return {};
    auto q = m_source.exec(QStringLiteral("SELECT * FROM %1").arg(Database::quote(table)));
    if (!q)
        return fail(q.error());
    QList<QVariantList> rows;
    QStringList cols;
    const QSqlRecord record = q->record();
    for (int c = 0; c < record.count(); ++c)
        cols << Database::quote(record.fieldName(c));
    while (q->next()) {
        QVariantList &row = rows.emplace_back();
        for (int c = 0; c < cols.size(); ++c)
            row << q->value(c);
    }
    q->finish();
    db::Transaction tx(*m_target);
    ORV_TRY(tx.started());
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(Database::quote(table), cols.join(QLatin1Char(',')),
                                    QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    for (const QVariantList &row : rows)
        ORV_TRY(m_target->exec(insert, row));
    ORV_TRY(m_progress->set(step, QString::number(rows.size())));
    ORV_TRY(tx.commit());
    m_summary.rowsCopied += rows.size();
    return {};
}

// The stale period of row locks is one value per database: the target keeps the source's.
Status Migration::copyStaleSeconds()
{
    auto seconds = db::SessionRegistry::staleSeconds(m_source);
    if (!seconds)
        return fail(seconds.error());
    return db::SessionRegistry::setStaleSeconds(*m_target, *seconds);
}

// The highest counter value a table's autoincrement field has given out (rows since deleted too).
Result<qint64> counterOf(Database &db, const db::TableDef &t, const QString &field)
{
    if (db.backend() == Backend::Sqlite) {
        auto v = db.firstColumn(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {t.name});
        if (!v)
            return fail(v.error());
        return v->value(0).toLongLong();
    }
    auto seq = db.firstColumn(QStringLiteral("SELECT pg_get_serial_sequence(?, ?)"), {Database::quote(t.name), field});
    if (!seq)
        return fail(seq.error());
    if (seq->value(0).isEmpty())
        return 0;
    auto q = db.exec(QStringLiteral("SELECT last_value, is_called FROM %1").arg(seq->first()));
    if (!q)
        return fail(q.error());
    if (!q->next())
        return 0;
    return q->value(1).toBool() ? q->value(0).toLongLong() : q->value(0).toLongLong() - 1;
}

Status setCounter(Database &db, const db::TableDef &t, const QString &field, qint64 value)
{
    if (value <= 0)
        return {};
    if (db.backend() == Backend::Sqlite) {
        auto updated = db.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ?"), {value, t.name});
        if (!updated)
            return fail(updated.error());
        if (updated->numRowsAffected() > 0)
            return {};
        return db.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {t.name, value}).map([](auto &&) {});
    }
    auto seq = db.firstColumn(QStringLiteral("SELECT pg_get_serial_sequence(?, ?)"), {Database::quote(t.name), field});
    if (!seq)
        return fail(seq.error());
    return db.exec(QStringLiteral("SELECT setval(?, ?, true)"), {seq->value(0), value}).map([](auto &&) {});
}

// Numbers the source gave out are never given again by the target: each counter goes on from the
// higher of the source's counter and the highest number copied.
Status Migration::copyCounters()
{
    for (const auto &t : db::sharedTables()) {
        const QList<int> order = orderFields(t);
        if (!t.hasAutoInc())
            continue;
        const QString field = t.fields.at(order.first()).name;
        auto counter = counterOf(m_source, t, field);
        if (!counter)
            return fail(counter.error());
        auto highest = m_target->firstColumn(QStringLiteral("SELECT max(%1) FROM %2").arg(Database::quote(field), Database::quote(t.name)));
        if (!highest)
            return fail(highest.error());
        ORV_TRY(setCounter(*m_target, t, field, qMax(*counter, highest->value(0).toLongLong())));
    }
    return {};
}

std::unique_ptr<archive::Store> Migration::targetStore(const ProjectPlan &p) const
{
    db::ProjectRow row = p.row;
    row.MasterDir = p.targetMasterDir;
    return archive::openStore(*m_target, row);
}

// Copies a project's objects in key order, each whole or not at all: one already in the target
// with its size is left alone, and keys of one object (hard links, shared objects) share it there too.
Status Migration::copyStore(ProjectPlan &p)
{
    if (!p.moved)
        return {};
    const QString step = QStringLiteral("store:%1").arg(p.row.Code);
    auto state = m_progress->value(step);
    if (!state)
        return fail(state.error());
    qint64 units = 0;
    for (const auto &e : std::as_const(p.objects))
        units += byteUnits(e.size);
    if (*state == QLatin1String("done")) {
        advance(units);
        return {};
    }
    m_ui.status(QStringLiteral("Copying the stored files of project '%1'...").arg(p.row.Description));
    const auto from = archive::openStore(m_source, p.row);
    const auto to = targetStore(p);
    if (!to->inDatabase()) {
        const QDir dir(to->location());
        if (state->isEmpty() && dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            return fail(QStringLiteral("The master directory '%1' for project '%2' is not empty.")
                            .arg(QDir::toNativeSeparators(to->location()), p.row.Description));
        if (!QDir().mkpath(to->location()))
            return fail(QStringLiteral("Cannot make the folder '%1'.").arg(QDir::toNativeSeparators(to->location())));
    }
    ORV_TRY(m_progress->set(step, QStringLiteral("begun")));
    auto present = to->listAll();
    if (!present)
        return fail(present.error());
    QHash<QString, qint64> there; // what an earlier run copied: key -> stored size
    for (const archive::StoredEntry &e : std::as_const(*present)) {
        // What a killed run was writing when it stopped: nobody else writes to the target yet.
        if (*state == QLatin1String("begun") && !e.isDir && archive::isTransferLeftover(e.key)) {
            ORV_TRY(to->remove(e.key));
            continue;
        }
        there.insert(e.key, e.size);
    }
    QHash<QString, QString> copiedAs; // source object -> a key that holds it in the target
    // Objects going into the database commit in groups, bounded in objects, bytes and time; their
    // statements travel together.
    std::optional<archive::DatabaseStoreFiller> filler;
    if (const auto *database = dynamic_cast<const archive::DatabaseStore *>(to.get()))
        filler.emplace(*database);
    std::optional<db::Transaction> group;
    qint64 groupObjects = 0, groupBytes = 0;
    QElapsedTimer groupAge;
    auto commitGroup = [&]() -> Status {
        if (!group)
            return {};
        ORV_TRY(filler->finish());
        auto committed = group->commit();
        group.reset();
        return committed;
    };
    // The target's own statements wait for what the filler has sent.
    auto direct = [&]() -> Status { return filler ? filler->finish() : Status(); };
    auto copy = [&](const archive::StoredEntry &e) -> Result<QString> {
        auto read = [&](const archive::ByteSink &sink) {
            return from->readStoredBytes(e.key, [&](const char *data, qint64 size) -> Status {
                if (m_request.cancelled && m_request.cancelled())
                    return fail(migrateCancelledText(), ECANCELED);
                return sink(data, size);
            });
        };
        if (filler)
            return filler->put(read, e.key);
        archive::ContentDigest digest;
        ORV_TRY(to->putStoredBytes(
            [&](const archive::ByteSink &sink) {
                return read([&](const char *data, qint64 size) -> Status {
                    digest.addData(QByteArrayView(data, size));
                    return sink(data, size);
                });
            },
            e.key));
        return digest.hex();
    };
    const auto finished = [&]() -> Status {
        for (const archive::StoredEntry &e : std::as_const(p.objects)) {
            ORV_TRY(checkCancelled());
            const QString sibling = copiedAs.value(e.object);
            const qint64 thereSize = there.value(e.key, -1);
            if (thereSize == e.size) {
                // copied by an earlier run
            } else {
                if (filler && !group) {
                    group.emplace(*m_target);
                    ORV_TRY(group->started());
                    groupObjects = groupBytes = 0;
                    groupAge.start();
                }
                if (thereSize >= 0) { // a different object under its key: the filler puts only new names
                    ORV_TRY(direct());
                    ORV_TRY(to->remove(e.key));
                }
                if (!sibling.isEmpty()) {
                    bool linked = false;
                    if (filler) {
                        auto named = filler->link(sibling, e.key);
                        if (!named)
                            return fail(named.error());
                        linked = *named;
                    }
                    if (!linked) {
                        ORV_TRY(direct());
                        if (!to->inDatabase() && e.key.contains(QLatin1Char('/')))
                            QDir().mkpath(QFileInfo(to->displayPath(e.key)).path());
                        ORV_TRY(to->link(sibling, e.key));
                    }
                    if (const auto known = p.copiedDigests.constFind(sibling); known != p.copiedDigests.cend())
                        p.copiedDigests.insert(e.key, *known);
                } else {
                    auto digest = copy(e);
                    if (!digest)
                        return fail(digest.error());
                    p.copiedDigests.insert(e.key, *digest);
                    m_summary.bytesCopied += e.size;
                    groupBytes += e.size;
                }
                ++m_summary.objectsCopied;
                if (++groupObjects >= kGroupObjects || groupBytes >= kGroupBytes || (group && groupAge.elapsed() >= kGroupMs))
                    ORV_TRY(commitGroup());
            }
            if (!e.object.isEmpty() && sibling.isEmpty())
                copiedAs.insert(e.object, e.key);
            advance(byteUnits(e.size));
            pauseAfterStep();
        }
        return commitGroup();
    }();
    if (!finished) {
        if (filler)
            (void)filler->finish(); // the group rolls back after
        p.copiedDigests.clear();
        return finished;
    }
    return m_progress->set(step, QStringLiteral("done"));
}

Result<qint64> rowCount(Database &db, const QString &table)
{
    auto n = db.firstColumn(QStringLiteral("SELECT count(*) FROM %1").arg(Database::quote(table)));
    if (!n)
        return fail(n.error());
    return n->value(0).toLongLong();
}

// Every table's rows and every copied object's digest, on both sides.
Status Migration::compare()
{
    m_ui.status(QStringLiteral("Comparing the source and the target..."));
    QStringList tables;
    for (const auto &t : db::sharedTables())
        tables << t.name;
    tables << carriedEngineTables();
    for (const QString &name : std::as_const(tables)) {
        auto a = rowCount(m_source, name);
        if (!a)
            return fail(a.error());
        auto b = rowCount(*m_target, name);
        if (!b)
            return fail(b.error());
        m_summary.tables.append({name, *a, *b});
        if (*a != *b)
            m_summary.mismatches
                << QStringLiteral("The table %1 has %2 row(s) in the source and %3 in the target.").arg(name).arg(*a).arg(*b);
    }
    for (ProjectPlan &p : m_projects) {
        const auto from = archive::openStore(m_source, p.row);
        const auto to = targetStore(p);
        // A database target is read once for all its objects; the source's bytes were digested
        // as they were copied, unless an earlier run copied them.
        std::optional<QHash<QString, QString>> targetDigests;
        if (const auto *database = dynamic_cast<const archive::DatabaseStore *>(to.get()); database && !p.objects.isEmpty()) {
            auto all = database->storedDigests();
            if (!all)
                return fail(all.error());
            targetDigests = std::move(*all);
        }
        for (const archive::StoredEntry &e : std::as_const(p.objects)) {
            ORV_TRY(checkCancelled());
            const auto copied = p.copiedDigests.constFind(e.key);
            auto a = copied != p.copiedDigests.cend() ? Result<QString>(*copied) : from->storedDigest(e.key);
            auto b = !targetDigests ? to->storedDigest(e.key)
                : targetDigests->contains(e.key)
                ? Result<QString>(targetDigests->value(e.key))
                : Result<QString>(fail(QStringLiteral("Cannot read '%1': its chunks are missing or do not add up.").arg(e.key), EIO));
            ++p.summary.digestsCompared;
            if (!a || !b || *a != *b)
                m_summary.mismatches << QStringLiteral("Project '%1': '%2' differs between the source and the target%3.")
                                            .arg(p.row.Description, e.key,
                                                 !b ? QStringLiteral(" (") + b.error().text + QLatin1Char(')') : QString());
            advance(byteUnits(e.size));
        }
        m_summary.projects << p.summary;
    }
    // A copy that logged on meanwhile may have changed rows in place.
    auto other = db::otherLoggedOnUser(m_source, m_request.currentUser, m_request.ownSession);
    if (!other)
        return fail(other.error());
    if (!other->isEmpty())
        m_summary.mismatches << loggedOnDuringText(*other);
    return {};
}

Result<MigrateSummary> Migration::run()
{
    auto refusal = migrateRefusal(m_source, m_request.currentUser, m_request.ownSession);
    if (!refusal)
        return fail(refusal.error());
    if (!refusal->isEmpty())
        return fail(*refusal);
    if (m_request.store == MigrateStore::Files && (m_request.masterRoot.isEmpty() || QDir::isRelativePath(m_request.masterRoot)))
        return fail(QStringLiteral("Moving stored files out of the database needs an absolute master root."));
    ORV_TRY(openTarget());
    m_progress = std::make_unique<MigrateProgress>(*m_target);
    auto resumed = m_progress->claim(m_source, m_summary.target);
    if (!resumed)
        return fail(resumed.error());
    m_summary.resumed = *resumed;
    ORV_TRY(plan());
    m_ui.progress(0, m_units);
    ORV_TRY(prepareTarget());
    // The accounts come last: until they are there, nobody can log on to the target.
    for (const auto &t : db::sharedTables())
        if (t.name != QLatin1String("USERS"))
            ORV_TRY(copyTable(t));
    for (const QString &t : carriedEngineTables())
        ORV_TRY(copyEngineTable(t));
    ORV_TRY(copyStaleSeconds());
    for (ProjectPlan &p : m_projects)
        ORV_TRY(copyStore(p));
    ORV_TRY(copyTable(db::tableDef(QStringLiteral("USERS"))));
    ORV_TRY(copyCounters());
    ORV_TRY(compare());
    if (m_summary.complete())
        ORV_TRY(m_progress->finish());
    m_ui.progress(0, 0);
    m_ui.status(QString());
    return m_summary;
}

} // namespace

QString migrateAdministratorOnlyText()
{
    return QStringLiteral("Only the administrator can\nmigrate the database.");
}

QString migrateRefusedText(const QString &inits)
{
    return QStringLiteral("All users must log off before\nthe database is migrated.\n\nUser '%1' is still logged on.").arg(inits);
}

QString migrateCancelledText()
{
    return QStringLiteral(
        "The migration was cancelled. The source is unchanged;\nrun the migration again to the same target to finish it.");
}

QString migrateConfirmText(const QString &source, const QString &target)
{
    return QStringLiteral("Copy the whole installation in '%1'\nto '%2'?\n\nThe source stays as it is.").arg(source, target);
}

Result<QString> migrateRefusal(db::Database &source, const QString &currentUser, const QString &ownSession)
{
    if (currentUser != db::administratorInits())
        return migrateAdministratorOnlyText();
    auto other = db::otherLoggedOnUser(source, currentUser, ownSession);
    if (!other)
        return fail(other.error());
    return other->isEmpty() ? QString() : migrateRefusedText(*other);
}

Result<MigrateSummary> migrateInstallation(db::Database &source, const MigrateRequest &request, Interaction &ui)
{
    return Migration(source, request, ui).run();
}

} // namespace orv::tools
