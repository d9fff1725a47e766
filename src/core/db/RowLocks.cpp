#include "RowLocks.h"

#include "EngineConfig.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUuid>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orv::db {

QString lockRetryText()
{
    return QStringLiteral("Unable to get a lock on a required\nrecord at this time.\n\nThis normally means another user\n"
                          "is using the record.\n\nClick retry to try again.");
}

int SessionRegistry::staleSeconds()
{
    return EngineConfig::lockTimeoutSeconds();
}

// The heartbeat: its own connection, opened and used only on its own thread.
struct SessionRegistry::Beat
{
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;

    void run(ConnectionSpec spec, QString id, int periodMs)
    {
        auto db = Database::open(spec);
        std::unique_lock lock(mutex);
        while (!stop) {
            wake.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return stop; });
            if (stop || !db)
                break;
            lock.unlock();
            (*db)->exec(QStringLiteral("UPDATE \"ORVANE_SESSIONS\" SET \"Beat\" = %1 WHERE \"SessionId\" = ?").arg((*db)->nowEpochSql()), {id});
            lock.lock();
        }
    }
};

SessionRegistry::SessionRegistry(Database &db, QString id)
    : m_db(db)
    , m_id(std::move(id))
    , m_beat(std::make_unique<Beat>())
{
}

Result<std::unique_ptr<SessionRegistry>> SessionRegistry::start(Database &db, const QString &userInits)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString now = db.nowEpochSql();
    ORV_TRY(db.exec(QStringLiteral("INSERT INTO \"ORVANE_SESSIONS\" (\"SessionId\", \"UserInits\", \"Host\", \"Pid\", \"Started\", \"Beat\")"
                                   " VALUES (?, ?, ?, ?, %1, %1)")
                        .arg(now),
                    {id, userInits, QSysInfo::machineHostName(), QCoreApplication::applicationPid()}));
    std::unique_ptr<SessionRegistry> reg(new SessionRegistry(db, id));
    const int periodMs = std::max(250, staleSeconds() * 1000 / 3);
    Beat *beat = reg->m_beat.get();
    beat->thread = std::thread([beat, spec = db.spec(), id, periodMs] { beat->run(spec, id, periodMs); });
    return reg;
}

SessionRegistry::~SessionRegistry()
{
    {
        std::lock_guard lock(m_beat->mutex);
        m_beat->stop = true;
    }
    m_beat->wake.notify_all();
    if (m_beat->thread.joinable())
        m_beat->thread.join();
    m_db.exec(QStringLiteral("DELETE FROM \"ORVANE_ROWLOCKS\" WHERE \"SessionId\" = ?"), {m_id});
    m_db.exec(QStringLiteral("DELETE FROM \"ORVANE_SESSIONS\" WHERE \"SessionId\" = ?"), {m_id});
}

RowLock::RowLock(RowLock &&other) noexcept
    : m_registry(std::exchange(other.m_registry, nullptr))
    , m_table(std::move(other.m_table))
    , m_key(std::move(other.m_key))
{
}

RowLock &RowLock::operator=(RowLock &&other) noexcept
{
    if (this != &other) {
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

void RowLock::release()
{
    if (!m_registry)
        return;
    m_registry->database().exec(
        QStringLiteral("DELETE FROM \"ORVANE_ROWLOCKS\" WHERE \"TableName\" = ? AND \"RowKey\" = ? AND \"SessionId\" = ?"),
        {m_table, m_key, m_registry->id()});
    m_registry = nullptr;
}

namespace {

QString keyText(const QVariantList &key)
{
    QStringList parts;
    for (const auto &v : key)
        parts << v.toString();
    return parts.join(QChar(0x1f));
}

// Drops sessions that stopped beating, and their locks.
Status sweepStale(Database &db)
{
    const QString cutoff = QStringLiteral("%1 - %2").arg(db.nowEpochSql()).arg(SessionRegistry::staleSeconds());
    Transaction tx(db);
    ORV_TRY(tx.started());
    ORV_TRY(db.exec(QStringLiteral("DELETE FROM \"ORVANE_ROWLOCKS\" WHERE \"SessionId\" NOT IN"
                                   " (SELECT \"SessionId\" FROM \"ORVANE_SESSIONS\" WHERE \"Beat\" >= %1)")
                        .arg(cutoff)));
    ORV_TRY(db.exec(QStringLiteral("DELETE FROM \"ORVANE_SESSIONS\" WHERE \"Beat\" < %1").arg(cutoff)));
    return tx.commit();
}

Result<QString> holderText(Database &db, const QString &table, const QString &key)
{
    auto q = db.exec(QStringLiteral("SELECT s.\"UserInits\", s.\"Host\", s.\"Pid\" FROM \"ORVANE_ROWLOCKS\" l JOIN \"ORVANE_SESSIONS\" s"
                                    " ON s.\"SessionId\" = l.\"SessionId\" WHERE l.\"TableName\" = ? AND l.\"RowKey\" = ?"),
                     {table, key});
    if (!q)
        return fail(q.error());
    if (!q->next())
        return QString();
    return QStringLiteral("The record is held by user '%1' (%2, process %3).")
        .arg(q->value(0).toString(), q->value(1).toString(), q->value(2).toString());
}

} // namespace

Result<RowLock> RowLock::tryTake(SessionRegistry &session, const QString &table, const QVariantList &key)
{
    Database &db = session.database();
    const QString k = keyText(key);
    const QString insert = QStringLiteral("INSERT INTO \"ORVANE_ROWLOCKS\" (\"TableName\", \"RowKey\", \"SessionId\", \"Taken\") VALUES (?, ?, ?, %1)")
                               .arg(db.nowEpochSql());
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto r = db.exec(insert, {table, k, session.id()});
        if (r)
            return RowLock(&session, table, k);
        if (r.error().code != kUniqueViolation)
            return fail(r.error());
        if (attempt == 0)
            ORV_TRY(sweepStale(db)); // a holder that stopped beating loses its locks
    }
    auto holder = holderText(db, table, k);
    if (!holder)
        return fail(holder.error());
    return fail(*holder, kLockHeld);
}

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

} // namespace orv::db
