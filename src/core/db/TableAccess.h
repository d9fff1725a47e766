#pragma once

#include "Database.h"
#include "Schema.h"
#include "Where.h"

#include <functional>

namespace orv::db {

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
    Result<int> count(const Where &w) const;
    // Inserts a row; the autoincrement field (if any) is assigned and written back into values.
    Status insert(QVariantList &values) const;
    // Writes the fields that differ between before and after, on the row keyed by before.
    // Returns false when the row no longer exists.
    Result<bool> update(const QVariantList &before, const QVariantList &after) const;
    Result<int> updateWhere(const Where &w, const QList<QPair<QString, QVariant>> &sets) const;
    Result<int> remove(const Where &w) const;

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
    QString orderExpr(const OrderColumn &c, const QString &operand) const;
    QString whereSql(const Where &w, QVariantList &binds) const;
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
        return m_access.walk(w, [&](const QVariantList &v) { return fn(fromValues(v)); });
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
    TableAccess m_access;
};

} // namespace orv::db
