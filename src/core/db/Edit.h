#pragma once

#include "RowLocks.h"
#include "TableAccess.h"

namespace orv::db {

// A row taken for editing under its row lock. post() writes the fields that changed since the
// row was read under the lock and releases it; cancel() or destruction only releases it.
template<class Row>
class Edit
{
public:
    Row row;

    const Row &original() const { return m_original; }
    Status post()
    {
        auto done = m_table.update(m_original, row);
        m_lock.release();
        if (!done)
            return fail(done.error());
        if (!*done)
            return fail(QStringLiteral("The record no longer exists; another user may have removed it."));
        m_original = row;
        return {};
    }
    void cancel() { m_lock.release(); }
    bool held() const { return m_lock.held(); }

    // Takes the lock of current's row (showing the lock box while another session holds it),
    // then reads the row afresh so that decisions rest on what is stored now.
    static Result<Edit> take(SessionRegistry &session, const Row &current, Interaction &ui)
    {
        Table<Row> table(session.database());
        QVariantList key;
        const auto values = Table<Row>::values(current);
        for (int f : table.access().def().primary.fields)
            key << values.at(f);
        auto lock = RowLock::take(session, table.access().def().name, key, ui);
        if (!lock)
            return fail(lock.error());
        auto fresh = table.first(table.keyOf(current));
        if (!fresh)
            return fail(fresh.error());
        if (!*fresh)
            return fail(QStringLiteral("The record no longer exists; another user may have removed it."));
        return Edit(std::move(table), **fresh, std::move(*lock));
    }

private:
    Edit(Table<Row> table, Row fresh, RowLock lock)
        : row(fresh), m_table(std::move(table)), m_original(std::move(fresh)), m_lock(std::move(lock)) {}
    Table<Row> m_table;
    Row m_original;
    RowLock m_lock;
};

} // namespace orv::db
