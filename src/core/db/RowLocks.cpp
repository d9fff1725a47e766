/*
 * Keeps record locks between running copies as rows in the shared database. A copy registers a
 * session row whose beat count a background thread raises, and a lock is a row naming that
 * session. A taker inserts its lock row; on a conflict it looks at the holder's session and, once
 * that beat count has stood still for the stale period, drops the session with its locks and
 * inserts again. A released lock goes to the active LockBatch for reuse, or is deleted through the
 * registry after the transaction. Rows whose deletion failed stay listed in the registry, which
 * must outlive its locks and batches.
 */
#include "RowLocks.h"

#include "TableAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QUuid>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <signal.h>
#include <thread>

namespace orv::db {

QString lockLostText()
{
    return QStringLiteral("This copy no longer holds the lock on the record: another user took it over\n"
                          "while this copy was not answering. The change was not saved.");
}

QString lockRetryText()
{
    return QStringLiteral("Unable to get a lock on a required\nrecord at this time.\n\nThis normally means another user\n"
                          "is using the record.\n\nClick retry to try again.");
}

namespace {

// Applies when the StaleSeconds entry is missing, is not a number, or is zero or negative.
constexpr int kDefaultStaleSeconds = 30;

// Declared ahead because dropLock calls it before its definition further down.
Status deleteLockRow(Database &db, const QString &table, const QString &key, const QString &sessionId);

// Serves both the first registration and the heartbeat's renewal, so it takes the connection to
// use. The start time is an SQL expression spliced into the text; the other values are bound.
Status registerSession(Database &db, const QString &id, const QString &userInits)
{
    const QString now = db.nowEpochSql();
    return db
        .exec(QStringLiteral("INSERT INTO \"ORVANE_SESSIONS\" (\"SessionId\", \"UserInits\", \"Host\", \"Pid\", \"Started\", \"Beat\")"
                             " VALUES (?, ?, ?, ?, %1, 0)")
                  .arg(now),
              {id, userInits, QSysInfo::machineHostName(), QCoreApplication::applicationPid()})
        .map([](auto &&) {});
}

// Deletes a session's locks and watch notes, and with session its row as well.
Status dropSessionRows(Database &db, const QString &sessionId, bool session)
{
    // The session row goes last: when a call without a transaction breaks off halfway, the row is
    // still there for a later sweep to find.
    QList<const char *> tables = {"ORVANE_ROWLOCKS", "ORVANE_WATCH"};
    if (session)
        tables << "ORVANE_SESSIONS";
    for (const char *table : tables)
        ORV_TRY(db.exec(QStringLiteral("DELETE FROM \"%1\" WHERE \"SessionId\" = ?").arg(QLatin1String(table)), {sessionId}));
    return {};
}

// A third of the stale period leaves room for a late or failed beat before others take the copy
// for dead: 30 seconds give a beat every 10000 ms.
int beatPeriodMs(int staleSeconds)
{
    return std::max(250, staleSeconds * 1000 / 3);
}

} // namespace

Result<int> SessionRegistry::staleSeconds(Database &db)
{
    auto q = db.exec(QStringLiteral("SELECT \"Value\" FROM \"ORVANE_META\" WHERE \"Name\" = ?"), {QStringLiteral("StaleSeconds")});
    if (!q)
        return fail(q.error());
    // Stays false when there is no row, so a missing entry and an unreadable one take the same way
    // to the default.
    bool ok = false;
    const int v = q->next() ? q->value(0).toString().toInt(&ok) : 0;
    return ok && v > 0 ? v : kDefaultStaleSeconds;
}

// Delete and insert share one transaction, so a failure between them keeps the old value. Running
// copies adapt their beat period at their next beat, and a sweep reads the value afresh.
Status SessionRegistry::setStaleSeconds(Database &db, int seconds)
{
    if (seconds <= 0)
        return fail(QStringLiteral("The stale period must be a positive number of seconds."));
    Transaction tx(db);
    ORV_TRY(tx.started());
    ORV_TRY(db.exec(QStringLiteral("DELETE FROM \"ORVANE_META\" WHERE \"Name\" = ?"), {QStringLiteral("StaleSeconds")}));
    ORV_TRY(db.exec(QStringLiteral("INSERT INTO \"ORVANE_META\" (\"Name\", \"Value\") VALUES (?, ?)"),
                    {QStringLiteral("StaleSeconds"), QString::number(seconds)}));
    return tx.commit();
}

// The heartbeat: its own connection, opened and used only on its own thread. A beat that fails
// drops the connection and the next one opens it again; a session row that was dropped (its copy
// was taken for dead) is registered again. The thread ends only when the registry stops it.
struct SessionRegistry::Beat
{
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex; the destructor sets it and the waiting thread reads it.
    bool stop = false;

    void run(const ConnectionSpec &spec, const QString &id, const QString &userInits, int periodMs)
    {
        std::unique_ptr<Database> db;
        bool failing = false;
        std::unique_lock lock(mutex);
        while (!stop) {
            // Waits before the first beat, as start has just written the row. The predicate keeps
            // a spurious wake from counting as a full period and catches a stop that was set
            // before the wait began.
            wake.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return stop; });
            if (stop)
                break;
            // The mutex is free during database work, so the destructor can set stop at once; its
            // join still waits for the beat in progress.
            lock.unlock();
            const Status beat = beatOnce(db, spec, id, userInits, periodMs);
            if (!beat) {
                db.reset();
                if (!failing)
                    qWarning("Session heartbeat failed, retrying: %s", qUtf8Printable(beat.error().text));
            } else if (failing) {
                qWarning("Session heartbeat restored.");
            }
            // Remembered so that the log gets one line when beats begin to fail and one when they
            // work again, not one for each failed try.
            failing = !beat;
            lock.lock();
        }
    }

    static Status beatOnce(std::unique_ptr<Database> &db, const ConnectionSpec &spec, const QString &id, const QString &userInits,
                           int &periodMs)
    {
        if (!db) {
            auto opened = Database::open(spec);
            if (!opened)
                return fail(opened.error());
            db = std::move(*opened);
        }
        auto beat = db->exec(QStringLiteral("UPDATE \"ORVANE_SESSIONS\" SET \"Beat\" = \"Beat\" + 1 WHERE \"SessionId\" = ?"), {id});
        if (!beat)
            return fail(beat.error());
        // No row updated means another copy swept this session. Registering brings back the
        // session row but not the locks that went with it; confirmHeld reports those as lost.
        if (beat->numRowsAffected() == 0) {
            qWarning("Session %s was taken for stale; registering it again.", qUtf8Printable(id));
            ORV_TRY(registerSession(*db, id, userInits));
        }
        // A failed read here keeps the former period and does not count as a failed beat, since
        // the count itself was raised.
        if (auto stale = staleSeconds(*db))
            periodMs = beatPeriodMs(*stale);
        return {};
    }
};

SessionRegistry::SessionRegistry(Database &db, QString id)
    : m_db(db)
    , m_id(std::move(id))
    , m_beat(std::make_unique<Beat>())
{ }

// The id is new for each start, so two copies run by the same user hold separate sessions and
// exclude each other. The row is written before the thread starts, so the first beat has something
// to update.
Result<std::unique_ptr<SessionRegistry>> SessionRegistry::start(Database &db, const QString &userInits)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ORV_TRY(registerSession(db, id, userInits));
    auto stale = staleSeconds(db);
    if (!stale)
        return fail(stale.error());
    std::unique_ptr<SessionRegistry> reg(new SessionRegistry(db, id));
    // The thread gets the Beat and copies of the other values, not the registry or its connection.
    // The pointer stays valid because the destructor joins the thread before m_beat is destroyed.
    Beat *beat = reg->m_beat.get();
    beat->thread = std::thread(
        [beat, spec = db.spec(), id, userInits, periodMs = beatPeriodMs(*stale)] { beat->run(spec, id, userInits, periodMs); });
    return reg;
}

// The thread must have ended before the rows are deleted: a beat after the deletion would find no
// row and register the session again. The result of the deletion is not looked at; rows left
// behind are for another copy's sweep.
SessionRegistry::~SessionRegistry()
{
    {
        std::lock_guard lock(m_beat->mutex);
        m_beat->stop = true;
    }
    m_beat->wake.notify_all();
    if (m_beat->thread.joinable())
        m_beat->thread.join();
    dropSessionRows(m_db, m_id, true);
}

// A null m_registry means that nothing is held, so the emptied source releases nothing when it is
// destroyed.
RowLock::RowLock(RowLock &&other) noexcept
    : m_registry(std::exchange(other.m_registry, nullptr))
    , m_table(std::move(other.m_table))
    , m_key(std::move(other.m_key))
{ }

RowLock &RowLock::operator=(RowLock &&other) noexcept
{
    if (this != &other) {
        // The lock held so far is given back first; otherwise its row would stay with no object
        // left to release it.
        release();
        m_registry = std::exchange(other.m_registry, nullptr);
        m_table = std::move(other.m_table);
        m_key = std::move(other.m_key);
    }
    return *this;
}

RowLock::~RowLock()
{
    release();
}

// Does nothing on an empty or already released lock, so calling it twice is harmless.
void RowLock::release()
{
    if (!m_registry)
        return;
    // In a batch the row stays in the database and still keeps others out; handOver gives it to
    // the next RowLock for the same record.
    if (LockBatch *batch = m_registry->m_batch) {
        batch->m_kept.append({m_table, m_key});
        m_registry = nullptr;
        return;
    }
    SessionRegistry *registry = m_registry;
    // The deletion waits for the transaction to end, so that nobody can lock the record while its
    // changes are uncommitted. Table and key are copied because this object may be gone by then.
    registry->database().afterTransaction([registry, table = m_table, key = m_key] { registry->dropLock(table, key); });
    m_registry = nullptr;
}

// A failure is not reported to the caller; the pair is noted, and tryTake later deletes the row or
// takes it over.
void SessionRegistry::dropLock(const QString &table, const QString &key)
{
    if (!deleteLockRow(m_db, table, key, m_id))
        m_unreleased.append({table, key});
}

void SessionRegistry::dropUnreleased()
{
    // The list is emptied before the loop because dropLock appends to it again on failure. Each
    // pair is thus tried once per call, and the failed ones wait for the next.
    for (const auto &[table, key] : std::exchange(m_unreleased, {}))
        dropLock(table, key);
}

// Belongs in the transaction that stores the change, before its commit. The session id is part of
// the condition because, after a takeover, a row for the same record may exist under another
// session.
Status RowLock::confirmHeld()
{
    if (!m_registry)
        return fail(QStringLiteral("The record is not locked for editing."));
    Database &db = m_registry->database();
    // On the server the row stays locked to this transaction, so no sweep can drop it before it ends.
    const QString sql
        = QStringLiteral("SELECT 1 FROM \"ORVANE_ROWLOCKS\" WHERE \"TableName\" = ? AND \"RowKey\" = ? AND \"SessionId\" = ?%1")
              .arg(db.backend() == Backend::Postgres ? QStringLiteral(" FOR UPDATE") : QString());
    auto q = db.exec(sql, {m_table, m_key, m_registry->id()});
    if (!q)
        return fail(q.error());
    if (!q->next())
        return fail(lockLostText());
    return {};
}

namespace {

// The separator keeps composite keys apart: ("1", "23") and ("12", "3") would both become "123"
// without it. Callers must give the key parts in the same order, or they lock different rows for
// one record.
QString keyText(const QVariantList &key)
{
    QStringList parts;
    for (const auto &v : key)
        parts << v.toString();
    return parts.join(QChar(0x1f));
}

// The clock by which a sweeping copy times a beat count that stands still: the server's on
// PostgreSQL; on the embedded engine this boot's monotonic clock, which every process on the
// machine shares and which setting the date does not move.
struct WatchClock
{
    // Stored with each watch note, so that readings of different clocks are not compared with each
    // other.
    QString id;
    qint64 nowMs = 0;
};

QString bootClockId()
{
    // Worked out once per process and then reused.
    static const QString id = [] {
        QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        const QString boot = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
        // Without a boot id only this process's own readings can be compared.
        return boot.isEmpty() ? QStringLiteral("process:%1:%2").arg(QSysInfo::machineHostName()).arg(QCoreApplication::applicationPid())
                              : QStringLiteral("boot:") + boot;
    }();
    return id;
}

Result<WatchClock> watchClock(Database &db)
{
    // clock_timestamp() moves on within a transaction, whereas now() would stand at its start and
    // hide the time passed if the caller has one open.
    if (db.backend() == Backend::Postgres) {
        auto q = db.exec(QStringLiteral("SELECT CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)"));
        if (!q)
            return fail(q.error());
        return WatchClock {QStringLiteral("server"), q->next() ? q->value(0).toLongLong() : 0};
    }
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    return WatchClock {bootClockId(), std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count()};
}

// Looks at one session: notes its beat count, and finds it stopped once the same count has stood
// for the stale period (or its row is gone). With drop, a stopped session is dropped with its
// locks, and a lock whose session row is gone at once; a beat meanwhile keeps it alive.
Result<bool> sweepSession(Database &db, const QString &sessionId, bool drop = true)
{
    auto stale = SessionRegistry::staleSeconds(db);
    if (!stale)
        return fail(stale.error());
    auto clock = watchClock(db);
    if (!clock)
        return fail(clock.error());
    Transaction tx(db);
    ORV_TRY(tx.started());
    auto session = db.exec(QStringLiteral("SELECT \"Beat\" FROM \"ORVANE_SESSIONS\" WHERE \"SessionId\" = ?"), {sessionId});
    if (!session)
        return fail(session.error());
    // Without a session row no beat can come, so the stale period is not waited for.
    if (!session->next()) {
        if (!drop)
            return true;
        ORV_TRY(dropSessionRows(db, sessionId, false));
        ORV_TRY(tx.commit());
        return true;
    }
    const qint64 beat = session->value(0).toLongLong();
    auto seen = db.exec(QStringLiteral("SELECT \"Beat\", \"Since\" FROM \"ORVANE_WATCH\" WHERE \"SessionId\" = ? AND \"Clock\" = ?"),
                        {sessionId, clock->id});
    if (!seen)
        return fail(seen.error());
    const bool known = seen->next();
    const qint64 seenBeat = known ? seen->value(0).toLongLong() : -1;
    const qint64 since = known ? seen->value(1).toLongLong() : 0;
    // With a stale period of 30 and count 7 noted at 100000 ms, a look at 120000 ms finds 20000 <
    // 30000 and answers false; at 130000 ms the session is stopped. A changed count, or a clock
    // that reads earlier than the note, skips this block and starts the wait anew below.
    if (known && seenBeat == beat && clock->nowMs >= since) {
        if (clock->nowMs - since < qint64(*stale) * 1000) {
            ORV_TRY(tx.commit()); // standing still, not yet for long enough
            return false;
        }
        if (!drop)
            return true;
        // Dropped only while the count is still the one seen.
        auto dropped
            = db.exec(QStringLiteral("DELETE FROM \"ORVANE_SESSIONS\" WHERE \"SessionId\" = ? AND \"Beat\" = ?"), {sessionId, beat});
        if (!dropped)
            return fail(dropped.error());
        // When no row was deleted, the session has beaten or was removed in between; its locks are
        // left alone and the answer is false.
        const bool gone = dropped->numRowsAffected() > 0;
        if (gone)
            ORV_TRY(dropSessionRows(db, sessionId, false));
        ORV_TRY(tx.commit());
        return gone;
    }
    ORV_TRY(db.exec(QStringLiteral("DELETE FROM \"ORVANE_WATCH\" WHERE \"SessionId\" = ? AND \"Clock\" = ?"), {sessionId, clock->id}));
    auto noted = db.exec(QStringLiteral("INSERT INTO \"ORVANE_WATCH\" (\"SessionId\", \"Clock\", \"Beat\", \"Since\") VALUES (?, ?, ?, ?)"),
                         {sessionId, clock->id, beat, clock->nowMs});
    // The other copy's note starts the wait just as well, so this session simply counts as running
    // for now.
    if (!noted && noted.error().code == kUniqueViolation)
        return false; // another copy noted it just now
    if (!noted)
        return fail(noted.error());
    ORV_TRY(tx.commit());
    return false;
}

// Inserts a lock row unless the row is held already (false then). A conflict is no error here, so
// the server does not abort the caller's transaction.
Result<bool> insertLockRow(Database &db, const QString &table, const QString &key, const QString &sessionId)
{
    auto r = db.exec(QStringLiteral("INSERT INTO \"ORVANE_ROWLOCKS\" (\"TableName\", \"RowKey\", \"SessionId\", \"Taken\")"
                                    " VALUES (?, ?, ?, %1) ON CONFLICT DO NOTHING")
                         .arg(db.nowEpochSql()),
                     {table, key, sessionId});
    if (!r)
        return fail(r.error());
    // Zero rows means the record is locked, possibly by this very session; the insert does not
    // tell the two apart.
    return r->numRowsAffected() == 1;
}

// The session id in the condition protects a lock that another session has taken over meanwhile.
// Deleting no row counts as success.
Status deleteLockRow(Database &db, const QString &table, const QString &key, const QString &sessionId)
{
    return db
        .exec(QStringLiteral("DELETE FROM \"ORVANE_ROWLOCKS\" WHERE \"TableName\" = ? AND \"RowKey\" = ? AND \"SessionId\" = ?"),
              {table, key, sessionId})
        .map([](auto &&) {});
}

// Empty when nobody holds the record.
Result<QString> lockHolder(Database &db, const QString &table, const QString &key)
{
    auto q
        = db.exec(QStringLiteral("SELECT \"SessionId\" FROM \"ORVANE_ROWLOCKS\" WHERE \"TableName\" = ? AND \"RowKey\" = ?"), {table, key});
    if (!q)
        return fail(q.error());
    return q->next() ? q->value(0).toString() : QString();
}

// Empty when the lock is gone or its session row is missing; take reads that as a reason to try
// again at once.
Result<QString> holderText(Database &db, const QString &table, const QString &key)
{
    auto q = db.exec(QStringLiteral("SELECT s.\"UserInits\", s.\"Host\", s.\"Pid\" FROM \"ORVANE_ROWLOCKS\" l JOIN \"ORVANE_SESSIONS\" s"
                                    " ON s.\"SessionId\" = l.\"SessionId\" WHERE l.\"TableName\" = ? AND l.\"RowKey\" = ?"),
                     {table, key});
    if (!q)
        return fail(q.error());
    if (!q->next())
        return QString();
    // The arg call with several texts replaces all places in one pass, so a percent sign within
    // the initials or host name is not taken for a placeholder.
    return QStringLiteral("The record is held by user '%1' (%2, process %3).")
        .arg(q->value(0).toString(), q->value(1).toString(), q->value(2).toString());
}

} // namespace

// Sweeps first, so that dead copies drop out of the answer. A session seen for the first time only
// gets a note and still counts as live until a later call finds its count unchanged for the stale
// period.
Result<QStringList> SessionRegistry::liveSessionUsers(Database &db, const QString &exceptSession)
{
    auto sessions = db.firstColumn(QStringLiteral("SELECT \"SessionId\" FROM \"ORVANE_SESSIONS\""));
    if (!sessions)
        return fail(sessions.error());
    for (const auto &id : *sessions)
        if (auto swept = sweepSession(db, id); !swept)
            return fail(swept.error());
    return db.firstColumn(
        QStringLiteral("SELECT DISTINCT \"UserInits\" FROM \"ORVANE_SESSIONS\" WHERE \"SessionId\" <> ? ORDER BY \"UserInits\""),
        {exceptSession.isNull() ? QStringLiteral("") : exceptSession}); // a null text would bind as NULL
}

// Reports without dropping anything: stopped sessions are marked and stay in the list with their
// lock count.
Result<QList<SessionInfo>> SessionRegistry::sessions(Database &db, const QString &exceptSession)
{
    auto q = db.exec(QStringLiteral("SELECT s.\"SessionId\", s.\"UserInits\", s.\"Host\", s.\"Pid\","
                                    " (SELECT count(*) FROM \"ORVANE_ROWLOCKS\" l WHERE l.\"SessionId\" = s.\"SessionId\")"
                                    " FROM \"ORVANE_SESSIONS\" s WHERE s.\"SessionId\" <> ? ORDER BY s.\"UserInits\", s.\"SessionId\""),
                     {exceptSession.isNull() ? QStringLiteral("") : exceptSession});
    if (!q)
        return fail(q.error());
    QList<SessionInfo> out;
    while (q->next())
        out.append(
            {q->value(0).toString(), q->value(1).toString(), q->value(2).toString(), q->value(3).toLongLong(), q->value(4).toInt(), false});
    // The rows are copied out and the query ended before the sweeps below run statements on the
    // same connection.
    q->finish();
    const QString here = QSysInfo::machineHostName();
    for (SessionInfo &s : out) {
        // Signal 0 delivers nothing and just tests whether the process exists. ESRCH settles the
        // matter without waiting for the stale period; any other outcome leaves it to the beat
        // count. A process id means something only on its own host, and zero or a negative number
        // would address process groups.
        if (s.host == here && s.pid > 0 && ::kill(static_cast<pid_t>(s.pid), 0) != 0 && errno == ESRCH) {
            s.stopped = true;
            continue;
        }
        auto stopped = sweepSession(db, s.id, false);
        if (!stopped)
            return fail(stopped.error());
        s.stopped = *stopped;
    }
    return out;
}

// Such locks have no session whose beat could be judged, so they do not show up through sessions.
Result<QList<OrphanLock>> SessionRegistry::orphanLocks(Database &db)
{
    auto q = db.exec(QStringLiteral("SELECT \"TableName\", \"RowKey\" FROM \"ORVANE_ROWLOCKS\" l WHERE NOT EXISTS"
                                    " (SELECT 1 FROM \"ORVANE_SESSIONS\" s WHERE s.\"SessionId\" = l.\"SessionId\")"
                                    " ORDER BY \"TableName\", \"RowKey\""));
    if (!q)
        return fail(q.error());
    QList<OrphanLock> out;
    while (q->next())
        out.append({q->value(0).toString(), q->value(1).toString()});
    return out;
}

// Does not check whether the session still beats. A running copy would register again at its next
// beat, but without its locks.
Status SessionRegistry::dropSession(Database &db, const QString &id)
{
    Transaction tx(db);
    ORV_TRY(tx.started());
    ORV_TRY(dropSessionRows(db, id, true));
    return tx.commit();
}

// The missing session is tested again inside the DELETE, so a lock that has gained a living owner
// since the list was read stays.
Status SessionRegistry::dropOrphanLock(Database &db, const OrphanLock &lock)
{
    return db
        .exec(QStringLiteral("DELETE FROM \"ORVANE_ROWLOCKS\" WHERE \"TableName\" = ? AND \"RowKey\" = ? AND NOT EXISTS"
                             " (SELECT 1 FROM \"ORVANE_SESSIONS\" s WHERE s.\"SessionId\" = \"ORVANE_ROWLOCKS\".\"SessionId\")"),
              {lock.table, lock.key})
        .map([](auto &&) {});
}

// Tries an insert, then clears a stale holder and inserts once more. A lock is not re-entrant: a
// record already locked through another RowLock of this copy comes back as kLockHeld too.
Result<RowLock> RowLock::tryTake(SessionRegistry &session, const QString &table, const QVariantList &key)
{
    Database &db = session.database();
    // Not within a transaction, where a rollback would bring the deleted rows back after they had
    // left the list.
    if (!db.inTransaction())
        session.dropUnreleased();
    const QString k = keyText(key);
    if (session.m_batch && session.m_batch->handOver(table, k))
        return RowLock(&session, table, k);
    // A held lock is a row not inserted, not a failed statement: on the server a failed statement
    // would spoil the open transaction of a commit group.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto inserted = insertLockRow(db, table, k, session.id());
        if (!inserted)
            return fail(inserted.error());
        if (*inserted)
            return RowLock(&session, table, k);
        if (attempt > 0)
            break;
        // A lock of this copy's whose release failed is still its own: taken again as it stands.
        if (session.m_unreleased.removeAll({table, k}) > 0 && lockHolder(db, table, k).value_or(QString()) == session.id())
            return RowLock(&session, table, k);
        // The sweep's verdict is not needed: if the holder was dropped, the second insert
        // succeeds.
        ORV_TRY(sweepHolder(session, table, key)); // a holder that stopped beating loses its locks
    }
    auto holder = holderText(db, table, k);
    if (!holder)
        return fail(holder.error());
    // The code tells a held record from a database error, and take offers a retry for this code
    // alone.
    return fail(*holder, kLockHeld);
}

// Makes a single insert without sweeping, so a holder that has stopped beating still counts here.
Result<RowLock> RowLock::takeInTransaction(SessionRegistry &session, const QString &table, const QVariantList &key)
{
    Database &db = session.database();
    const QString k = keyText(key);
    if (session.m_batch && session.m_batch->handOver(table, k))
        return RowLock(&session, table, k);
    auto inserted = insertLockRow(db, table, k, session.id());
    if (!inserted)
        return fail(inserted.error());
    if (*inserted)
        return RowLock(&session, table, k);
    auto holder = holderText(db, table, k);
    if (!holder)
        return fail(holder.error());
    return fail(*holder, kLockHeld);
}

// Deletes the row as part of the open transaction, bypassing the batch and the deferred deletion.
// The object lets go even on failure, which is returned and not noted in m_unreleased.
Status RowLock::releaseInTransaction()
{
    if (!m_registry)
        return {};
    const Status done = deleteLockRow(m_registry->database(), m_table, m_key, m_registry->id());
    m_registry = nullptr;
    return done;
}

// A free record and one held by this session need no sweep. A holder seen for the first time is
// merely noted, so one call does not always free the record.
Status RowLock::sweepHolder(SessionRegistry &session, const QString &table, const QVariantList &key)
{
    auto holder = lockHolder(session.database(), table, keyText(key));
    if (!holder)
        return fail(holder.error());
    if (holder->isEmpty() || *holder == session.id())
        return {};
    return sweepSession(session.database(), *holder).map([](bool) {});
}

// The lock test is part of the UPDATE's own condition, so no separate check precedes the change.
// It does not compare sessions: a lock held by this copy blocks the update as well.
Result<int> RowLock::updateWhereFree(const TableAccess &table, const QVariantList &key, const Where &w,
                                     const QList<QPair<QString, QVariant>> &sets)
{
    return table.updateWhere(
        w, sets,
        {QStringLiteral("NOT EXISTS (SELECT 1 FROM \"ORVANE_ROWLOCKS\" WHERE \"TableName\" = ? AND \"RowKey\" = ?)"),
         {table.def().name, keyText(key)}});
}

// Ends with the lock, with an error other than kLockHeld, or when the user declines to retry; the
// holder's description then follows the usual text.
Result<RowLock> RowLock::take(SessionRegistry &session, const QString &table, const QVariantList &key, Interaction &ui)
{
    for (;;) {
        auto lock = tryTake(session, table, key);
        if (lock || lock.error().code != kLockHeld)
            return lock;
        if (lock.error().text.isEmpty())
            continue; // released meanwhile
        if (!ui.retry(lockRetryText()))
            return fail(lockRetryText() + QStringLiteral("\n\n") + lock.error().text);
    }
}

// Only the outermost batch of a session is active. An inner one does nothing, and locks released
// within it go to the outer one.
LockBatch::LockBatch(SessionRegistry &session)
    : m_session(session)
    , m_active(session.m_batch == nullptr)
{
    if (m_active)
        session.m_batch = this;
}

LockBatch::~LockBatch()
{
    if (!m_active)
        return;
    // A failure is just logged, as a destructor cannot return it; releaseAll has by then moved the
    // rows to m_unreleased.
    if (auto released = releaseAll(); !released)
        qWarning("Row locks of a batch stay until the session ends: %s", qUtf8Printable(released.error().text));
    m_session.m_batch = nullptr;
}

// Locks many records with one commit. Records already locked are skipped without an error, and a
// later tryTake on one of them names its holder.
Status LockBatch::takeFree(const QString &table, const QList<QVariantList> &keys)
{
    if (!m_active || keys.isEmpty())
        return {};
    Database &db = m_session.database();
    const qsizetype before = m_kept.size();
    const Status taken = [&]() -> Status {
        Transaction tx(db);
        ORV_TRY(tx.started());
        for (const auto &key : keys) {
            const QString k = keyText(key);
            auto inserted = insertLockRow(db, table, k, m_session.id());
            if (!inserted)
                return fail(inserted.error());
            if (*inserted)
                m_kept.append({table, k});
        }
        return tx.commit();
    }();
    // With 2 pairs kept before and 3 inserted by this call, the list shrinks from 5 back to 2 when
    // the transaction fails.
    if (!taken)
        m_kept.resize(before); // nothing of this call was stored
    return taken;
}

// On true the caller owns the row and must wrap it in a RowLock; the batch no longer deletes it.
// On false the caller has to insert a row itself.
bool LockBatch::handOver(const QString &table, const QString &key)
{
    return m_kept.removeOne(QPair<QString, QString>(table, key));
}

Status LockBatch::releaseAll()
{
    if (m_kept.isEmpty())
        return {};
    Database &db = m_session.database();
    // Taken out of m_kept first, so the batch is empty whatever the outcome and a second call has
    // nothing to do.
    const auto kept = std::exchange(m_kept, {});
    Status released = [&]() -> Status {
        Transaction tx(db);
        ORV_TRY(tx.started());
        for (const auto &[table, key] : kept)
            ORV_TRY(deleteLockRow(db, table, key, m_session.id()));
        return tx.commit();
    }();
    if (!released) // still this copy's: dropped later, or taken again as they stand
        m_session.m_unreleased.append(kept);
    return released;
}

} // namespace orv::db
