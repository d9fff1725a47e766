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
constexpr int kMaxValues = 8;
constexpr int kBinary = 1;

// The statement with the server's numbered placeholders for its '?'s.
QByteArray numberedPlaceholders(const QString &sql)
{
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

} // namespace

qint64 BinaryStatement::Row::integer(int column) const
{
    if (m_stmt)
        return sqlite3_column_int64(m_stmt, column);
    const char *v = PQgetvalue(m_result, m_row, column);
    switch (PQftype(m_result, column)) {
    case kInt8:
        return qFromBigEndian<qint64>(v);
    case kInt4:
        return qFromBigEndian<qint32>(v);
    default:
        return qFromBigEndian<qint16>(v);
    }
}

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
    ORV_TRY(m_db->startStatement(m_sql));
    return m_db->backend() == Backend::Sqlite ? runEmbedded(values, take) : runOnServer(values, take);
}

Status BinaryStatement::runEmbedded(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take)
{
    sqlite3 *engine = m_db->engine();
    auto engineFault = [&] { return fail(m_db->engineError(QString::fromUtf8(sqlite3_errmsg(engine)), sqlite3_extended_errcode(engine))); };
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
        const int bound = v.isBytes
            ? sqlite3_bind_blob64(m_stmt, i, v.bytes.data() ? v.bytes.data() : "", sqlite3_uint64(v.bytes.size()), SQLITE_STATIC)
            : sqlite3_bind_int64(m_stmt, i, v.integer);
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
            Error e = m_db->engineError(QString::fromUtf8(sqlite3_errmsg(engine)), sqlite3_extended_errcode(engine));
            if (m_db->isUniqueCode(QString::number(e.code)))
                e.code = kUniqueViolation;
            return fail(e);
        }
        if (take)
            ORV_TRY(take(row));
    }
}

Status BinaryStatement::runOnServer(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take)
{
    pg_conn *conn = m_db->serverEngine();
    if (!conn)
        return fail(m_db->lostConnection({}));
    if (m_serverSql.isEmpty())
        m_serverSql = numberedPlaceholders(m_sql);
    std::array<Oid, kMaxValues> types {};
    std::array<const char *, kMaxValues> data {};
    std::array<int, kMaxValues> lengths {};
    std::array<int, kMaxValues> formats {};
    std::array<char[8], kMaxValues> numbers {};
    int n = 0;
    for (const Value &v : values) {
        formats[n] = kBinary;
        if (v.isBytes) {
            types[n] = kBytea;
            data[n] = v.bytes.data() ? v.bytes.data() : "";
            lengths[n] = int(v.bytes.size());
        } else {
            types[n] = kInt8;
            qToBigEndian<qint64>(v.integer, numbers[n]);
            data[n] = numbers[n];
            lengths[n] = 8;
        }
        ++n;
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(conn, m_serverSql.constData(), n, types.data(), data.data(), lengths.data(), formats.data(), kBinary), &PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        return fail(m_db->serverFailure(result.get()));
    }
    if (!take)
        return {};
    Row row;
    row.m_result = result.get();
    for (int r = 0, rows = PQntuples(result.get()); r < rows; ++r) {
        row.m_row = r;
        ORV_TRY(take(row));
    }
    return {};
}

} // namespace orv::db
