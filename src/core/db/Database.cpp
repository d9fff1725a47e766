#include "Database.h"

#include "FaultSeam.h"
#include "SyncGroup.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

namespace orv::db {

namespace {

QAtomicInt g_connectionCounter;

QString driverName(Backend b)
{
    return b == Backend::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

} // namespace

QString sqliteFileName()
{
    return QStringLiteral("orvane.db");
}

namespace {

bool isServerAddress(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

const QString kPasswordItem = QStringLiteral("password");

// The address with its password (user part and query item) replaced by mask, or removed when
// mask is null. Only for addresses the URL parser takes.
QString replacePassword(QUrl url, const QString &mask)
{
    if (!url.password().isEmpty())
        url.setPassword(mask.isNull() ? QString() : mask);
    QUrlQuery query(url);
    if (query.hasQueryItem(kPasswordItem)) {
        query.removeAllQueryItems(kPasswordItem);
        if (!mask.isNull())
            query.addQueryItem(kPasswordItem, mask);
        url.setQuery(query);
    }
    return url.toString();
}

bool holdsPassword(const QUrl &url)
{
    return !url.password().isEmpty() || QUrlQuery(url).hasQueryItem(kPasswordItem);
}

} // namespace

QString maskedLocation(const QString &location)
{
    static const QString mask = QStringLiteral("*****");
    if (!isServerAddress(location))
        return location;
    const QUrl url(location, QUrl::TolerantMode);
    if (url.isValid() && !url.host().isEmpty())
        return holdsPassword(url) ? replacePassword(url, mask) : location;
    // An address the parser refuses: everything between the scheme's first ':' and the last '@'
    // may be a password, and so may any "password=" item.
    QString out = location;
    const qsizetype start = out.indexOf(QLatin1String("://")) + 3;
    const qsizetype at = out.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = out.indexOf(QLatin1Char(':'), start);
    if (at > start && colon >= 0 && colon < at)
        out.replace(colon + 1, at - colon - 1, mask);
    static const QRegularExpression item(QStringLiteral("(password=)[^&]*"), QRegularExpression::CaseInsensitiveOption);
    out.replace(item, QStringLiteral("\\1") + mask);
    return out;
}

QString locationWithoutPassword(const QString &location)
{
    if (!isServerAddress(location))
        return location;
    const QUrl url(location, QUrl::StrictMode);
    return url.isValid() && holdsPassword(url) ? replacePassword(url, QString()) : location;
}

QString ConnectionSpec::displayName() const
{
    if (backend == Backend::Sqlite)
        return QDir::toNativeSeparators(databaseName);
    return maskedLocation(location);
}

namespace {

// A value of a libpq connection string, quoted.
QString conninfoValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString optionValue(const ConnectionSpec &spec, const QString &key)
{
    return spec.parameters.value(key);
}

} // namespace

Result<ConnectionSpec> parseLocation(const QString &location)
{
    ConnectionSpec spec;
    spec.location = location.trimmed();
    if (spec.location.isEmpty())
        return fail(QStringLiteral("No database location given."));
    if (!isServerAddress(spec.location)) {
        spec.backend = Backend::Sqlite;
        spec.databaseName = QDir(spec.location).filePath(sqliteFileName());
        return spec;
    }

    // The address as libpq reads it: no host means the local socket or what a service names; every
    // query item but the password is a connection parameter of its own.
    const QUrl url(spec.location, QUrl::StrictMode);
    const auto invalid = [&] {
        return fail(QStringLiteral("The database address '%1' is not a valid postgresql:// URI.").arg(maskedLocation(spec.location)));
    };
    if (!url.isValid() || (url.host().isEmpty() && !url.authority().isEmpty()))
        return invalid();
    spec.backend = Backend::Postgres;
    spec.host = url.host();
    spec.port = url.port(-1);
    spec.user = url.userName();
    spec.password = url.password();
    spec.databaseName = url.path().mid(1);
    QStringList opts;
    int timeout = 5;
    static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // The driver splits its options at ';' and cannot carry one inside a value.
        if (!keyword.match(key).hasMatch() || value.contains(QLatin1Char(';')))
            return fail(QStringLiteral("The database address '%1' has a parameter that cannot be used: '%2'.")
                            .arg(maskedLocation(spec.location), key == kPasswordItem ? key : key + QLatin1Char('=') + value));
        if (key == kPasswordItem) {
            if (spec.password.isEmpty())
                spec.password = value;
            continue;
        }
        spec.parameters.insert(key, value);
        if (key == QLatin1String("connect_timeout"))
            timeout = value.toInt();
        else
            opts << key + QLatin1Char('=') + conninfoValue(value);
    }
    if (spec.password.isEmpty()) // else libpq's own: $PGPASSWORD, then ~/.pgpass
        spec.password = qEnvironmentVariable("ORVANE_DB_PASSWORD");
    // Without a name the database is "orvane", unless a service or the environment names one.
    if (spec.databaseName.isEmpty() && !spec.parameters.contains(QStringLiteral("dbname"))
        && !spec.parameters.contains(QStringLiteral("service")) && qEnvironmentVariableIsEmpty("PGSERVICE")
        && qEnvironmentVariableIsEmpty("PGDATABASE"))
        spec.databaseName = QStringLiteral("orvane");
    opts << QStringLiteral("connect_timeout=%1").arg(timeout > 0 ? timeout : 5);
    spec.options = opts.join(QLatin1Char(';'));
    return spec;
}

QString ConnectionSpec::serverName() const
{
    if (backend == Backend::Sqlite)
        return displayName();
    QString host = optionValue(*this, QStringLiteral("host"));
    if (host.isEmpty())
        host = this->host;
    QString port = optionValue(*this, QStringLiteral("port"));
    if (port.isEmpty() && this->port >= 0)
        port = QString::number(this->port);
    const QString service = optionValue(*this, QStringLiteral("service"));
    QStringList parts;
    if (!host.isEmpty())
        parts << QStringLiteral("server %1").arg(host);
    else if (service.isEmpty())
        parts << QStringLiteral("server %1").arg(qEnvironmentVariableIsEmpty("PGHOST") ? QStringLiteral("on the local socket")
                                                                                    : qEnvironmentVariable("PGHOST"));
    if (!port.isEmpty() || (!host.isEmpty() && service.isEmpty()))
        parts << QStringLiteral("port %1").arg(port.isEmpty() ? qEnvironmentVariable("PGPORT", QStringLiteral("5432")) : port);
    if (!service.isEmpty())
        parts << QStringLiteral("service %1").arg(service);
    return parts.join(QLatin1String(", "));
}

Database::Database(ConnectionSpec spec)
    : m_spec(std::move(spec))
    , m_connectionName(QStringLiteral("orvane-%1").arg(g_connectionCounter.fetchAndAddOrdered(1)))
{ }

Database::~Database()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen()) {
            rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

Result<std::unique_ptr<Database>> Database::open(const QString &location, OpenMode mode)
{
    auto spec = parseLocation(location);
    if (!spec)
        return fail(spec.error());
    return open(*spec, mode);
}

Result<std::unique_ptr<Database>> Database::open(const ConnectionSpec &spec, OpenMode mode)
{
    if (!QSqlDatabase::isDriverAvailable(driverName(spec.backend)))
        return fail(QStringLiteral("The database driver %1 is not installed.").arg(driverName(spec.backend)));

    if (spec.backend == Backend::Sqlite) {
        const QFileInfo dir(spec.location);
        if (!dir.exists())
            return fail(QStringLiteral("The data directory '%1' does not exist.").arg(QDir::toNativeSeparators(spec.location)));
        if (!dir.isDir())
            return fail(QStringLiteral("The data location '%1' is not a directory.").arg(QDir::toNativeSeparators(spec.location)));
        if (mode == OpenMode::Existing && !QFileInfo::exists(spec.databaseName))
            return fail(QStringLiteral("There is no Orvane database in '%1'.\nSet it up first (orvane-cli setup).")
                            .arg(QDir::toNativeSeparators(spec.location)));
    }

    std::unique_ptr<Database> db(new Database(spec));
    QSqlDatabase h = QSqlDatabase::addDatabase(driverName(spec.backend), db->m_connectionName);
    h.setDatabaseName(spec.databaseName);
    if (spec.backend == Backend::Postgres) {
        h.setHostName(spec.host);
        h.setPort(spec.port);
        h.setUserName(spec.user);
        h.setPassword(spec.password);
        h.setConnectOptions(spec.options);
    } else {
        h.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    ORV_TRY(db->connect());
    return db;
}

namespace {

// The engine's own busy wait backs off to sleeps of 100 ms, so among many copies writing one file
// a waiting copy misses the short gaps between the others' commits and can wait for seconds. This
// one waits in short steps of random length (so that waiters do not wake together), for about
// the same 10 seconds in all.
int shortBusyWait(void *, int attempt)
{
    constexpr int kMinMicros = 200, kMaxMicros = 1200, kGiveUpAfter = 10'000'000 / ((kMinMicros + kMaxMicros) / 2);
    if (attempt >= kGiveUpAfter)
        return 0;
    ::usleep(static_cast<useconds_t>(QRandomGenerator::global()->bounded(kMinMicros, kMaxMicros)));
    return 1;
}

} // namespace

sqlite3 *Database::engine() const
{
    const QSqlDatabase h = handle();
    if (!h.isValid() || !h.driver())
        return nullptr;
    const QVariant v = h.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.constData());
    return nullptr;
}

pg_conn *Database::serverEngine() const
{
    const QSqlDatabase h = handle();
    if (!h.isValid() || !h.driver())
        return nullptr;
    const QVariant v = h.driver()->handle();
    // The driver's handle is named after libpq's struct, not its typedef.
    if (v.isValid() && (qstrcmp(v.typeName(), "pg_conn*") == 0 || qstrcmp(v.typeName(), "PGconn*") == 0))
        return *static_cast<pg_conn *const *>(v.constData());
    return nullptr;
}

// Opens the connection and prepares it for use; also used to reconnect after a lost connection.
Status Database::connect()
{
    QSqlDatabase h = handle();
    if (!h.open()) {
        if (m_spec.backend == Backend::Sqlite)
            return fail(QStringLiteral("Unable to open the database '%1':\n%2").arg(m_spec.displayName(), h.lastError().text().trimmed()));
        // libpq says why (refused, unreachable, authentication) and never repeats a password.
        const QString why = h.lastError().databaseText().trimmed();
        return fail(QStringLiteral("Unable to open the database '%1' (%2):\n%3")
                        .arg(m_spec.displayName(), m_spec.serverName(), why.isEmpty() ? h.lastError().text().trimmed() : why));
    }
    if (m_spec.backend == Backend::Sqlite) {
        if (sqlite3 *e = engine())
            sqlite3_busy_handler(e, shortBusyWait, nullptr);
        // Probe the file before anything writes to it: a file that is no database stays untouched.
        if (auto probe = exec(QStringLiteral("SELECT count(*) FROM sqlite_master")); !probe)
            return fail(QStringLiteral("The database file '%1' cannot be used:\n%2").arg(m_spec.displayName(), probe.error().text));
        // Shared memory (WAL) is not available on network file systems.
        ORV_TRY(exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        // Deleted content is overwritten where its page is written anyway, not page by page: a
        // whole-page scrub of every freed page (the distribution's default) journals and writes
        // each page of a removed stored object twice. A master directory does not scrub either.
        ORV_TRY(exec(QStringLiteral("PRAGMA secure_delete=FAST")));
        // Room for a transaction of the database store's chunks (a few MiB), so that it is not
        // spilled to the file, with a journal sync each time, before its commit.
        ORV_TRY(exec(QStringLiteral("PRAGMA cache_size=-16384")));
    } else {
        ORV_TRY(exec(QStringLiteral("SET client_min_messages TO WARNING")));
    }
    return {};
}

namespace {

bool isWriteStatement(const QString &sql)
{
    for (const char *verb : {"INSERT", "UPDATE", "DELETE"})
        if (sql.startsWith(QLatin1String(verb), Qt::CaseInsensitive))
            return true;
    return false;
}

QString lostConnectionText(const ConnectionSpec &spec)
{
    return QStringLiteral("Database error (%1): the connection to the server was lost.").arg(spec.displayName());
}

// The error of a failed statement; a connection the server dropped is closed.
Error statementError(Database &db, QSqlQuery &q, const QString &sql)
{
    const QSqlError e = q.lastError();
    if (db.backend() == Backend::Postgres && Database::isLostConnectionState(e.nativeErrorCode())) {
        q.finish();
        return db.lostConnection(e.databaseText().trimmed());
    }
    return db.toError(e, sql);
}

} // namespace

bool Database::isLostConnectionState(const QString &state)
{
    return state.isEmpty() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"));
}

Error Database::lostConnection(const QString &detail)
{
    handle().close();
    return Error {lostConnectionText(m_spec) + (detail.isEmpty() ? QString() : QStringLiteral("\n") + detail)};
}

bool Database::connectionAlive()
{
    return handle().isOpen() && exec(QStringLiteral("SELECT 1")).has_value();
}

namespace {

QString partFailedText(const ConnectionSpec &spec)
{
    return QStringLiteral("Database error (%1): part of the transaction failed, so none of it was stored.").arg(spec.displayName());
}

} // namespace

struct Database::Group
{
    int maxTransactions;
    int maxMs;
    bool open = false; // the shared transaction is open
    int pending = 0; // transactions committed into it
    QElapsedTimer since; // since it opened
    QList<std::function<void(Outcome)>> steps;
    std::function<Result<bool>()> probe;
    bool broken = false; // a transaction's work could not be undone: none of the group may be committed
};

QString Database::beginStatement() const
{
    return backend() == Backend::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

bool Database::groupOpen() const
{
    return m_group && m_group->open;
}

Status Database::startStatement(const QString &sql)
{
    if (faults::shouldFail(faults::Op::Statement))
        return fail(engineError(QStringLiteral("the statement failed."), 0));
    if (!handle().isOpen()) { // lost: a transaction it broke fails to its end, on no other connection
        if (m_txDepth > 0 || groupOpen())
            return fail(lostConnectionText(m_spec));
        ORV_TRY(connect());
    }
    // A write between the transactions of a group (a row lock taken) joins the group too.
    if (m_group && m_txDepth == 0 && isWriteStatement(sql))
        ORV_TRY(openGroup());
    ++m_counts.statements;
    if (m_txDepth == 0 && !groupOpen() && isWriteStatement(sql))
        ++m_counts.transactions;
    return {};
}

Status Database::openGroup()
{
    if (m_group->open)
        return {};
    ++m_counts.transactions;
    ORV_TRY(exec(beginStatement()));
    m_group->open = true;
    m_group->since.start();
    return {};
}

Result<QSqlQuery> Database::exec(const QString &sql, const QVariantList &binds)
{
    ORV_TRY(startStatement(sql));
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    if (binds.isEmpty()) { // statements without values run unprepared: the server cannot prepare DDL
        if (!q.exec(sql))
            return fail(statementError(*this, q, sql));
        return q;
    }
    if (!q.prepare(sql))
        return fail(statementError(*this, q, sql));
    for (const auto &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        return fail(statementError(*this, q, sql));
    return q;
}

namespace {

// The server's tables and views of the current schema, from its catalog: the information schema's
// views of the same rows cost several joins and privilege tests per statement.
QString serverRelations(const char *column)
{
    return QStringLiteral("SELECT c.%1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                          " WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'f')")
        .arg(QLatin1String(column));
}

QString serverRelation()
{
    return serverRelations("oid") + QStringLiteral(" AND c.relname = ?");
}

} // namespace

Result<bool> Database::tableExists(const QString &table)
{
    Result<QSqlQuery> q = backend() == Backend::Sqlite
        ? exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), {table})
        : exec(serverRelation(), {table});
    if (!q)
        return fail(q.error());
    return q->next();
}

Result<QStringList> Database::tableNames()
{
    return firstColumn(backend() == Backend::Sqlite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")
                                                    : serverRelations("relname"));
}

Result<QStringList> Database::columnsOf(const QString &table)
{
    return backend() == Backend::Sqlite
        ? firstColumn(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table})
        : firstColumn(QStringLiteral("SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = (%1)"
                                     " AND attnum > 0 AND NOT attisdropped ORDER BY attnum")
                          .arg(serverRelation()),
                      {table});
}

Result<bool> Database::hasPrimaryKey(const QString &table)
{
    if (backend() == Backend::Sqlite)
        return true;
    auto q = exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_constraint WHERE contype = 'p' AND conrelid = (%1)").arg(serverRelation()),
                  {table});
    if (!q)
        return fail(q.error());
    return q->next();
}

Result<QStringList> Database::firstColumn(const QString &sql, const QVariantList &binds)
{
    auto q = exec(sql, binds);
    if (!q)
        return fail(q.error());
    QStringList out;
    while (q->next())
        out << q->value(0).toString();
    return out;
}

// A transaction begins on a lost connection opened again, and the statements that end it run
// while m_txDepth still counts it: it never ends on another connection than the one it began on.
Status Database::begin()
{
    if (m_txDepth > 0) {
        ++m_txDepth;
        return {};
    }
    if (m_group) {
        ORV_TRY(openGroup());
        ORV_TRY(exec(QStringLiteral("SAVEPOINT orvane_tx")));
        m_txDepth = 1;
        return {};
    }
    ++m_counts.transactions;
    ORV_TRY(exec(beginStatement()));
    m_txDepth = 1;
    return {};
}

Status Database::commit()
{
    if (m_txDepth == 0)
        return {};
    if (m_txDepth > 1) {
        --m_txDepth;
        return {};
    }
    if (m_group) {
        Status released;
        if (std::exchange(m_txDoomed, false))
            released = fail(partFailedText(m_spec));
        else if (auto r = exec(QStringLiteral("RELEASE SAVEPOINT orvane_tx")); !r)
            released = fail(r.error());
        if (released)
            ++m_group->pending;
        else
            undoSavepoint();
        transactionEnded();
        return released;
    }
    return commitOutermost();
}

Status Database::commitOutermost()
{
    if (std::exchange(m_txDoomed, false)) {
        exec(QStringLiteral("ROLLBACK"));
        transactionEnded();
        return fail(partFailedText(m_spec));
    }
    // The files the rows may name are on disk before the rows are.
    if (auto synced = SyncGroup::syncPending(); !synced) {
        exec(QStringLiteral("ROLLBACK"));
        transactionEnded();
        return synced;
    }
    const CommitLoss loss = std::exchange(m_commitLoss, CommitLoss::None);
    auto r = exec(loss == CommitLoss::RolledBack ? QStringLiteral("ROLLBACK") : QStringLiteral("COMMIT"));
    if (r && loss != CommitLoss::None) {
        handle().close();
        r = fail(QStringLiteral("Database error (%1): the connection was lost during the commit.").arg(m_spec.displayName()));
    }
    if (r) {
        transactionEnded();
        return {};
    }
    Error error = r.error();
    // The server may have committed when the connection broke during the commit.
    if (loss != CommitLoss::None || (backend() == Backend::Postgres && !connectionAlive())) {
        handle().close();
        if (auto again = connect(); !again)
            error.text += QStringLiteral("\n") + again.error().text;
        error.code = kCommitUncertain;
    } else {
        exec(QStringLiteral("ROLLBACK"));
    }
    transactionEnded();
    return fail(error);
}

void Database::rollback()
{
    if (m_txDepth == 0)
        return;
    if (m_txDepth > 1) {
        --m_txDepth;
        // The outer levels go on inside the open transaction and cannot commit it.
        m_txDoomed = true;
        return;
    }
    m_txDoomed = false;
    if (m_group)
        undoSavepoint();
    else
        exec(QStringLiteral("ROLLBACK"));
    transactionEnded();
}

void Database::undoSavepoint()
{
    if (!exec(QStringLiteral("ROLLBACK TO SAVEPOINT orvane_tx")) || !exec(QStringLiteral("RELEASE SAVEPOINT orvane_tx")))
        m_group->broken = true;
}

bool Database::transactionHealthy()
{
    if (backend() == Backend::Postgres) {
        pg_conn *conn = serverEngine();
        return conn && PQtransactionStatus(conn) == PQTRANS_INTRANS;
    }
    sqlite3 *conn = engine();
    return conn && sqlite3_get_autocommit(conn) == 0;
}

void Database::whenStored(std::function<void(Outcome)> step)
{
    if (groupOpen())
        m_group->steps.append(std::move(step));
    else
        step(Outcome::Stored);
}

void Database::probeGroup(std::function<Result<bool>()> probe)
{
    if (groupOpen() && !m_group->probe)
        m_group->probe = std::move(probe);
}

Status Database::commitGroup()
{
    Group &g = *m_group;
    if (!g.open || m_txDepth > 0) // not inside a transaction of its own
        return {};
    const auto steps = std::exchange(g.steps, {});
    const auto probe = std::exchange(g.probe, {});
    Status committed;
    if (std::exchange(g.broken, false) || !transactionHealthy()) {
        exec(QStringLiteral("ROLLBACK"));
        g.open = false;
        committed = fail(partFailedText(m_spec));
    } else {
        committed = commitOutermost();
        g.open = false;
    }
    g.pending = 0;
    Outcome outcome = committed ? Outcome::Stored : Outcome::NotStored;
    if (!committed && committed.error().code == kCommitUncertain) { // a group commits whole: one row tells
        const Result<bool> stored = probe ? probe() : Result<bool>(fail(committed.error()));
        outcome = !stored ? Outcome::Unknown : *stored ? Outcome::Stored : Outcome::NotStored;
        if (outcome == Outcome::Stored)
            committed = {};
    }
    // The steps run outside the group: what they store commits on its own.
    std::unique_ptr<Group> held = std::move(m_group);
    for (const auto &step : steps)
        step(outcome);
    m_group = std::move(held);
    return committed;
}

CommitGroup::CommitGroup(Database &db, int maxTransactions, int maxMs)
    : m_db(db)
    , m_active(!db.m_group && db.m_txDepth == 0)
{
    if (m_active) {
        db.m_group = std::make_unique<Database::Group>();
        db.m_group->maxTransactions = maxTransactions;
        db.m_group->maxMs = maxMs;
    }
}

CommitGroup::~CommitGroup()
{
    if (!m_active)
        return;
    if (auto committed = commit(); !committed)
        qWarning("A group of transactions was not stored: %s", qUtf8Printable(committed.error().text));
    m_db.m_group.reset();
}

bool CommitGroup::due() const
{
    const Database::Group *g = m_db.m_group.get();
    return m_active && g && g->open && (g->pending >= g->maxTransactions || g->since.elapsed() >= g->maxMs);
}

Status CommitGroup::commit()
{
    if (!m_active || !m_db.m_group)
        return {};
    return m_db.commitGroup();
}

void Database::afterTransaction(std::function<void()> step)
{
    if (m_txDepth == 0)
        step();
    else
        m_afterTransaction.append(std::move(step));
}

void Database::transactionEnded()
{
    m_txDepth = 0;
    const auto steps = std::exchange(m_afterTransaction, {});
    for (const auto &step : steps)
        step();
}

QString Database::quote(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString Database::nowEpochSql() const
{
    return backend() == Backend::Sqlite ? QStringLiteral("CAST(strftime('%s','now') AS INTEGER)")
                                        : QStringLiteral("CAST(EXTRACT(EPOCH FROM clock_timestamp()) AS BIGINT)");
}

bool Database::isUniqueCode(const QString &code) const
{
    if (backend() == Backend::Postgres)
        return code == QLatin1String("23505");
    return code == QLatin1String("2067") || code == QLatin1String("1555") || code == QLatin1String("19");
}

bool Database::isUniqueViolation(const QSqlError &e) const
{
    return isUniqueCode(e.nativeErrorCode())
        || (backend() == Backend::Sqlite && e.databaseText().contains(QLatin1String("UNIQUE constraint failed")));
}

Error Database::toError(const QSqlError &e, const QString &) const
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return engineError(text, isUniqueViolation(e) ? kUniqueViolation : e.nativeErrorCode().toInt());
}

Error Database::serverFailure(const pg_result *result)
{
    pg_conn *conn = serverEngine();
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString code = QString::fromLatin1(state);
    const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn)).trimmed();
    if (isLostConnectionState(code) || !conn || PQstatus(conn) != CONNECTION_OK)
        return lostConnection(text);
    return engineError(text, isUniqueCode(code) ? kUniqueViolation : code.toInt());
}

Error Database::engineError(const QString &text, int code) const
{
    return Error {QStringLiteral("Database error (%1): %2").arg(m_spec.displayName(), text), code};
}

} // namespace orv::db
