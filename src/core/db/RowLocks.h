#pragma once

#include "Database.h"
#include "Interaction.h"

#include <QVariantList>
#include <memory>

namespace orv::db {

class SessionRegistry;
class LockBatch;
class TableAccess;
class Where;

// A running copy's session as the shared data records it.
struct SessionInfo
{
    QString id;
    QString userInits;
    QString host;
    qint64 pid = 0;
    int locks = 0; // row locks it holds
    bool stopped = false; // known to have stopped
};

// A row lock whose session row is gone.
struct OrphanLock
{
    QString table;
    QString key;
};

// One running copy (desktop or command line) known to the shared data location. A thread of its
// own counts beats on the session row; the locks of a session whose count stopped are taken over.
// Staleness compares no two machines' clocks: a sweeping copy notes the count it saw and when, by
// a clock that all its readers share (the server's, or this boot's monotonic clock), and takes over
// only once the same count has stood for the database's stale period.
class SessionRegistry
{
public:
    // Registers a session for the user and starts its heartbeat on a second connection.
    static Result<std::unique_ptr<SessionRegistry>> start(Database &db, const QString &userInits);
    ~SessionRegistry(); // stops the beat, drops the session and its locks

    const QString &id() const { return m_id; }
    Database &database() const { return m_db; }
    // Seconds a session's beat count must stand still before its locks may be taken over: one
    // value for the whole database, stored with it.
    static Result<int> staleSeconds(Database &db);
    static Status setStaleSeconds(Database &db, int seconds);
    // The users who have a session that is not known to be stale (sessions seen stale are dropped),
    // leaving out the session exceptSession.
    static Result<QStringList> liveSessionUsers(Database &db, const QString &exceptSession = {});

    // Every session but exceptSession, each marked stopped when it is known to be: a copy on this
    // machine whose process is gone, or one whose beat count has stood still for the stale period.
    // Notes the beat counts as a sweep does; drops nothing.
    static Result<QList<SessionInfo>> sessions(Database &db, const QString &exceptSession);
    static Result<QList<OrphanLock>> orphanLocks(Database &db);
    // Drops a stopped session with its locks.
    static Status dropSession(Database &db, const QString &id);
    static Status dropOrphanLock(Database &db, const OrphanLock &lock);

private:
    friend class LockBatch;
    friend class RowLock;
    SessionRegistry(Database &db, QString id);
    // Deletes one of this session's lock rows; one that could not be deleted (a failed statement)
    // is tried again before the next lock is taken, so it does not stay held until the copy ends.
    void dropLock(const QString &table, const QString &key);
    void dropUnreleased();
    struct Beat;
    Database &m_db;
    QString m_id;
    QList<QPair<QString, QString>> m_unreleased;
    std::unique_ptr<Beat> m_beat;
    LockBatch *m_batch = nullptr;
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
    // Drops the lock once the open transaction, if any, has ended: a rollback cannot bring it back.
    void release();
    // Whether the lock row is still this session's, checked in the open transaction and kept so
    // until it ends; fails with a clear text when another copy took the lock over.
    Status confirmHeld();

    // Tries once; a row held by a live session fails at once, naming the holder.
    static Result<RowLock> tryTake(SessionRegistry &session, const QString &table, const QVariantList &key);
    // The retry rule: while the row is held, show the lock box; ends when the lock is taken
    // or the interaction gives up (then the error names the holder).
    static Result<RowLock> take(SessionRegistry &session, const QString &table, const QVariantList &key, Interaction &ui);
    // Takes the lock as one more statement of the caller's open transaction: no wait, no sweep of
    // the holder, and a held row (kLockHeld) leaves the transaction usable. Pair it with
    // releaseInTransaction() so that taking and releasing commit together with the change.
    static Result<RowLock> takeInTransaction(SessionRegistry &session, const QString &table, const QVariantList &key);
    // Deletes the lock row within the open transaction: it goes with the commit, and a rollback
    // undoes the taking as well.
    Status releaseInTransaction();
    // Drops the locks of the holder of a row when its copy stopped beating (a dead copy's lock).
    static Status sweepHolder(SessionRegistry &session, const QString &table, const QVariantList &key);
    // Updates the rows of table that w selects while no copy (this one included) holds the lock of
    // the row of key, tested in the same statement: no lock is taken, and a held row is left alone.
    // The number of rows changed.
    static Result<int> updateWhereFree(const TableAccess &table, const QVariantList &key, const Where &w,
                                       const QList<QPair<QString, QVariant>> &sets);

private:
    RowLock(SessionRegistry *r, QString table, QString key)
        : m_registry(r)
        , m_table(std::move(table))
        , m_key(std::move(key))
    { }
    SessionRegistry *m_registry = nullptr;
    QString m_table;
    QString m_key;
};

// A batch of row locks of one session: taken together where they are free, in one transaction,
// and dropped together in one transaction when the batch ends. While it lasts, a lock of the
// session that is released is kept back for the batch instead, and taking one the batch holds
// hands it over without a statement. Batches do not nest; one made inside another does nothing.
class LockBatch
{
public:
    explicit LockBatch(SessionRegistry &session);
    ~LockBatch(); // drops every lock kept back
    LockBatch(const LockBatch &) = delete;
    LockBatch &operator=(const LockBatch &) = delete;

    // Takes the locks of the keys that are free; those another session holds are left for the
    // caller to take one by one (with its lock box).
    Status takeFree(const QString &table, const QList<QVariantList> &keys);
    // Drops every lock kept back so far, in one transaction.
    Status releaseAll();

private:
    friend class RowLock;
    bool handOver(const QString &table, const QString &key); // true when it held the lock
    SessionRegistry &m_session;
    bool m_active = false;
    QList<QPair<QString, QString>> m_kept; // table, key
};

// The text of the lock box.
QString lockRetryText();
// Why a post failed when its lock was taken over by another copy.
QString lockLostText();

} // namespace orv::db
