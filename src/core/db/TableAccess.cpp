/*
 * Turns a Where and rows of values into SQL for one table and runs it on SQLite or PostgreSQL. The
 * table's definition steers everything: toDb and fromDb convert values by field type, and the
 * order of a walk comes from the fields of the chosen index. Reads pass through walkRows, which
 * fetches block after block, each starting behind the last row of the one before. Writes check
 * text widths and convert their values before the statement runs. Placeholders are positional, so
 * values have to be bound in the order their question marks appear in the SQL.
 */
#include "TableAccess.h"

#include "BulkInsert.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <stdexcept>

namespace orv::db {

// Only references are kept: db must outlive this object, while the definition lives in the static
// table list. An unknown table name throws from tableDef.
TableAccess::TableAccess(Database &db, const QString &table)
    : m_db(db)
    , m_def(tableDef(table))
{ }

int TableAccess::field(const QString &name) const
{
    const int i = m_def.fieldIndex(name);
    if (i < 0)
        throw std::logic_error("unknown field");
    return i;
}

// Brings a value into the form its column stores. It also serves conditions, block positions and
// the comparison in update, so that values are compared as the database holds them. An invalid
// value becomes empty text, 0, false or NULL, depending on the field type.
QVariant TableAccess::toDb(int f, const QVariant &v) const
{
    const bool sqlite = m_db.backend() == Backend::Sqlite;
    switch (m_def.fields.at(f).type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::FormattedMemo: {
        const QString text = v.toString();
        return text.isNull() ? QStringLiteral("") : text; // a null text would bind as NULL
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Number:
    case FieldType::AutoInc:
        return v.toInt();
    case FieldType::Logical:
        // SQLite has no boolean type, so 1 and 0 are stored there.
        return sqlite ? QVariant(v.toBool() ? 1 : 0) : QVariant(v.toBool());
    case FieldType::Date: {
        const QDate d = v.toDate();
        // A missing date is a null of a definite type, which binds as NULL. On SQLite dates are
        // ISO text, whose alphabetical order is also the order in time.
        if (!d.isValid())
            return sqlite ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QMetaType(QMetaType::QDate));
        return sqlite ? QVariant(d.toString(Qt::ISODate)) : QVariant(d);
    }
    case FieldType::Time: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return sqlite ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QMetaType(QMetaType::QTime));
        // Milliseconds are cut off, so 14:05:09.250 is stored and compared as 14:05:09.
        const QTime s(t.hour(), t.minute(), t.second());
        return sqlite ? QVariant(s.toString(QStringLiteral("HH:mm:ss"))) : QVariant(s);
    }
    }
    return v;
}

// The way back from toDb. Given an empty QVariant it yields the empty value of the field's type,
// such as 0 or false, and the walks build their blank rows this way.
QVariant TableAccess::fromDb(int f, const QVariant &v) const
{
    switch (m_def.fields.at(f).type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        return v.isNull() ? QString() : v.toString();
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Number:
    case FieldType::AutoInc:
        return v.toInt();
    case FieldType::Logical:
        return v.toBool();
    case FieldType::Date:
        return storedDate(v);
    case FieldType::Time:
        return storedTime(v);
    }
    return v;
}

// Values are appended behind what binds already holds, so a caller whose SQL has earlier
// placeholders must bind those first. Conditions are joined by AND.
QString TableAccess::whereSql(const Where &w, QVariantList &binds) const
{
    // No conditions means no WHERE clause, and the statement then covers the whole table.
    if (w.conds().isEmpty())
        return {};
    QStringList parts;
    for (const auto &c : w.conds()) {
        // Looked up before the name enters the SQL, so an unknown field throws here.
        const int f = field(c.field);
        const char *op = "=";
        switch (c.op) {
        case Where::Op::Eq:
            op = "=";
            break;
        case Where::Op::Ne:
            op = "<>";
            break;
        case Where::Op::Le:
            op = "<=";
            break;
        case Where::Op::Ge:
            op = ">=";
            break;
        case Where::Op::Lt:
            op = "<";
            break;
        case Where::Op::Gt:
            op = ">";
            break;
        case Where::Op::Like:
            op = "LIKE";
            break;
        }
        parts << Database::quote(c.field) + QLatin1Char(' ') + QLatin1String(op) + QLatin1String(" ?");
        binds << toDb(f, c.value);
    }
    return QLatin1String(" WHERE ") + parts.join(QLatin1String(" AND "));
}

// The columns a walk orders by: the index's fields (text without regard to case on a secondary
// index), then, on a secondary index, the primary key to break ties.
QList<TableAccess::OrderColumn> TableAccess::orderColumns(const Where &w) const
{
    const IndexDef *idx = m_def.index(w.index());
    if (!idx)
        throw std::logic_error("unknown index");
    const bool secondary = !w.index().isEmpty();
    QList<OrderColumn> cols;
    // For the Category index of PRIMARY this gives ProjCode, CatCode and Filename without regard
    // to case, followed by ProjCode and Filename compared exactly. The exact Filename settles the
    // order of names that differ only in case.
    for (int f : idx->fields)
        cols.append({f, secondary && m_def.fields.at(f).type == FieldType::Alpha});
    if (secondary)
        for (int f : m_def.primary.fields)
            cols.append({f, false});
    return cols;
}

// The order columns that can differ between two rows of the walk. With ProjCode fixed by an Eq
// condition, the Category order of PRIMARY shrinks to CatCode, Filename caseless and Filename
// exact. Filename stays twice because the two comparisons differ; without the exact one, names
// differing only in case could be skipped at a block boundary.
QList<TableAccess::OrderColumn> TableAccess::keysetColumns(const Where &w) const
{
    QList<int> fixed;
    for (const auto &c : w.conds())
        if (c.op == Where::Op::Eq)
            fixed << field(c.field);
    QList<OrderColumn> cols;
    for (const auto &c : orderColumns(w)) {
        const bool repeated
            = std::any_of(cols.begin(), cols.end(), [&](const OrderColumn &k) { return k.field == c.field && k.caseless == c.caseless; });
        if (!repeated && !fixed.contains(c.field))
            cols.append(c);
    }
    return cols;
}

// Used for the column and for the placeholder compared with it, so both sides fold case in the
// same way. ORDER BY uses it too, and it must agree with the comparison that starts the next
// block.
QString TableAccess::orderExpr(const OrderColumn &c, const QString &operand) const
{
    if (!c.caseless)
        return operand;
    if (m_db.backend() == Backend::Sqlite)
        return operand + QLatin1String(" COLLATE NOCASE");
    return QLatin1String("lower(") + operand + QLatin1Char(')');
}

QString TableAccess::orderSql(const Where &w) const
{
    // The direction goes on each column, because walkRows compares all of them together with a
    // single < or >. Mixed directions would not fit that comparison.
    const QString dir = w.isDescending() ? QStringLiteral(" DESC") : QString();
    QStringList cols;
    for (const auto &c : orderColumns(w))
        cols << orderExpr(c, Database::quote(m_def.fields.at(c.field).name)) + dir;
    return QLatin1String(" ORDER BY ") + cols.join(QLatin1Char(','));
}

// Gathers a whole walk in memory; for large results walk hands out rows block by block instead.
Result<QList<QVariantList>> TableAccess::select(const Where &w) const
{
    QList<QVariantList> out;
    auto st = walk(w, [&](const QVariantList &row) {
        out.append(row);
        return true;
    });
    if (!st)
        return fail(st.error());
    return out;
}

QList<int> TableAccess::walkFields(const Where &w) const
{
    const QList<OrderColumn> order = orderColumns(w);
    QList<int> read;
    // Order fields are read even when the caller didn't name them, since the start of the next
    // block is taken from the last row's values. With no names given, all fields are read.
    for (int i = 0; i < m_def.fields.size(); ++i)
        if (w.fieldNames().isEmpty() || w.fieldNames().contains(m_def.fields.at(i).name)
            || std::any_of(order.begin(), order.end(), [i](const OrderColumn &c) { return c.field == i; }))
            read << i;
    return read;
}

// Does for a RowReader column what fromDb does for a QVariant. column is the place in the SELECT
// list, f the place in the table's field list, and the two differ when only some fields are
// selected.
QVariant TableAccess::read(const RowReader &r, int column, int f) const
{
    switch (m_def.fields.at(f).type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        return r.text(column);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Number:
    case FieldType::AutoInc:
        return int(r.integer(column));
    case FieldType::Logical:
        return r.logical(column);
    case FieldType::Date:
        return r.date(column);
    case FieldType::Time:
        return r.time(column);
    }
    return r.value(column);
}

// Reads a block of rows at a time and hands them out only after the block's statement is
// finished, so that no read holds the embedded engine's shared lock while the caller writes output
// or waits. Each block starts after the last row of the one before (in index order), so rows are
// neither repeated nor skipped when other copies write between blocks.
Status TableAccess::walkRows(const Where &w, const std::function<void(const RowReader &)> &take,
                             const std::function<QVariantList()> &lastRow, const std::function<bool()> &deliver) const
{
    // The next block starts after the last row on the order columns that vary: a column fixed by
    // the conditions or compared already would keep the engine from seeking there with the index.
    const QList<OrderColumn> order = keysetColumns(w);
    // The SELECT list follows walkFields, and take depends on that order to match columns to
    // fields.
    QStringList cols;
    for (int f : walkFields(w))
        cols << Database::quote(m_def.fields.at(f).name);
    QVariantList whereBinds;
    const QString select = QLatin1String("SELECT ") + cols.join(QLatin1Char(',')) + QLatin1String(" FROM ") + Database::quote(m_def.name);
    const QString where = whereSql(w, whereBinds);
    const QString orderBy = orderSql(w);
    const int blockRows = w.blockCount() > 0 ? w.blockCount() : kWalkBlock;

    // -1 stands for no limit; it is never counted down, so the loop then ends by one of its
    // breaks.
    int left = w.limitCount() > 0 ? w.limitCount() : -1;
    std::optional<QVariantList> after; // the order values of the last row handed out
    while (left != 0) {
        // With a limit of 2500 and the default block size, the blocks ask for 1000, 1000 and 500
        // rows, and left reaches 0.
        const int block = left > 0 ? std::min(left, blockRows) : blockRows;
        // A fresh copy for each block, as the position values added below change from block to
        // block.
        QVariantList binds = whereBinds;
        QString sql = select + where;
        if (after && order.isEmpty()) // the conditions fix every order column: one row at most
            break;
        // Continues behind the last row with a row comparison, which goes column by column from
        // the left as ORDER BY does. In the Category example with ProjCode fixed, PostgreSQL gets
        // ("CatCode",lower("Filename"),"Filename") > (?,lower(?),?), and Filename is bound twice.
        // These values follow those of the WHERE clause because their placeholders do.
        if (after) {
            QStringList lhs, rhs;
            for (int i = 0; i < order.size(); ++i) {
                lhs << orderExpr(order.at(i), Database::quote(m_def.fields.at(order.at(i).field).name));
                rhs << orderExpr(order.at(i), QStringLiteral("?"));
                binds << after->at(i);
            }
            sql += (where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ")) + QLatin1Char('(') + lhs.join(QLatin1Char(','))
                + (w.isDescending() ? QLatin1String(") < (") : QLatin1String(") > (")) + rhs.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        sql += orderBy + QStringLiteral(" LIMIT %1").arg(block);
        int rows = 0;
        // The statement ends before the rows are handed out.
        ORV_TRY(RowReader::each(m_db, sql, binds, [&](const RowReader &r) {
            take(r);
            ++rows;
        }));
        // Only a full block can have a successor, and a full block has at least one row. The
        // position must be taken before deliver, which empties the rows that lastRow looks at.
        if (rows == block) {
            const QVariantList last = lastRow();
            QVariantList key;
            // last holds a value for each field of the table, so it is indexed by field and not by
            // SELECT column. toDb gives the stored form, such as ISO text for a date on SQLite.
            for (const auto &c : order)
                key << toDb(c.field, last.at(c.field));
            after = key;
        }
        // A caller that stops early has not failed, so the status is success.
        if (!deliver())
            return {};
        // Fewer rows than asked for means the end was reached, which saves a last empty query.
        if (rows < block)
            break;
        if (left > 0)
            left -= rows;
    }
    return {};
}

Status TableAccess::walk(const Where &w, const std::function<bool(const QVariantList &)> &fn) const
{
    const QList<int> fields = walkFields(w);
    // The fields not selected keep their empty values.
    QVariantList blank;
    for (int i = 0; i < m_def.fields.size(); ++i)
        blank << fromDb(i, QVariant());
    // Shared by the three callbacks: the first appends a row as it is read, the second copies the
    // last one, and handOut passes the block to fn and empties the list for the next.
    QList<QVariantList> rows;
    return walkRows(
        w,
        [&](const RowReader &r) {
            QVariantList &row = rows.emplace_back(blank);
            for (int c = 0; c < fields.size(); ++c)
                row[fields.at(c)] = read(r, c, fields.at(c));
        },
        [&] { return rows.last(); }, [&] { return handOut(rows, fn); });
}

// Only the conditions of w count here; its limit and order have no effect.
Result<int> TableAccess::count(const Where &w) const
{
    QVariantList binds;
    auto q = m_db.exec(QLatin1String("SELECT count(*) FROM ") + Database::quote(m_def.name) + whereSql(w, binds), binds);
    if (!q)
        return fail(q.error());
    return q->next() ? q->value(0).toInt() : 0;
}

namespace {

// Only Alpha fields have a limit, and a text of exactly the field's width still fits. Memo widths
// are not checked.
Status checkWidth(const FieldDef &fd, const QVariant &v)
{
    if (fd.type == FieldType::Alpha && v.toString().size() > fd.width)
        return fail(QStringLiteral("The value for '%1' is longer than %2 characters.").arg(fd.name).arg(fd.width));
    return {};
}

// The autoincrement field of a table, or -1.
int autoFieldOf(const TableDef &def)
{
    for (int i = 0; i < def.fields.size(); ++i)
        if (def.fields.at(i).type == FieldType::AutoInc)
            return i;
    return -1;
}

// Appends the values of one row to insert (every field but the autoincrement one), checked.
Status bindInsert(const TableAccess &table, const QVariantList &values, QVariantList &binds)
{
    const TableDef &def = table.def();
    // Skips the autoincrement field just as insertSql does; the two must agree, or values would
    // land in the wrong columns. A list that is too short yields empty values for the missing
    // fields.
    for (int i = 0; i < def.fields.size(); ++i) {
        const auto &fd = def.fields.at(i);
        if (fd.type == FieldType::AutoInc)
            continue;
        ORV_TRY(checkWidth(fd, values.value(i)));
        binds << table.toDb(i, values.value(i));
    }
    return {};
}

// The INSERT of so many rows of bound values.
QString insertSql(const TableDef &def, qsizetype rows)
{
    QStringList cols, marks;
    for (const auto &fd : def.fields) {
        if (fd.type == FieldType::AutoInc)
            continue;
        cols << Database::quote(fd.name);
        marks << QStringLiteral("?");
    }
    // Two rows of CAT, which has three fields and no autoincrement, give (?,?,?),(?,?,?).
    const QString row = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    return QLatin1String("INSERT INTO ") + Database::quote(def.name) + QLatin1String(" (") + cols.join(QLatin1Char(','))
        + QLatin1String(") VALUES ") + QStringList(rows, row).join(QLatin1Char(','));
}

} // namespace

Status TableAccess::insert(QVariantList &values) const
{
    QVariantList binds;
    ORV_TRY(bindInsert(*this, values, binds));
    QString sql = insertSql(m_def, 1);
    const int autoIndex = autoFieldOf(m_def);
    // PostgreSQL returns the assigned number through a RETURNING clause, while SQLite reports it
    // as the last insert id.
    const bool returning = autoIndex >= 0 && m_db.backend() == Backend::Postgres;
    if (returning)
        sql += QLatin1String(" RETURNING ") + Database::quote(m_def.fields.at(autoIndex).name);
    auto q = m_db.exec(sql, binds);
    if (!q)
        return fail(q.error());
    // values must already have a place for the autoincrement field, as it is assigned by position.
    if (autoIndex >= 0)
        values[autoIndex] = returning ? (q->next() ? q->value(0).toInt() : 0) : q->lastInsertId().toInt();
    return {};
}

// Unlike insert, this doesn't report the autoincrement numbers. It opens no transaction: if a
// later block fails, the earlier ones have been run, so a caller that needs all or nothing has to
// hold a transaction around it.
Status insertMany(const TableAccess &table, const QList<QVariantList> &rows)
{
    // Both engines take thousands of bound values in one statement; every full block reuses one
    // statement text.
    const qsizetype perRow = table.def().fields.size() - (autoFieldOf(table.def()) >= 0 ? 1 : 0);
    // As many rows as fit into kInsertBinds values, and at least one, so that the loop moves
    // forward even for a very wide table.
    const qsizetype block = std::max<qsizetype>(1, kInsertBinds / std::max<qsizetype>(1, perRow));
    for (qsizetype first = 0; first < rows.size(); first += block) {
        const qsizetype n = std::min(block, rows.size() - first);
        QVariantList binds;
        binds.reserve(n * perRow);
        for (qsizetype r = first; r < first + n; ++r)
            ORV_TRY(bindInsert(table, rows.at(r), binds));
        if (auto q = table.database().exec(insertSql(table.def(), n), binds); !q)
            return fail(q.error());
    }
    return {};
}

Where TableAccess::keyOf(const QVariantList &values) const
{
    Where w;
    for (int f : m_def.primary.fields)
        w.eq(m_def.fields.at(f).name, values.value(f));
    return w;
}

Result<bool> TableAccess::update(const QVariantList &before, const QVariantList &after) const
{
    QList<QPair<QString, QVariant>> sets;
    for (int i = 0; i < m_def.fields.size(); ++i) {
        if (m_def.fields.at(i).type == FieldType::AutoInc)
            continue;
        // Compared in stored form, so times that differ only in milliseconds count as equal and
        // cause no write.
        if (toDb(i, before.value(i)) != toDb(i, after.value(i)))
            sets.append({m_def.fields.at(i).name, after.value(i)});
    }
    // Without a difference no statement runs, and the result is true without a look at whether the
    // row is still there.
    if (sets.isEmpty())
        return true;
    // The row is found by its old key, so key fields may be among those changed.
    auto n = updateWhere(keyOf(before), sets);
    if (!n)
        return fail(n.error());
    return *n > 0;
}

// The SET values are bound first, then those of w, then those of also, in the order of their
// placeholders. With no conditions at all, each row of the table is changed.
Result<int> TableAccess::updateWhere(const Where &w, const QList<QPair<QString, QVariant>> &sets, const AlsoWhere &also) const
{
    if (sets.isEmpty())
        return 0;
    QStringList parts;
    QVariantList binds;
    for (const auto &s : sets) {
        const int f = field(s.first);
        // A text that is too long ends the call before any statement has run.
        ORV_TRY(checkWidth(m_def.fields.at(f), s.second));
        parts << Database::quote(s.first) + QLatin1String(" = ?");
        binds << toDb(f, s.second);
    }
    QString where = whereSql(w, binds);
    // The extra condition goes in as it stands behind an AND, so one with an OR at its top level
    // needs its own parentheses.
    if (!also.sql.isEmpty()) {
        where += (where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ")) + also.sql;
        binds += also.binds;
    }
    const QString sql
        = QLatin1String("UPDATE ") + Database::quote(m_def.name) + QLatin1String(" SET ") + parts.join(QLatin1Char(',')) + where;
    auto q = m_db.exec(sql, binds);
    if (!q)
        return fail(q.error());
    return q->numRowsAffected();
}

// Returns the number of rows deleted. An empty w deletes all rows, as whereSql then adds no
// clause.
Result<int> TableAccess::remove(const Where &w) const
{
    QVariantList binds;
    auto q = m_db.exec(QLatin1String("DELETE FROM ") + Database::quote(m_def.name) + whereSql(w, binds), binds);
    if (!q)
        return fail(q.error());
    return q->numRowsAffected();
}

} // namespace orv::db
