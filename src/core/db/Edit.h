#pragma once

#include "RowLocks.h"
#include "TableAccess.h"

namespace orv::db {

// A row taken for editing under its row lock. post() writes the fields that changed since the
// row was read under the lock, once it has made sure the lock is still this copy's; the lock is
// released when the caller's transaction (if any) has ended, so a rollback cannot bring it back.
// cancel() or destruction only releases it.
template<class Row>
class Edit
{
public:
    Row row;

    const Row &original() const { return m_original; }
    Status post()
    {
        Transaction tx(m_table.access().database());
        const Status posted = [&]() -> Status {
            ORV_TRY(tx.started());
            ORV_TRY(m_lock.confirmHeld());
            auto done = m_table.update(m_original, row);
            if (!done)
                return fail(done.error());
            if (!*done)
                return fail(QStringLiteral("The record no longer exists; another user may have removed it."));
            return tx.commit();
        }();
        m_lock.release(); // the edit is over either way
        if (posted)
            m_original = row;
        return posted;
    }
    // For a caller that writes the row itself inside its own transaction: fails unless the lock
    // is still this copy's.
    Status confirmHeld() { return m_lock.confirmHeld(); }
    void cancel() { m_lock.release(); }
    bool held() const { return m_lock.held(); }

    // Takes the lock of current's row (showing the lock box while another session holds it),
    // then reads the row afresh so that decisions rest on what is stored now.
    static Result<Edit> take(SessionRegistry &session, const Row &current, Interaction &ui)
    {
        Table<Row> table(session.database());
        auto lock = lockKeyOf(session, current, ui);
        if (!lock)
            return fail(lock.error());
        auto fresh = table.first(table.keyOf(current));
        if (!fresh)
            return fail(fresh.error());
        if (!*fresh)
            return fail(QStringLiteral("The record no longer exists; another user may have removed it."));
        return Edit(std::move(table), **fresh, std::move(*lock));
    }

    // Takes the lock of row's key without reading the row, which need not exist (yet).
    static Result<RowLock> lockKeyOf(SessionRegistry &session, const Row &row, Interaction &ui)
    {
        const Table<Row> table(session.database());
        return RowLock::take(session, table.access().def().name, table.keyValues(row), ui);
    }

private:
    Edit(Table<Row> table, Row fresh, RowLock lock)
        : row(fresh)
        , m_table(std::move(table))
        , m_original(std::move(fresh))
        , m_lock(std::move(lock))
    { }
    Table<Row> m_table;
    Row m_original;
    RowLock m_lock;
};

} // namespace orv::db
