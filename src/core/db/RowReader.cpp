/*
 * Runs a statement on the embedded engine or the server and decodes the current row's fields from
 * the engine's own buffer. run() leaves its handle in m_stmt or m_result, and the getters test
 * m_result to choose the engine. next() must have returned true before a field is read, since the
 * server's row index starts at -1 and the embedded statement starts unstepped. At the end of the
 * rows, or on a failed step, next() frees the handle, so further calls return false and no field
 * can be read. Both engines sort parameters into the same kinds before binding them.
 */
#include "RowReader.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <QDateTime>
#include <QtEndian>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace orv::db {

namespace {

// Reads exactly n characters as a decimal number, "2024" building up as 2, 20, 202, 2024. A
// non-digit gives -1, which no run of digits can produce, so callers test for a negative result.
// The template serves both the engines' bytes and QString's UTF-16.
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
    // The length is tested first so that the fixed positions read after it exist.
    if (n != 10 || p[4] != Ch('-') || p[7] != Ch('-'))
        return std::nullopt;
    const int y = digitsAt(p, 4), m = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return std::nullopt;
    // Digits that form no real date, such as 2024-13-40, come back as an invalid QDate inside a
    // filled optional, so the general parser is not tried on them.
    return QDate(y, m, d);
}

// "HH:mm:ss" and whatever follows it; anything else goes to the general parser.
template<class Ch>
std::optional<QTime> isoTime(const Ch *p, qsizetype n)
{
    // Text after the seconds is accepted and ignored: "09:05:07.250" reads as 09:05:07.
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
    // Cut to the length of HH:mm:ss, so that a fraction or zone behind it does not reach the
    // parser.
    return QTime::fromString(s.left(8), Qt::ISODate);
}

// Whether the Qt driver would bind v as NULL.
bool bindsAsNull(const QVariant &v)
{
    // In Qt 6 this does not look inside the variant: one that holds a null QString is itself not
    // null, hence the checks by type below. An empty but non-null string stays a value, and so
    // does midnight.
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

// How a value is handed to an engine.
enum class BindKind { Null, Whole, Unsigned, Real, Bytes, Text };

// Both bindOne() and ServerBinds choose by this, so a value is classed alike on both engines. The
// unsigned 64-bit types stand apart because their upper half does not fit a signed 64-bit integer.
BindKind bindKind(const QVariant &v)
{
    if (bindsAsNull(v))
        return BindKind::Null;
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
        return BindKind::Whole;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return BindKind::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return BindKind::Real;
    case QMetaType::QByteArray:
        return BindKind::Bytes;
    default:
        return BindKind::Text; // dates and times as ISO text
    }
}

// Binds one value at position i, which SQLite counts from 1, and returns SQLite's result code for
// the caller to check.
int bindOne(sqlite3_stmt *stmt, int i, const QVariant &v)
{
    switch (bindKind(v)) {
    case BindKind::Null:
        return sqlite3_bind_null(stmt, i);
    case BindKind::Whole:
        return sqlite3_bind_int64(stmt, i, v.toLongLong());
    // SQLite's integers are signed 64-bit, so an unsigned value goes in as a double: large ones
    // keep their size and sign, but whole numbers are exact only up to 2^53.
    case BindKind::Unsigned:
    case BindKind::Real:
        return sqlite3_bind_double(stmt, i, v.toDouble());
    case BindKind::Bytes: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy during the call; b is gone before the
        // statement is stepped.
        return sqlite3_bind_blob64(stmt, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    case BindKind::Text:
        break;
    }
    // QVariant writes a date as YYYY-MM-DD and a time with milliseconds, such as 09:05:07.000,
    // which isoTime() can read back.
    const QByteArray t = v.toString().toUtf8();
    return sqlite3_bind_text64(stmt, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A value that repeats down a column (initials, a size) is made into a string once and shared by
// the rows that hold it. Any string of the same text will do, so readers that take turns on a
// thread may share the strings kept. ASCII bytes read the same as UTF-8 and Latin-1.
QString sharedText(const char *p, int n, int c)
{
    if (n == 0 || c < 0)
        return QString::fromUtf8(p, n);
    // One string for each column position, kept for the life of the thread. Being per thread, it
    // needs no lock.
    thread_local std::vector<QString> lastText; // by column
    if (lastText.size() <= size_t(c))
        lastText.resize(size_t(c) + 1);
    QString &last = lastText[size_t(c)];
    // The ASCII test guards the Latin-1 comparison. The bytes C3 A9 read as Latin-1 would equal a
    // kept two-character "Ã©", though as UTF-8 they are the single character "é".
    if (last.size() == n && last == QLatin1String(p, n) && std::all_of(p, p + n, [](char b) { return (b & 0x80) == 0; }))
        return last;
    last = QString::fromUtf8(p, n);
    return last;
}

// The server's type numbers of the values the reader decodes from their binary form.
enum ServerType : Oid {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kUnknown = 705,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

// The binary form of these types is the text itself, so their bytes can be read without decoding.
bool isServerText(Oid t)
{
    return t == kText || t == kVarchar || t == kBpchar || t == kName || t == kUnknown || t == kChar;
}

// Dates and timestamps count from here on the server.
constexpr qint64 kServerEpochDay = 2451545; // 2000-01-01 as a Julian day

// Binary results are in network byte order. The caller must know that sizeof(T) bytes stand at p,
// so T has to match the column's type.
template<class T>
T serverNumber(const char *p)
{
    return qFromBigEndian<T>(p);
}

// A binary NUMERIC as decimal text: base-10000 digits with a weight, a sign and a scale.
QString numericText(const char *p, int n)
{
    // The four 16-bit header fields take 8 bytes; the digit groups follow them.
    if (n < 8)
        return {};
    // The weight is the power of 10000 of the first group and is signed. 12345.678 arrives as the
    // groups 1, 2345, 6780 with weight 1 and scale 3.
    const int digits = serverNumber<quint16>(p), weight = serverNumber<qint16>(p + 2), sign = serverNumber<quint16>(p + 4),
              scale = serverNumber<quint16>(p + 6);
    if (sign == 0xC000)
        return QStringLiteral("NaN");
    // Groups outside those sent count as zero, since the server leaves out zero groups at either
    // end. 0.00001234 comes as the single group 1234 with weight -2, so the fraction starts at
    // index -1 and reads 0000, then 1234.
    const auto digit = [&](int i) { return i >= 0 && i < digits && 8 + 2 * i + 2 <= n ? int(serverNumber<quint16>(p + 8 + 2 * i)) : 0; };
    QString s = sign == 0x4000 ? QStringLiteral("-") : QString();
    if (weight < 0)
        s += QLatin1Char('0');
    // The first group is written bare and later ones padded to four digits, so 1 and 2345 give
    // "12345", and a second group of 5 would give "0005".
    for (int i = 0; i <= weight; ++i)
        s += i == 0 ? QString::number(digit(i)) : QStringLiteral("%1").arg(digit(i), 4, 10, QLatin1Char('0'));
    if (scale > 0) {
        QString fraction;
        // Whole groups are added until the scale is covered, then the surplus is cut: 6780 at
        // scale 3 becomes "678".
        for (int i = weight + 1; fraction.size() < scale; ++i)
            fraction += QStringLiteral("%1").arg(digit(i), 4, 10, QLatin1Char('0'));
        s += QLatin1Char('.') + fraction.left(scale);
    }
    return s;
}

// The statement with its ? placeholders numbered as the server wants them ($1, $2, ...); quoted
// text and names are left as they are.
QByteArray serverStatement(const QString &sql)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    char quote = 0;
    int n = 0;
    for (const char c : in) {
        if (quote) {
            // A doubled quote inside a literal closes it here and reopens it at the next byte, so
            // 'it''s ?' keeps its question mark. Bytes of multi-byte UTF-8 characters cannot be
            // mistaken for a quote or a placeholder.
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            // "a = ? AND b = ?" becomes "a = $1 AND b = $2", so the binds must be listed in the
            // order their placeholders appear.
            out += '$' + QByteArray::number(++n);
            continue;
        }
        out += c;
    }
    return out;
}

// The values as the server's parameters: text the server reads in the column's type, byte arrays
// in binary.
struct ServerBinds
{
    explicit ServerBinds(const QVariantList &binds)
    {
        data.reserve(size_t(binds.size()));
        for (const QVariant &v : binds) {
            const BindKind kind = bindKind(v);
            switch (kind) {
            case BindKind::Null:
                // A NULL still adds an entry, which keeps the four vectors in step, one element
                // per parameter.
                data.emplace_back();
                break;
            case BindKind::Whole: // a boolean as 1 or 0, which the server reads as either type
                data.push_back(QByteArray::number(v.toLongLong()));
                break;
            case BindKind::Unsigned:
                data.push_back(QByteArray::number(v.toULongLong()));
                break;
            case BindKind::Real:
                // Seventeen significant digits are enough for a double to come back unchanged from
                // its text.
                data.push_back(QByteArray::number(v.toDouble(), 'g', 17));
                break;
            case BindKind::Bytes:
                data.push_back(v.toByteArray());
                break;
            case BindKind::Text:
                data.push_back(v.toString().toUtf8());
                break;
            }
            // libpq takes a null pointer as NULL, while an empty string has a valid pointer and
            // stays a value. The pointers lead into data, so this object must outlive the call
            // that uses them.
            values.push_back(kind == BindKind::Null ? nullptr : data.back().constData());
            lengths.push_back(int(data.back().size()));
            // 1 marks a binary parameter, 0 a text one. libpq uses the length just for binary ones
            // and reads text up to its terminating zero.
            formats.push_back(kind == BindKind::Bytes ? 1 : 0);
        }
    }
    std::vector<QByteArray> data;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

} // namespace

// Takes a date as it is and parses other values through their text, so callers need not know which
// engine the variant came from.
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

// The source gives up its handles, so just one reader frees them.
RowReader::RowReader(RowReader &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_result(std::exchange(other.m_result, nullptr))
    , m_row(other.m_row)
{ }

RowReader &RowReader::operator=(RowReader &&other) noexcept
{
    // Without this test a move onto itself would free the handles and then keep the dangling
    // pointers.
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        PQclear(m_result);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_result = std::exchange(other.m_result, nullptr);
        m_row = other.m_row;
    }
    return *this;
}

RowReader::~RowReader()
{
    // Both calls do nothing on null, so a finished or moved-from reader is destroyed without
    // effect. One dropped halfway ends its statement here.
    sqlite3_finalize(m_stmt);
    PQclear(m_result);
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
        // The row is valid just during this call, as the next step replaces it. If a later step
        // fails, take has already seen the rows before it.
        take(*r);
    }
}

Result<RowReader> RowReader::run(Database &db, const QString &sql, const QVariantList &binds)
{
    ORV_TRY(db.startStatement(sql));
    // r owns the handle from here on, so the failure returns below release it through the
    // destructor.
    RowReader r(db);
    if (pg_conn *server = db.serverEngine()) {
        // A statement of the driver's whose rows were not all read is ended first, as the driver
        // itself does before its next statement.
        while (PGresult *left = PQgetResult(server))
            PQclear(left);
        const ServerBinds values(binds);
        // The null type list lets the server infer the parameter types, and the closing 1 asks for
        // binary results, which the getters rely on. The whole result is in memory when this
        // returns.
        r.m_result = PQexecParams(server, serverStatement(sql).constData(), int(values.values.size()), nullptr, values.values.data(),
                                  values.lengths.data(), values.formats.data(), 1);
        // libpq returns null when it could not send the statement or ran out of memory, which
        // counts as a fatal error.
        const ExecStatusType st = r.m_result ? PQresultStatus(r.m_result) : PGRES_FATAL_ERROR;
        // A statement that yields no rows is a success too; next() then finds zero rows and
        // returns false.
        if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK)
            return r;
        return fail(db.serverFailure(r.m_result));
    }
    sqlite3 *engine = db.engine();
    if (!engine)
        return fail(db.engineError(QStringLiteral("the connection is not open."), 0));
    const QByteArray text = sql.toUtf8();
    // Reads the connection's last error when called, before r is destroyed and its statement
    // finalized.
    auto engineFault = [&] { return fail(db.engineError(QString::fromUtf8(sqlite3_errmsg(engine)), sqlite3_extended_errcode(engine))); };
    // This just compiles the statement. It first runs in next(), so an error in running it shows
    // up there and not from run().
    if (sqlite3_prepare_v2(engine, text.constData(), int(text.size()), &r.m_stmt, nullptr) != SQLITE_OK)
        return engineFault();
    for (int i = 0; i < binds.size(); ++i)
        if (bindOne(r.m_stmt, i + 1, binds.at(i)) != SQLITE_OK)
            return engineFault();
    return r;
}

Result<bool> RowReader::next()
{
    if (m_result) {
        // Starting from -1, a result of three rows gives true for rows 0, 1 and 2, then false at
        // 3.
        if (++m_row < PQntuples(m_result))
            return true;
        PQclear(std::exchange(m_result, nullptr));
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
    // The message and code are fetched while the statement still exists, since the connection is
    // looked up through it.
    sqlite3 *engine = sqlite3_db_handle(m_stmt);
    Error e = m_db->engineError(QString::fromUtf8(sqlite3_errmsg(engine)), sqlite3_extended_errcode(engine));
    sqlite3_finalize(std::exchange(m_stmt, nullptr));
    return fail(e);
}

bool RowReader::isNull(int c) const
{
    if (m_result)
        return PQgetisnull(m_result, m_row, c) != 0;
    return sqlite3_column_type(m_stmt, c) == SQLITE_NULL;
}

qint64 RowReader::integer(int c) const
{
    if (m_result) {
        // A NULL field has no bytes to decode, so it must be caught before the binary reads below.
        if (PQgetisnull(m_result, m_row, c))
            return 0;
        const char *p = PQgetvalue(m_result, m_row, c);
        switch (PQftype(m_result, c)) {
        case kInt8:
            return serverNumber<qint64>(p);
        case kInt4:
            return serverNumber<qint32>(p);
        case kInt2:
            return serverNumber<qint16>(p);
        case kOid:
            return serverNumber<quint32>(p);
        case kBool:
            return *p != 0;
        default:
            // Other types, such as NUMERIC, are decoded by value() and then converted.
            // serverValue() calls back into this method just for types handled above, so the two
            // cannot loop.
            return value(c).toLongLong();
        }
    }
    return sqlite3_column_int64(m_stmt, c);
}

QString RowReader::text(int c) const
{
    const auto raw = rawBytes(c);
    if (!raw)
        return {};
    // Binary fields are not readable as they stand: the int4 42 arrives as the bytes 00 00 00 2A
    // and must be decoded to give "42". Text types skip this, because serverValue() sends them
    // back here.
    if (m_result && !isServerText(PQftype(m_result, c)))
        return value(c).toString();
    return sharedText(raw->data(), int(raw->size()), c);
}

std::optional<std::string_view> RowReader::rawBytes(int c) const
{
    if (m_result) {
        // For NULL libpq returns an empty string and no null pointer, so the flag alone tells the
        // two apart.
        if (PQgetisnull(m_result, m_row, c))
            return std::nullopt;
        return std::string_view(PQgetvalue(m_result, m_row, c), size_t(PQgetlength(m_result, m_row, c)));
    }
    // The text call comes before the byte count because it may convert the value, and the count
    // must be that of the converted text. The view points into engine memory and ends with the
    // next step.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
    if (!p)
        return std::nullopt;
    return std::string_view(p, size_t(sqlite3_column_bytes(m_stmt, c)));
}

QDate RowReader::date(int c) const
{
    const auto raw = rawBytes(c);
    if (!raw)
        return {};
    if (m_result) {
        if (PQftype(m_result, c) == kDate) {
            const qint32 days = serverNumber<qint32>(raw->data());
            if (days == std::numeric_limits<qint32>::min() || days == std::numeric_limits<qint32>::max()) // -infinity, infinity
                return {};
            // A count of 366 gives 2001-01-01, as 2000 was a leap year, and -1 gives 1999-12-31.
            return QDate::fromJulianDay(kServerEpochDay + days);
        }
        if (!isServerText(PQftype(m_result, c)))
            return storedDate(value(c));
    }
    // Tried on the raw bytes first, so that the usual form needs no QString.
    if (auto d = isoDate(raw->data(), int(raw->size())))
        return *d;
    return dateFromText(QString::fromUtf8(raw->data(), qsizetype(raw->size())));
}

QTime RowReader::time(int c) const
{
    const auto raw = rawBytes(c);
    if (!raw)
        return {};
    if (m_result) {
        // 09:05:07 arrives as 32707000000 microseconds and becomes 32707000 milliseconds. A day
        // has 86400000, which fits an int.
        if (PQftype(m_result, c) == kTime) // microseconds into the day
            return QTime::fromMSecsSinceStartOfDay(int(serverNumber<qint64>(raw->data()) / 1000));
        if (!isServerText(PQftype(m_result, c)))
            return storedTime(value(c));
    }
    if (auto t = isoTime(raw->data(), int(raw->size())))
        return *t;
    return timeFromText(QString::fromUtf8(raw->data(), qsizetype(raw->size())));
}

QVariant RowReader::value(int c) const
{
    if (m_result)
        return serverValue(c);
    // SQLite types each value and not the column, so the same column may give different variant
    // types from row to row.
    switch (sqlite3_column_type(m_stmt, c)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_stmt, c);
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, c);
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, c));
        // Copies the bytes, as the engine's pointer does not outlast the row.
        return QByteArray(p, sqlite3_column_bytes(m_stmt, c));
    }
    case SQLITE_NULL:
        return QVariant();
    default:
        return text(c);
    }
}

// The value in the type the server's driver would give it; a type not decoded here as its bytes.
QVariant RowReader::serverValue(int c) const
{
    if (PQgetisnull(m_result, m_row, c))
        return QVariant();
    const char *p = PQgetvalue(m_result, m_row, c);
    const int n = PQgetlength(m_result, m_row, c);
    const Oid type = PQftype(m_result, c);
    if (isServerText(type))
        return text(c);
    switch (type) {
    case kBool:
        return *p != 0;
    case kInt2:
    case kInt4:
        return int(integer(c));
    case kInt8:
    case kOid:
        return integer(c);
    case kFloat4:
        return double(qFromBigEndian<float>(p));
    case kFloat8:
        return qFromBigEndian<double>(p);
    case kNumeric: {
        const QString t = numericText(p, n);
        bool whole = false;
        const qint64 v = t.toLongLong(&whole);
        // "42" becomes a 64-bit integer. Text with a decimal point, even "42.00", or a whole
        // number too large for 64 bits becomes a double.
        return whole ? QVariant(v) : QVariant(t.toDouble());
    }
    case kDate:
        return date(c);
    case kTime:
        return time(c);
    case kTimestamp:
    case kTimestampTz: {
        const qint64 us = serverNumber<qint64>(p);
        return QDateTime(QDate::fromJulianDay(kServerEpochDay), QTime(0, 0), type == kTimestamp ? Qt::LocalTime : Qt::UTC)
            .addMSecs(us / 1000);
    }
    default:
        return QByteArray(p, n);
    }
}

} // namespace orv::db
