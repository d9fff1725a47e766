/*
 * Runs SQL with binary values and results directly on SQLite or libpq, beside the Qt driver but on
 * the Database's own connection. run() picks the side by backend and hands rows to the callback
 * through Row, which hides the difference. Pipeline sends statements to the server without waiting
 * for each one's end, so a failure may surface at a later send() or at finish(); on SQLite it runs
 * them at once. copyIn() loads many rows with one COPY on the server. On the server each path
 * reads its results to the end, since the connection takes no ordinary query before that.
 */
#include "BinaryStatement.h"

#include "Database.h"

#include <QtEndian>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <array>

namespace orv::db {

namespace {

// The server's type numbers of the values we send and read.
constexpr Oid kInt8 = 20;
constexpr Oid kInt4 = 23;
constexpr Oid kBytea = 17;
constexpr Oid kText = 25;
// The arrays of ServerValues have this many places, so a run can carry no more values.
constexpr int kMaxValues = 8;
constexpr int kBinary = 1;

// The statement with the server's numbered placeholders for its '?'s.
QByteArray numberedPlaceholders(const QString &sql)
{
    // Turns "a = ? AND b = ?" into "a = $1 AND b = $2". Quotes are not looked at, so a statement
    // may use '?' for placeholders only.
    QByteArray out;
    int n = 0;
    for (const char c : sql.toUtf8()) {
        if (c == '?')
            out += '$' + QByteArray::number(++n);
        else
            out += c;
    }
    return out;
}

// The server connection with what the Qt driver left of its last query read and dropped: a query
// read row by row leaves its end unread once its last row is taken.
pg_conn *readyServer(Database &db)
{
    pg_conn *conn = db.serverEngine();
    if (conn)
        while (PGresult *left = PQgetResult(conn))
            PQclear(left);
    return conn;
}

} // namespace

qint64 BinaryStatement::Row::integer(int column) const
{
    if (m_stmt)
        return sqlite3_column_int64(m_stmt, column);
    const char *v = PQgetvalue(m_result, m_row, column);
    // Binary integers arrive big-endian in the width of the column's type, so the type decides how
    // many bytes are read. Whatever is neither eight nor four bytes wide is read as two, so this
    // is for integer columns only.
    switch (PQftype(m_result, column)) {
    case kInt8:
        return qFromBigEndian<qint64>(v);
    case kInt4:
        return qFromBigEndian<qint32>(v);
    default:
        return qFromBigEndian<qint16>(v);
    }
}

// The view points into memory of the engine or the result and ends with the row, so a callback
// that keeps the bytes must copy them.
QByteArrayView BinaryStatement::Row::bytes(int column) const
{
    if (m_stmt)
        return QByteArrayView(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

BinaryStatement::BinaryStatement(Database &db, QString sql)
    : m_db(&db)
    , m_sql(std::move(sql))
{ }

BinaryStatement::~BinaryStatement()
{
    sqlite3_finalize(m_stmt);
}

Status BinaryStatement::run(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take)
{
    Q_ASSERT(values.size() <= size_t(kMaxValues));
    ORV_TRY(start());
    return m_db->backend() == Backend::Sqlite ? runEmbedded(values, take) : runOnServer(values, take);
}

Status BinaryStatement::start()
{
    return m_db->startStatement(m_sql);
}

Status BinaryStatement::runEmbedded(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take)
{
    sqlite3 *engine = m_db->engine();
    auto engineFault = [&] { return fail(m_db->engineError(QString::fromUtf8(sqlite3_errmsg(engine)), sqlite3_extended_errcode(engine))); };
    // A prepared statement belongs to its connection. It is kept between runs, so the text is
    // parsed again only when the engine pointer changes.
    if (m_engine != engine) { // first run, or the connection was opened again
        sqlite3_finalize(std::exchange(m_stmt, nullptr));
        m_engine = engine;
        const QByteArray text = m_sql.toUtf8();
        if (sqlite3_prepare_v3(engine, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            return engineFault();
    }
    // The bindings and the statement's read of the file end with the run, however it ends.
    struct Reset
    {
        // An engine error is read before this runs, because a return value is built before the
        // locals are destroyed. Without the reset the next run could not bind its values.
        sqlite3_stmt *stmt;
        ~Reset()
        {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset {m_stmt};
    int i = 0;
    for (const Value &v : values) {
        ++i;
        // A null pointer would bind NULL, so an empty value without data points at an empty string
        // instead.
        const char *data = v.bytes.data() ? v.bytes.data() : "";
        // SQLITE_STATIC makes no copy: the caller's bytes must stay put until the bindings are
        // cleared at the end of the run. Parameters count from 1.
        const int bound = !v.isBytes ? sqlite3_bind_int64(m_stmt, i, v.integer)
            : v.isText               ? sqlite3_bind_text64(m_stmt, i, data, sqlite3_uint64(v.bytes.size()), SQLITE_STATIC, SQLITE_UTF8)
                                     : sqlite3_bind_blob64(m_stmt, i, data, sqlite3_uint64(v.bytes.size()), SQLITE_STATIC);
        if (bound != SQLITE_OK)
            return engineFault();
    }
    Row row;
    row.m_stmt = m_stmt;
    for (;;) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            return {};
        if (rc != SQLITE_ROW) {
            // A code the database counts as a unique violation becomes kUniqueViolation, so
            // callers can test for it without knowing SQLite's own codes.
            Error e = m_db->engineError(QString::fromUtf8(sqlite3_errmsg(engine)), sqlite3_extended_errcode(engine));
            if (m_db->isUniqueCode(QString::number(e.code)))
                e.code = kUniqueViolation;
            return fail(e);
        }
        if (take)
            ORV_TRY(take(row));
    }
}

// The values of a run in libpq's binary form.
struct BinaryStatement::ServerValues
{
    explicit ServerValues(std::initializer_list<Value> values)
    {
        for (const Value &v : values) {
            formats[n] = kBinary;
            if (v.isBytes) {
                types[n] = v.isText ? kText : kBytea;
                // libpq takes a null pointer for NULL, so an empty value needs a real address here
                // too.
                data[n] = v.bytes.data() ? v.bytes.data() : "";
                lengths[n] = int(v.bytes.size());
            } else {
                types[n] = kInt8;
                // Integers travel as eight big-endian bytes: 258 ends in 01 02 after six zeros.
                // The data pointer leads into this object's own array, so the object must not be
                // copied or moved before send(); libpq has its own copy afterwards.
                qToBigEndian<qint64>(v.integer, numbers[n]);
                data[n] = numbers[n];
                lengths[n] = 8;
            }
            ++n;
        }
    }
    int send(pg_conn *conn, const QByteArray &sql) const
    {
        return PQsendQueryParams(conn, sql.constData(), n, types.data(), data.data(), lengths.data(), formats.data(), kBinary);
    }

    std::array<Oid, kMaxValues> types {};
    std::array<const char *, kMaxValues> data {};
    std::array<int, kMaxValues> lengths {};
    std::array<int, kMaxValues> formats {};
    std::array<char[8], kMaxValues> numbers {};
    int n = 0;
};

const QByteArray &BinaryStatement::serverSql()
{
    if (m_serverSql.isEmpty())
        m_serverSql = numberedPlaceholders(m_sql);
    return m_serverSql;
}

// The rows come one result each as the server sends them, so a run over many large rows never
// holds more than one.
Status BinaryStatement::runOnServer(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take)
{
    pg_conn *conn = readyServer(*m_db);
    if (!conn)
        return fail(m_db->lostConnection({}));
    if (ServerValues(values).send(conn, serverSql()) != 1)
        return fail(m_db->serverFailure(nullptr));
    // Has to come right after the send and before the first result is fetched. Without a callback
    // the rows arrive together and are dropped.
    if (take)
        PQsetSingleRowMode(conn);
    // Every result is read, whatever fails: the connection is ready for the next statement after.
    Status taken;
    // Holds the first failed result beyond its turn of the loop, because its error text is needed
    // after the rest is read.
    std::unique_ptr<PGresult, decltype(&PQclear)> failed(nullptr, &PQclear);
    Row row;
    while (PGresult *next = PQgetResult(conn)) {
        std::unique_ptr<PGresult, decltype(&PQclear)> result(next, &PQclear);
        switch (PQresultStatus(next)) {
        case PGRES_SINGLE_TUPLE:
        case PGRES_TUPLES_OK:
            row.m_result = next;
            // After a failed callback the rows are passed over while the results are still read.
            // The closing result of single-row mode has no rows, so it adds no call.
            for (int r = 0, rows = PQntuples(next); taken && take && r < rows; ++r) {
                row.m_row = r;
                taken = take(row);
            }
            break;
        case PGRES_COMMAND_OK:
            break;
        default:
            if (!failed)
                failed = std::move(result);
        }
    }
    if (!taken)
        return taken;
    if (failed)
        return fail(m_db->serverFailure(failed.get()));
    return {};
}

namespace {

// One value in COPY's text form.
void appendCopyText(QByteArray &line, const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        line += v.toBool() ? 't' : 'f';
        return;
    case QMetaType::QDate:
        line += v.toDate().isValid() ? v.toDate().toString(Qt::ISODate).toLatin1() : QByteArray("\\N");
        return;
    case QMetaType::QTime:
        line += v.toTime().isValid() ? v.toTime().toString(QStringLiteral("HH:mm:ss")).toLatin1() : QByteArray("\\N");
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
        line += QByteArray::number(v.toLongLong());
        return;
    default:
        break;
    }
    // A null string is written as an empty text, not as NULL; other null values that get here
    // become \N.
    if (v.isNull() && v.typeId() != QMetaType::QString) {
        line += "\\N";
        return;
    }
    // Tab and newline separate fields and rows, and a backslash starts an escape, so inside a
    // value they are escaped. The bytes of longer UTF-8 characters are all above 127 and cannot
    // match.
    for (const char c : v.toString().toUtf8()) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        default:
            line += c;
        }
    }
}

} // namespace

Status BinaryStatement::copyIn(Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    // The table name is quoted here, but the column names go in as given. Each row must list its
    // values in the order of the columns.
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(Database::quote(table), columns.join(QLatin1Char(',')));
    ORV_TRY(db.startStatement(sql));
    pg_conn *conn = readyServer(db);
    if (!conn)
        return fail(db.lostConnection({}));
    std::unique_ptr<PGresult, decltype(&PQclear)> started(PQexec(conn, sql.toUtf8().constData()), &PQclear);
    if (!started || PQresultStatus(started.get()) != PGRES_COPY_IN)
        return fail(db.serverFailure(started.get()));
    QByteArray data;
    for (const QVariantList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                data += '\t';
            appendCopyText(data, row.at(c));
        }
        data += '\n';
    }
    // The null message ends the copy normally; a text there would make the server abandon it.
    if (PQputCopyData(conn, data.constData(), int(data.size())) != 1 || PQputCopyEnd(conn, nullptr) != 1)
        return fail(db.serverFailure(nullptr));
    // The server's verdict on the rows comes only after the end of the data. One bad value fails
    // the whole COPY, and none of its rows are kept.
    std::unique_ptr<PGresult, decltype(&PQclear)> ended(PQgetResult(conn), &PQclear);
    while (PGresult *left = PQgetResult(conn))
        PQclear(left);
    if (!ended || PQresultStatus(ended.get()) != PGRES_COMMAND_OK)
        return fail(db.serverFailure(ended.get()));
    return {};
}

// A failure of runs still under way is lost here; finish() is the call that returns it.
Pipeline::~Pipeline()
{
    // Left open by a caller that stopped between sends, on a connection still there.
    if (m_conn && m_conn == m_db->serverEngine())
        close();
}

Status Pipeline::send(BinaryStatement &statement, std::initializer_list<BinaryStatement::Value> values)
{
    Q_ASSERT(statement.m_db == m_db && values.size() <= size_t(kMaxValues));
    if (auto started = statement.start(); !started) {
        close();
        return started;
    }
    if (m_db->backend() == Backend::Sqlite)
        return statement.runEmbedded(values, {});
    // Leftovers are cleared only before the pipeline opens. Once it is open, reading to the end
    // would swallow the results of queued runs.
    pg_conn *conn = m_conn ? m_conn : readyServer(*m_db);
    if (!conn)
        return fail(m_db->lostConnection({}));
    if (!m_conn) {
        if (PQenterPipelineMode(conn) != 1)
            return fail(m_db->serverFailure(nullptr));
        m_conn = conn;
        m_synced = false;
    }
    // The flush request has the server send each run's end as it comes, not at the pipeline's end.
    if (BinaryStatement::ServerValues(values).send(conn, statement.serverSql()) != 1 || PQsendFlushRequest(conn) != 1) {
        drop(); // only a broken connection refuses to queue
        return fail(m_db->serverFailure(nullptr));
    }
    // One more run than kInFlight makes the oldest be collected, which bounds what is outstanding.
    // The failure returned can therefore belong to an earlier statement.
    if (++m_inFlight > kInFlight)
        return collect();
    return {};
}

Status Pipeline::finish()
{
    if (!m_conn)
        return {};
    if (PQpipelineSync(m_conn) != 1) {
        drop();
        return fail(m_db->serverFailure(nullptr));
    }
    // Tells close() that the sync is already sent, so that it waits for one and does not send
    // another.
    m_synced = true;
    while (m_inFlight > 0)
        ORV_TRY(collect());
    if (!close())
        return fail(m_db->serverFailure(nullptr));
    return {};
}

Status Pipeline::collect()
{
    if (PQflush(m_conn) != 0) { // what send left queued goes out before its end is waited for
        drop();
        return fail(m_db->serverFailure(nullptr));
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQgetResult(m_conn), &PQclear);
    --m_inFlight;
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        PQclear(PQgetResult(m_conn)); // the null that ends a run's results
        return {};
    }
    // After a failed run the server skips the others up to the next sync. close() sends that and
    // reads them away, so the connection can be used again; the failed result keeps its own error
    // text meanwhile.
    if (PQstatus(m_conn) != CONNECTION_OK || !close())
        drop();
    return fail(m_db->serverFailure(result.get()));
}

bool Pipeline::close()
{
    // Cleared first, so a second call finds nothing to do and the next send() opens a new
    // pipeline.
    pg_conn *conn = std::exchange(m_conn, nullptr);
    m_inFlight = 0;
    if (!conn)
        return true;
    if (!std::exchange(m_synced, true) && PQpipelineSync(conn) != 1)
        return false;
    // Each run's result and the null after it, then the end of the pipeline.
    for (;;) {
        PGresult *next = PQgetResult(conn);
        // A null normally just separates two runs, but a lost connection would return null without
        // end, so it is checked on each turn.
        if (PQstatus(conn) != CONNECTION_OK) {
            PQclear(next);
            return false;
        }
        if (!next)
            continue;
        const ExecStatusType status = PQresultStatus(next);
        PQclear(next);
        if (status == PGRES_PIPELINE_SYNC)
            break;
    }
    // Leaving the mode works only with no results outstanding, hence the reading up to the sync.
    return PQexitPipelineMode(conn) == 1;
}

void Pipeline::drop()
{
    // The connection belongs to the Database, so it is only forgotten here, not closed.
    m_conn = nullptr;
    m_inFlight = 0;
}

} // namespace orv::db
