/*
 * Reads the event log in key order, either straight through with a callback or as a listing that
 * holds only row numbers. Both first take the highest event number and bound their queries by it,
 * so events written later stay out. A listing is opened, filled by repeated readMore calls that
 * each resume after the last key read, and asked for whole rows by place. Sorting rearranges the
 * numbers but leaves the last key alone, so reading can go on afterwards.
 */
#include "EventListing.h"

#include "EventViewerData.h"
#include "db/TableAccess.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace orv::messaging {

namespace {

QString q(const char *name)
{
    return db::Database::quote(QString::fromLatin1(name));
}

QString table()
{
    return q("EVENTS");
}

// The key columns, in key order.
QString keyColumns()
{
    // Unique comes last, so events alike in project, date, time and user still have a fixed order.
    // readMore and rowsAt pick the values by these positions, 0 to 4.
    return QStringList {q("ProjCode"), q("Date"), q("Time"), q("User"), q("Unique")}.join(QLatin1Char(','));
}

// The counter only rises: the rows present now are those numbered up to its highest value (-1: none).
Result<qint64> lastEventNumber(db::Database &db)
{
    auto last = db.exec(QStringLiteral("SELECT MAX(%1) FROM %2").arg(q("Unique"), table()));
    if (!last)
        return fail(last.error());
    // MAX over an empty table still gives one row, holding NULL, hence the null test.
    return last->next() && !last->value(0).isNull() ? last->value(0).toLongLong() : qint64(-1);
}

// The events of a filter among those numbered up to lastUnique.
db::Where filterWhere(const EventFilter &filter, qint64 lastUnique)
{
    // This condition is there for every filter, so afterKey and sortBy can append theirs with AND.
    db::Where w = db::Where().le(QStringLiteral("Unique"), lastUnique);
    if (filter.projCode)
        w.eq(QStringLiteral("ProjCode"), *filter.projCode);
    if (filter.since.isValid())
        w.ge(QStringLiteral("Date"), filter.since);
    if (!filter.user.isEmpty())
        w.eq(QStringLiteral("User"), filter.user);
    return w;
}

// The rows after key (the key columns' values as the engine gave them), none when key is empty.
QString afterKey(const QVariantList &key, const QString &op, QVariantList &binds)
{
    if (key.isEmpty())
        return {};
    // Placeholders are filled by position, so the five key values must come after the binds of the
    // conditions before them. The columns are compared as one row: a later date counts as greater
    // whatever its time.
    binds << key;
    return QStringLiteral(" AND (%1) %2 (?,?,?,?,?)").arg(keyColumns(), op);
}

} // namespace

Status walkEvents(db::Database &db, const EventFilter &filter, const std::function<bool(const db::EventRow &)> &fn, int block)
{
    auto lastUnique = lastEventNumber(db);
    if (!lastUnique)
        return fail(lastUnique.error());
    if (*lastUnique < 0)
        return {};
    return db::Table<db::EventRow>(db).walk(filterWhere(filter, *lastUnique).blockRows(std::max(1, block)), fn);
}

EventListing::EventListing(db::Database &db, const EventFilter &filter, qint64 lastUnique)
    : m_db(&db)
    , m_filter(filter)
    , m_lastUnique(lastUnique)
{ }

Result<EventListing> EventListing::open(db::Database &db, const EventFilter &filter)
{
    auto lastUnique = lastEventNumber(db);
    if (!lastUnique)
        return fail(lastUnique.error());
    EventListing listing(db, filter, *lastUnique);
    // With an empty log readMore returns 0 without a query.
    listing.m_atEnd = *lastUnique < 0;
    return listing;
}

QString EventListing::baseWhere(QVariantList &binds) const
{
    return db::TableAccess(*m_db, QStringLiteral("EVENTS")).whereSql(filterWhere(m_filter, m_lastUnique), binds);
}

QString EventListing::keyAfter(const QString &op, QVariantList &binds) const
{
    return afterKey(m_lastKey, op, binds);
}

Result<qint64> EventListing::total() const
{
    QVariantList binds;
    auto count = m_db->exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table()) + baseWhere(binds), binds);
    if (!count)
        return fail(count.error());
    return count->next() ? count->value(0).toLongLong() : 0;
}

Result<int> EventListing::readMore(int n)
{
    if (m_atEnd || n <= 0)
        return 0;
    QVariantList binds;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(keyColumns(), table()) + baseWhere(binds);
    // Before the first block the last key is empty and keyAfter adds nothing, so reading starts at
    // the first row.
    sql += keyAfter(QStringLiteral(">"), binds) + QStringLiteral(" ORDER BY %1 LIMIT %2").arg(keyColumns()).arg(n);
    auto rows = m_db->exec(sql, binds);
    if (!rows)
        return fail(rows.error());
    rows->setForwardOnly(true);
    int read = 0;
    while (rows->next()) {
        m_ids.append(rows->value(4).toInt());
        ++read;
        // Kept as raw values, since the next call compares them with the stored columns. Rows come
        // in key order, so the last assignment holds the furthest key.
        m_lastKey = {rows->value(0), rows->value(1), rows->value(2), rows->value(3), rows->value(4)};
    }
    // A short block means the end. If 200 rows are read 100 at a time, the second call is still
    // full and only the third, reading 0, sets the flag.
    if (read < n)
        m_atEnd = true;
    return read;
}

Result<QList<db::EventRow>> EventListing::rowsAt(qint64 first, int n) const
{
    QList<db::EventRow> out;
    if (first < 0 || first >= m_ids.size() || n <= 0)
        return out;
    // Places beyond the end are cut off: of 10 numbers, first = 8 and n = 5 give 2.
    const auto ids = m_ids.mid(first, n);
    QVariantList binds;
    QStringList marks;
    for (qint32 id : ids) {
        binds << id;
        marks << QStringLiteral("?");
    }
    db::TableAccess access(*m_db, QStringLiteral("EVENTS"));
    auto rows = m_db->exec(QStringLiteral("SELECT %1,%2 FROM %3 WHERE %4 IN (%5)")
                               .arg(keyColumns(), q("Desc"), table(), q("Unique"), marks.join(QLatin1Char(','))),
                           binds);
    if (!rows)
        return fail(rows.error());
    // IN promises no order, so the rows are gathered by number and then laid out in the order of
    // the places.
    QHash<qint32, db::EventRow> byId;
    while (rows->next()) {
        db::EventRow e;
        e.ProjCode = rows->value(0).toInt();
        e.Date = access.fromDb(1, rows->value(1)).toDate();
        e.Time = access.fromDb(2, rows->value(2)).toTime();
        e.User = rows->value(3).toString();
        e.Unique = rows->value(4).toInt();
        e.Desc = rows->value(5).toString();
        byId.insert(e.Unique, e);
    }
    out.reserve(ids.size());
    for (qint32 id : ids)
        out.append(byId.value(id)); // a row packed away meanwhile shows empty
    return out;
}

// Queries the table again, since the listing holds no texts. The new order is built in a separate
// list and put in place only at the end, so a failed query leaves the old one. A later readMore
// appends its rows in key order behind the sorted ones.
Status EventListing::sortBy(Column column, const QLocale &locale)
{
    if (m_ids.isEmpty())
        return {};
    const QVariantList lastKey = m_lastKey;
    QVariantList binds;
    // The rows read so far: up to the last key read.
    QString where = baseWhere(binds);
    // At the end the base condition covers all rows read. Before that, the last key must keep out
    // the unread rows, or a later readMore would append them a second time.
    if (!m_atEnd) {
        binds << lastKey;
        where += QStringLiteral(" AND (%1) <= (?,?,?,?,?)").arg(keyColumns());
    }
    QList<qint32> ids;
    ids.reserve(m_ids.size());
    if (column == UserColumn || column == DescColumn) {
        // Text columns compare byte by byte in the engine (binary collation), ties in key order.
        const QString field = column == UserColumn ? q("User") : q("Desc");
        auto rows = m_db->exec(QStringLiteral("SELECT %1 FROM %2").arg(q("Unique"), table()) + where
                                   + QStringLiteral(" ORDER BY %1,%2").arg(field, keyColumns()),
                               binds);
        if (!rows)
            return fail(rows.error());
        rows->setForwardOnly(true);
        while (rows->next())
            ids.append(rows->value(0).toInt());
    } else {
        // Dates and times compare as their display texts: each distinct value gets the rank of its
        // text, and the rows are ordered by rank, ties in key order.
        const int field = column == DateColumn ? 1 : 2;
        auto rows
            = m_db->exec(QStringLiteral("SELECT %1,%2 FROM %3").arg(q("Unique"), column == DateColumn ? q("Date") : q("Time"), table())
                             + where + QStringLiteral(" ORDER BY %1").arg(keyColumns()),
                         binds);
        if (!rows)
            return fail(rows.error());
        rows->setForwardOnly(true);
        db::TableAccess access(*m_db, QStringLiteral("EVENTS"));
        QHash<QString, int> valueIndex; // stored value -> index into texts
        QStringList texts;
        QList<QPair<int, qint32>> rowsByValue; // (value index, id) in key order
        rowsByValue.reserve(m_ids.size());
        while (rows->next()) {
            const QVariant raw = rows->value(1);
            const QString stored = raw.toString();
            // Many events share a date, so each distinct stored value is converted and formatted
            // just once.
            auto it = valueIndex.constFind(stored);
            if (it == valueIndex.cend()) {
                const QVariant v = access.fromDb(field, raw);
                const QStringList shown = displayDateTime(v.toDate(), v.toTime(), locale);
                it = valueIndex.insert(stored, int(texts.size()));
                texts << shown.at(field - 1);
            }
            rowsByValue.append({*it, rows->value(0).toInt()});
        }
        // order lists the text indexes as sorted, and rank is its inverse. For the texts "9:05",
        // "10:00", "9:05", plain comparison puts "10:00" first, so order may be 1, 0, 2 and the
        // ranks 1, 0, 2; the pass over equal texts then lowers the last to 1.
        QList<int> order(texts.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return QString::compare(texts.at(a), texts.at(b), Qt::CaseSensitive) < 0; });
        QList<int> rank(texts.size());
        for (int r = 0; r < order.size(); ++r)
            rank[order.at(r)] = r;
        // Texts that are equal share the lowest rank, so their rows stay in key order.
        for (int r = 1; r < order.size(); ++r)
            if (texts.at(order.at(r)) == texts.at(order.at(r - 1)))
                rank[order.at(r)] = rank[order.at(r - 1)];
        // Only a stable sort keeps the key order in which the rows arrived among equal ranks.
        std::stable_sort(rowsByValue.begin(), rowsByValue.end(),
                         [&](const auto &a, const auto &b) { return rank.at(a.first) < rank.at(b.first); });
        for (const auto &r : rowsByValue)
            ids.append(r.second);
    }
    m_ids = std::move(ids);
    return {};
}

} // namespace orv::messaging
