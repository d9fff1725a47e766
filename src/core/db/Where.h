#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace orv::db {

// A conjunction of comparisons on fields: the filter language of the tables
// (=, <>, <=, >=, and) plus ranges on leading key fields. Values are always bound.
class Where
{
public:
    enum class Op { Eq, Ne, Le, Ge, Lt, Gt, Like };
    struct Cond
    {
        QString field;
        Op op;
        QVariant value;
    };

    Where &eq(const QString &f, const QVariant &v) { return add(f, Op::Eq, v); }
    Where &ne(const QString &f, const QVariant &v) { return add(f, Op::Ne, v); }
    Where &le(const QString &f, const QVariant &v) { return add(f, Op::Le, v); }
    Where &ge(const QString &f, const QVariant &v) { return add(f, Op::Ge, v); }
    Where &lt(const QString &f, const QVariant &v) { return add(f, Op::Lt, v); }
    Where &gt(const QString &f, const QVariant &v) { return add(f, Op::Gt, v); }
    // Order of walks: the primary key (empty) or a secondary index by name.
    Where &orderBy(const QString &index)
    {
        m_index = index;
        return *this;
    }
    Where &descending(bool d = true)
    {
        m_descending = d;
        return *this;
    }
    Where &limit(int n)
    {
        m_limit = n;
        return *this;
    }
    // Reads only these fields; the others come back empty. All fields when none are named.
    Where &fields(const QStringList &names)
    {
        m_fields = names;
        return *this;
    }
    // Rows a walk reads per statement (a long walk in big blocks starts fewer statements).
    Where &blockRows(int n)
    {
        m_block = n;
        return *this;
    }

    const QList<Cond> &conds() const { return m_conds; }
    const QString &index() const { return m_index; }
    bool isDescending() const { return m_descending; }
    int limitCount() const { return m_limit; }
    const QStringList &fieldNames() const { return m_fields; }
    int blockCount() const { return m_block; }

private:
    Where &add(const QString &f, Op op, const QVariant &v)
    {
        m_conds.append({f, op, v});
        return *this;
    }
    QList<Cond> m_conds;
    QString m_index;
    bool m_descending = false;
    int m_limit = 0;
    QStringList m_fields;
    int m_block = 0;
};

} // namespace orv::db
