#pragma once

#include "Database.h"
#include "RowReader.h"
#include "Schema.h"
#include "Where.h"

#include <array>
#include <functional>
#include <utility>

namespace orv::db {

// Hands a block of rows to fn, then empties it; false when fn stopped the walk.
template<class T, class Fn>
bool handOut(QList<T> &rows, const Fn &fn)
{
    for (const auto &row : std::as_const(rows))
        if (!fn(row))
            return false;
    rows.clear();
    return true;
}

// Generic access to one table, on rows as value lists in field order.
class TableAccess
{
public:
    TableAccess(Database &db, const QString &table);

    const TableDef &def() const { return m_def; }
    Database &database() const { return m_db; }

    Result<QList<QVariantList>> select(const Where &w) const;
    // Walks rows in order; the callback returns false to stop. Reads in blocks: no statement is
    // open while the callback runs.
    Status walk(const Where &w, const std::function<bool(const QVariantList &)> &fn) const;
    // The statement side of every walk. take reads each row's columns (the fields of walkFields,
    // in that order) while the block's statement runs; once it has ended, lastRow gives the
    // values of the block's last row (to read on after it) and deliver hands the block out,
    // returning false to stop.
    Status walkRows(const Where &w, const std::function<void(const RowReader &)> &take, const std::function<QVariantList()> &lastRow,
                    const std::function<bool()> &deliver) const;
    // The fields a walk of w reads, in field order: those named and the order fields.
    QList<int> walkFields(const Where &w) const;
    // A column of a reader as the value of field f.
    QVariant read(const RowReader &r, int column, int f) const;
    Result<int> count(const Where &w) const;
    // Inserts a row; the autoincrement field (if any) is assigned and written back into values.
    Status insert(QVariantList &values) const;
    // Writes the fields that differ between before and after, on the row keyed by before.
    // Returns false when the row no longer exists.
    Result<bool> update(const QVariantList &before, const QVariantList &after) const;
    // A condition in SQL added to a statement's WHERE clause, with its values.
    struct AlsoWhere
    {
        QString sql;
        QVariantList binds;
    };
    Result<int> updateWhere(const Where &w, const QList<QPair<QString, QVariant>> &sets, const AlsoWhere &also = {}) const;
    Result<int> remove(const Where &w) const;

    // The conditions of w as a WHERE clause (empty when none), their values appended to binds.
    QString whereSql(const Where &w, QVariantList &binds) const;
    // The primary key of a row as conditions.
    Where keyOf(const QVariantList &values) const;

    QVariant toDb(int field, const QVariant &v) const;
    QVariant fromDb(int field, const QVariant &v) const;

    // Rows a walk reads per statement.
    static constexpr int kWalkBlock = 1000;

private:
    struct OrderColumn
    {
        int field;
        bool caseless;
    };
    QList<OrderColumn> orderColumns(const Where &w) const;
    QList<OrderColumn> keysetColumns(const Where &w) const;
    QString orderExpr(const OrderColumn &c, const QString &operand) const;
    QString orderSql(const Where &w) const;
    int field(const QString &name) const; // throws on an unknown field: a programming error

    Database &m_db;
    const TableDef &m_def;
};

// Typed access on the rows of Row::table.
template<class Row>
class Table
{
public:
    explicit Table(Database &db)
        : m_access(db, QString::fromLatin1(Row::table))
    { }

    static QVariantList values(const Row &r)
    {
        QVariantList out;
        std::apply([&](auto &...f) { (out.append(QVariant::fromValue(f)), ...); }, const_cast<Row &>(r).fields());
        return out;
    }
    static Row fromValues(const QVariantList &v)
    {
        Row r;
        int i = 0;
        std::apply([&](auto &...f) { ((f = v.at(i++).template value<std::decay_t<decltype(f)>>()), ...); }, r.fields());
        return r;
    }

    Result<QList<Row>> rows(const Where &w = {}) const
    {
        auto raw = m_access.select(w);
        if (!raw)
            return fail(raw.error());
        QList<Row> out;
        out.reserve(raw->size());
        for (const auto &v : *raw)
            out.append(fromValues(v));
        return out;
    }
    Result<std::optional<Row>> first(Where w) const
    {
        auto raw = m_access.select(w.limit(1));
        if (!raw)
            return fail(raw.error());
        if (raw->isEmpty())
            return std::optional<Row>();
        return std::optional<Row>(fromValues(raw->first()));
    }
    Status walk(const Where &w, const std::function<bool(const Row &)> &fn) const
    {
        const QList<int> fields = m_access.walkFields(w);
        // The fields not selected keep their empty values.
        QVariantList blankValues;
        for (int i = 0; i < m_access.def().fields.size(); ++i)
            blankValues << m_access.fromDb(i, QVariant());
        const Row blank = fromValues(blankValues);
        QList<Row> rows;
        return m_access.walkRows(
            w,
            [&](const RowReader &r) {
                Row &row = rows.emplace_back(blank);
                for (int c = 0; c < fields.size(); ++c)
                    kSetters[size_t(fields.at(c))](row, r, c);
            },
            [&] { return values(rows.last()); }, [&] { return handOut(rows, fn); });
    }
    Result<int> count(const Where &w = {}) const { return m_access.count(w); }
    Result<Row> insert(const Row &r) const
    {
        QVariantList v = values(r);
        ORV_TRY(m_access.insert(v));
        return fromValues(v);
    }
    Result<bool> update(const Row &before, const Row &after) const { return m_access.update(values(before), values(after)); }
    Result<int> updateWhere(const Where &w, const QList<QPair<QString, QVariant>> &sets) const { return m_access.updateWhere(w, sets); }
    Result<int> remove(const Where &w) const { return m_access.remove(w); }
    Where keyOf(const Row &r) const { return m_access.keyOf(values(r)); }
    // The values of a row's primary key fields, in key order: the key of its row lock.
    QVariantList keyValues(const Row &r) const
    {
        const QVariantList all = values(r);
        QVariantList key;
        for (int f : m_access.def().primary.fields)
            key << all.at(f);
        return key;
    }
    const TableAccess &access() const { return m_access; }

private:
    static void readInto(QString &v, const RowReader &r, int c) { v = r.text(c); }
    static void readInto(int &v, const RowReader &r, int c) { v = int(r.integer(c)); }
    static void readInto(bool &v, const RowReader &r, int c) { v = r.logical(c); }
    static void readInto(QDate &v, const RowReader &r, int c) { v = r.date(c); }
    static void readInto(QTime &v, const RowReader &r, int c) { v = r.time(c); }
    using Setter = void (*)(Row &, const RowReader &, int);
    template<size_t I>
    static void setField(Row &row, const RowReader &r, int c)
    {
        readInto(std::get<I>(row.fields()), r, c);
    }
    template<size_t... I>
    static constexpr auto setters(std::index_sequence<I...>)
    {
        return std::array<Setter, sizeof...(I)> {&setField<I>...};
    }
    // Reads a column into field i of a row, by the field's type.
    static constexpr auto kSetters = setters(std::make_index_sequence<std::tuple_size_v<decltype(std::declval<Row &>().fields())>>());

    TableAccess m_access;
};

} // namespace orv::db
