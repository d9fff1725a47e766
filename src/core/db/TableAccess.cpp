#include "TableAccess.h"

#include <QDate>
#include <QTime>
#include <stdexcept>

namespace orv::db {

TableAccess::TableAccess(Database &db, const QString &table)
    : m_db(db)
    , m_def(tableDef(table))
{
}

int TableAccess::field(const QString &name) const
{
    const int i = m_def.fieldIndex(name);
    if (i < 0)
        throw std::logic_error("unknown field");
    return i;
}

QVariant TableAccess::toDb(int f, const QVariant &v) const
{
    const bool sqlite = m_db.backend() == Backend::Sqlite;
    switch (m_def.fields.at(f).type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    {
        const QString text = v.toString();
        return text.isNull() ? QStringLiteral("") : text; // a null text would bind as NULL
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Number:
    case FieldType::AutoInc:
        return v.toInt();
    case FieldType::Logical:
        return sqlite ? QVariant(v.toBool() ? 1 : 0) : QVariant(v.toBool());
    case FieldType::Date: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return sqlite ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QMetaType(QMetaType::QDate));
        return sqlite ? QVariant(d.toString(Qt::ISODate)) : QVariant(d);
    }
    case FieldType::Time: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return sqlite ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QMetaType(QMetaType::QTime));
        const QTime s(t.hour(), t.minute(), t.second());
        return sqlite ? QVariant(s.toString(QStringLiteral("HH:mm:ss"))) : QVariant(s);
    }
    }
    return v;
}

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
        if (v.isNull())
            return QDate();
        return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
    case FieldType::Time:
        if (v.isNull())
            return QTime();
        return v.typeId() == QMetaType::QTime ? v.toTime() : QTime::fromString(v.toString().left(8), QStringLiteral("HH:mm:ss"));
    }
    return v;
}

QString TableAccess::whereSql(const Where &w, QVariantList &binds) const
{
    if (w.conds().isEmpty())
        return {};
    QStringList parts;
    for (const auto &c : w.conds()) {
        const int f = field(c.field);
        const char *op = "=";
        switch (c.op) {
        case Where::Op::Eq: op = "="; break;
        case Where::Op::Ne: op = "<>"; break;
        case Where::Op::Le: op = "<="; break;
        case Where::Op::Ge: op = ">="; break;
        case Where::Op::Lt: op = "<"; break;
        case Where::Op::Gt: op = ">"; break;
        case Where::Op::Like: op = "LIKE"; break;
        }
        parts << Database::quote(c.field) + QLatin1Char(' ') + QLatin1String(op) + QLatin1String(" ?");
        binds << toDb(f, c.value);
    }
    return QLatin1String(" WHERE ") + parts.join(QLatin1String(" AND "));
}

QString TableAccess::orderSql(const Where &w) const
{
    const IndexDef *idx = m_def.index(w.index());
    if (!idx)
        throw std::logic_error("unknown index");
    const bool secondary = !w.index().isEmpty();
    const QString dir = w.isDescending() ? QStringLiteral(" DESC") : QString();
    QStringList cols;
    for (int f : idx->fields) {
        const auto &fd = m_def.fields.at(f);
        QString col = Database::quote(fd.name);
        const bool text = fd.type == FieldType::Alpha;
        if (secondary && text) // secondary indexes order without regard to case
            col = m_db.backend() == Backend::Sqlite ? QString(col + QLatin1String(" COLLATE NOCASE")) : QString(QLatin1String("lower(") + col + QLatin1Char(')'));
        cols << col + dir;
    }
    if (secondary) // ties in case-folded order fall back to the exact key
        for (int f : m_def.primary.fields)
            cols << Database::quote(m_def.fields.at(f).name) + dir;
    return QLatin1String(" ORDER BY ") + cols.join(QLatin1Char(','));
}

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

Status TableAccess::walk(const Where &w, const std::function<bool(const QVariantList &)> &fn) const
{
    QVariantList binds;
    QList<int> read; // the fields selected, in field order
    for (int i = 0; i < m_def.fields.size(); ++i)
        if (w.fieldNames().isEmpty() || w.fieldNames().contains(m_def.fields.at(i).name))
            read << i;
    QStringList cols;
    for (int f : read)
        cols << Database::quote(m_def.fields.at(f).name);
    QString sql = QLatin1String("SELECT ") + cols.join(QLatin1Char(',')) + QLatin1String(" FROM ") + Database::quote(m_def.name)
        + whereSql(w, binds) + orderSql(w);
    if (w.limitCount() > 0)
        sql += QStringLiteral(" LIMIT %1").arg(w.limitCount());
    auto q = m_db.exec(sql, binds);
    if (!q)
        return fail(q.error());
    // One list for every row: the fields not selected keep their empty values, the selected ones
    // are overwritten in place (a copy kept by fn detaches on the next row, as it should).
    const int n = m_def.fields.size();
    QVariantList row;
    row.reserve(n);
    for (int i = 0; i < n; ++i)
        row << fromDb(i, QVariant());
    while (q->next()) {
        for (int c = 0; c < read.size(); ++c)
            row[read.at(c)] = fromDb(read.at(c), q->value(c));
        if (!fn(row))
            break;
    }
    return {};
}

Result<int> TableAccess::count(const Where &w) const
{
    QVariantList binds;
    auto q = m_db.exec(QLatin1String("SELECT count(*) FROM ") + Database::quote(m_def.name) + whereSql(w, binds), binds);
    if (!q)
        return fail(q.error());
    return q->next() ? q->value(0).toInt() : 0;
}

namespace {

Status checkWidth(const FieldDef &fd, const QVariant &v)
{
    if (fd.type == FieldType::Alpha && v.toString().size() > fd.width)
        return fail(QStringLiteral("The value for '%1' is longer than %2 characters.").arg(fd.name).arg(fd.width));
    return {};
}

} // namespace

Status TableAccess::insert(QVariantList &values) const
{
    QStringList cols, marks;
    QVariantList binds;
    int autoField = -1;
    for (int i = 0; i < m_def.fields.size(); ++i) {
        const auto &fd = m_def.fields.at(i);
        if (fd.type == FieldType::AutoInc) {
            autoField = i;
            continue;
        }
        ORV_TRY(checkWidth(fd, values.value(i)));
        cols << Database::quote(fd.name);
        marks << QStringLiteral("?");
        binds << toDb(i, values.value(i));
    }
    QString sql = QLatin1String("INSERT INTO ") + Database::quote(m_def.name) + QLatin1String(" (") + cols.join(QLatin1Char(','))
        + QLatin1String(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    const bool returning = autoField >= 0 && m_db.backend() == Backend::Postgres;
    if (returning)
        sql += QLatin1String(" RETURNING ") + Database::quote(m_def.fields.at(autoField).name);
    auto q = m_db.exec(sql, binds);
    if (!q)
        return fail(q.error());
    if (autoField >= 0)
        values[autoField] = returning ? (q->next() ? q->value(0).toInt() : 0) : q->lastInsertId().toInt();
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
        if (toDb(i, before.value(i)) != toDb(i, after.value(i)))
            sets.append({m_def.fields.at(i).name, after.value(i)});
    }
    if (sets.isEmpty())
        return true;
    auto n = updateWhere(keyOf(before), sets);
    if (!n)
        return fail(n.error());
    return *n > 0;
}

Result<int> TableAccess::updateWhere(const Where &w, const QList<QPair<QString, QVariant>> &sets) const
{
    if (sets.isEmpty())
        return 0;
    QStringList parts;
    QVariantList binds;
    for (const auto &s : sets) {
        const int f = field(s.first);
        ORV_TRY(checkWidth(m_def.fields.at(f), s.second));
        parts << Database::quote(s.first) + QLatin1String(" = ?");
        binds << toDb(f, s.second);
    }
    const QString sql = QLatin1String("UPDATE ") + Database::quote(m_def.name) + QLatin1String(" SET ")
        + parts.join(QLatin1Char(',')) + whereSql(w, binds);
    auto q = m_db.exec(sql, binds);
    if (!q)
        return fail(q.error());
    return q->numRowsAffected();
}

Result<int> TableAccess::remove(const Where &w) const
{
    QVariantList binds;
    auto q = m_db.exec(QLatin1String("DELETE FROM ") + Database::quote(m_def.name) + whereSql(w, binds), binds);
    if (!q)
        return fail(q.error());
    return q->numRowsAffected();
}

} // namespace orv::db
