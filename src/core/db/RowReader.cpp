#include "RowReader.h"

#include <algorithm>
#include <vector>

#include <QSqlError>

#include <sqlite3.h>

namespace orv::db {

namespace {

template<class Ch>
int digitsAt(const Ch *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = p[i];
        if (c < Ch('0') || c > Ch('9'))
            return -1;
        v = v * 10 + int(c - Ch('0'));
    }
    return v;
}

// "YYYY-MM-DD"; anything else goes to the general parser.
template<class Ch>
std::optional<QDate> isoDate(const Ch *p, qsizetype n)
{
    if (n != 10 || p[4] != Ch('-') || p[7] != Ch('-'))
        return std::nullopt;
    const int y = digitsAt(p, 4), m = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return std::nullopt;
    return QDate(y, m, d);
}

// "HH:mm:ss" and whatever follows it; anything else goes to the general parser.
template<class Ch>
std::optional<QTime> isoTime(const Ch *p, qsizetype n)
{
    if (n < 8 || p[2] != Ch(':') || p[5] != Ch(':'))
        return std::nullopt;
    const int h = digitsAt(p, 2), m = digitsAt(p + 3, 2), s = digitsAt(p + 6, 2);
    if (h < 0 || m < 0 || s < 0)
        return std::nullopt;
    return QTime(h, m, s);
}

QDate dateFromText(const QString &s)
{
    if (auto d = isoDate(s.utf16(), s.size()))
        return *d;
    return QDate::fromString(s, Qt::ISODate);
}

QTime timeFromText(const QString &s)
{
    if (auto t = isoTime(s.utf16(), s.size()))
        return *t;
    return QTime::fromString(s.left(8), Qt::ISODate);
}

// Whether the Qt driver would bind v as NULL.
bool bindsAsNull(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate *>(v.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime *>(v.constData())->isNull();
    default:
        return false;
    }
}

int bindOne(sqlite3_stmt *stmt, int i, const QVariant &v)
{
    if (bindsAsNull(v))
        return sqlite3_bind_null(stmt, i);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, i, v.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob64(stmt, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text64(stmt, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

} // namespace

QDate storedDate(const QVariant &v)
{
    if (v.isNull())
        return {};
    return v.typeId() == QMetaType::QDate ? v.toDate() : dateFromText(v.toString());
}

QTime storedTime(const QVariant &v)
{
    if (v.isNull())
        return {};
    return v.typeId() == QMetaType::QTime ? v.toTime() : timeFromText(v.toString());
}

RowReader::RowReader(Database &db)
    : m_db(&db)
{ }

RowReader::RowReader(RowReader &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_query(std::exchange(other.m_query, std::nullopt))
{ }

RowReader &RowReader::operator=(RowReader &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_query = std::exchange(other.m_query, std::nullopt);
    }
    return *this;
}

RowReader::~RowReader()
{
    sqlite3_finalize(m_stmt);
}

Status RowReader::each(Database &db, const QString &sql, const QVariantList &binds, const std::function<void(const RowReader &)> &take)
{
    auto r = run(db, sql, binds);
    if (!r)
        return fail(r.error());
    for (;;) {
        auto more = r->next();
        if (!more)
            return fail(more.error());
        if (!*more)
            return {};
        take(*r);
    }
}

Result<RowReader> RowReader::run(Database &db, const QString &sql, const QVariantList &binds)
{
    sqlite3 *engine = db.engine();
    if (!engine) {
        auto q = db.exec(sql, binds);
        if (!q)
            return fail(q.error());
        RowReader r(db);
        r.m_query = std::move(*q);
        return r;
    }
    ORV_TRY(db.startStatement(sql));
    RowReader r(db);
    const QByteArray text = sql.toUtf8();
    auto engineFault = [&] { return fail(db.engineError(QString::fromUtf8(sqlite3_errmsg(engine)), sqlite3_extended_errcode(engine))); };
    if (sqlite3_prepare_v2(engine, text.constData(), int(text.size()), &r.m_stmt, nullptr) != SQLITE_OK)
        return engineFault();
    for (int i = 0; i < binds.size(); ++i)
        if (bindOne(r.m_stmt, i + 1, binds.at(i)) != SQLITE_OK)
            return engineFault();
    return r;
}

Result<bool> RowReader::next()
{
    if (m_query) {
        if (m_query->next())
            return true;
        if (m_query->lastError().isValid())
            return fail(m_db->toError(m_query->lastError()));
        return false;
    }
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        sqlite3_finalize(std::exchange(m_stmt, nullptr)); // the engine's read lock ends here
        return false;
    }
    sqlite3 *engine = sqlite3_db_handle(m_stmt);
    Error e = m_db->engineError(QString::fromUtf8(sqlite3_errmsg(engine)), sqlite3_extended_errcode(engine));
    sqlite3_finalize(std::exchange(m_stmt, nullptr));
    return fail(e);
}

bool RowReader::isNull(int c) const
{
    if (m_query)
        return m_query->isNull(c);
    return sqlite3_column_type(m_stmt, c) == SQLITE_NULL;
}

qint64 RowReader::integer(int c) const
{
    if (m_query)
        return m_query->value(c).toLongLong();
    return sqlite3_column_int64(m_stmt, c);
}

QString RowReader::text(int c) const
{
    if (m_query) {
        const QVariant v = m_query->value(c);
        return v.isNull() ? QString() : v.toString();
    }
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
    if (!p)
        return {};
    const int n = sqlite3_column_bytes(m_stmt, c);
    if (n == 0 || c < 0)
        return QString::fromUtf8(p, n);
    // A value that repeats down a column (initials, a size) is made into a string once and
    // shared by the rows that hold it. Any string of the same text will do, so readers that take
    // turns on a thread may share the strings kept. ASCII bytes read the same as UTF-8 and Latin-1.
    thread_local std::vector<QString> lastText; // by column
    if (lastText.size() <= size_t(c))
        lastText.resize(size_t(c) + 1);
    QString &last = lastText[size_t(c)];
    if (last.size() == n && last == QLatin1String(p, n) && std::all_of(p, p + n, [](char b) { return (b & 0x80) == 0; }))
        return last;
    last = QString::fromUtf8(p, n);
    return last;
}

QDate RowReader::date(int c) const
{
    if (m_query)
        return storedDate(m_query->value(c));
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
    if (!p)
        return {};
    const int n = sqlite3_column_bytes(m_stmt, c);
    if (auto d = isoDate(p, n))
        return *d;
    return dateFromText(QString::fromUtf8(p, n));
}

QTime RowReader::time(int c) const
{
    if (m_query)
        return storedTime(m_query->value(c));
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
    if (!p)
        return {};
    const int n = sqlite3_column_bytes(m_stmt, c);
    if (auto t = isoTime(p, n))
        return *t;
    return timeFromText(QString::fromUtf8(p, n));
}

QVariant RowReader::value(int c) const
{
    if (m_query)
        return m_query->value(c);
    switch (sqlite3_column_type(m_stmt, c)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_stmt, c);
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, c);
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, c));
        return QByteArray(p, sqlite3_column_bytes(m_stmt, c));
    }
    case SQLITE_NULL:
        return QVariant();
    default:
        return text(c);
    }
}

} // namespace orv::db
