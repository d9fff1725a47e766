#pragma once

#include "Database.h"
#include "Interaction.h"

#include <QVariantList>
#include <memory>

namespace orv::db {

class SessionRegistry;

// One running copy (desktop or command line) known to the shared data location. A thread of its
// own beats on the session row; locks of a session whose beat stopped are taken over.
class SessionRegistry
{
public:
    // Registers a session for the user and starts its heartbeat on a second connection.
    static Result<std::unique_ptr<SessionRegistry>> start(Database &db, const QString &userInits);
    ~SessionRegistry(); // stops the beat, drops the session and its locks

    const QString &id() const { return m_id; }
    Database &database() const { return m_db; }
    // Seconds without a beat after which a session's locks may be taken over.
    static int staleSeconds();

private:
    SessionRegistry(Database &db, QString id);
    struct Beat;
    Database &m_db;
    QString m_id;
    std::unique_ptr<Beat> m_beat;
};

// A taken row lock; released by release() or on destruction.
class RowLock
{
public:
    RowLock() = default;
    RowLock(RowLock &&other) noexcept;
    RowLock &operator=(RowLock &&other) noexcept;
    ~RowLock();

    bool held() const { return m_registry != nullptr; }
    void release();

    // Tries once; a row held by a live session fails at once, naming the holder.
    static Result<RowLock> tryTake(SessionRegistry &session, const QString &table, const QVariantList &key);
    // The retry rule: while the row is held, show the lock box; ends when the lock is taken
    // or the interaction gives up (then the error names the holder).
    static Result<RowLock> take(SessionRegistry &session, const QString &table, const QVariantList &key, Interaction &ui);

private:
    RowLock(SessionRegistry *r, QString table, QString key) : m_registry(r), m_table(std::move(table)), m_key(std::move(key)) {}
    SessionRegistry *m_registry = nullptr;
    QString m_table;
    QString m_key;
};

// The text of the lock box.
QString lockRetryText();

} // namespace orv::db
