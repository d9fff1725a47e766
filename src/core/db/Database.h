#pragma once

#include "Result.h"

#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <functional>
#include <memory>

struct sqlite3;
struct pg_conn;
struct pg_result;

namespace orv::db {

enum class Backend { Sqlite, Postgres };

// Error::code of a duplicate key on insert or update.
constexpr int kUniqueViolation = -2;
// Error::code of a row lock held by another session.
constexpr int kLockHeld = -3;
// Error::code of a commit whose outcome is unknown: the connection was lost while it ran, so the
// server may have committed. The connection is open again; read the rows to learn the outcome.
constexpr int kCommitUncertain = -4;

// Everything needed to open another connection to the same data location (a second thread).
struct ConnectionSpec
{
    Backend backend = Backend::Sqlite;
    QString location; // as given: a directory or a postgresql:// URI
    QString databaseName; // sqlite file path, or the server's database name
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options; // the driver's connect options: every parameter of the address, quoted
    QMap<QString, QString> parameters; // the address's query items, the password left out

    QString displayName() const; // the location with any password masked
    // Where the server is, as an error names it: host, port, service.
    QString serverName() const;
};

// A data location as it may be shown: the password of a postgresql:// address masked, also in
// an address that does not parse.
QString maskedLocation(const QString &location);
// A data location as it may be stored: without the password of a postgresql:// address, which
// then comes from $ORVANE_DB_PASSWORD or ~/.pgpass.
QString locationWithoutPassword(const QString &location);

// Parses a directory or a postgresql:// URI; does not touch the disk or the network. The URI is
// read as libpq reads it: no host means the local socket (or what a service names), and every
// query item (sslmode, service, sslrootcert, ...) goes to the connection. A password comes from the
// address, else $ORVANE_DB_PASSWORD, else libpq's $PGPASSWORD and ~/.pgpass.
Result<ConnectionSpec> parseLocation(const QString &location);

// The file the embedded engine keeps in a shared data directory.
QString sqliteFileName();

// One connection to the shared data location. Not shared between threads.
class Database
{
public:
    enum class OpenMode { Existing, Create };

    static Result<std::unique_ptr<Database>> open(const ConnectionSpec &spec, OpenMode mode = OpenMode::Existing);
    static Result<std::unique_ptr<Database>> open(const QString &location, OpenMode mode = OpenMode::Existing);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    Backend backend() const { return m_spec.backend; }
    const ConnectionSpec &spec() const { return m_spec; }
    QSqlDatabase handle() const;
    // The embedded engine's own connection under the Qt driver; null on the server.
    sqlite3 *engine() const;
    // The server's own connection under the Qt driver; null on the embedded engine.
    pg_conn *serverEngine() const;

    // Prepares, binds and runs one statement.
    Result<QSqlQuery> exec(const QString &sql, const QVariantList &binds = {});
    // The first column of every row as text, read to the end (the statement is over on return).
    Result<QStringList> firstColumn(const QString &sql, const QVariantList &binds = {});
    Result<bool> tableExists(const QString &table);
    // The tables of the database (on the server, of its current schema).
    Result<QStringList> tableNames();
    Result<QStringList> columnsOf(const QString &table);
    // Whether a table has a primary key; the embedded engine's is part of the table itself.
    Result<bool> hasPrimaryKey(const QString &table);
    // Whether the data location already holds the shared tables.
    Result<bool> hasSharedTables() { return tableExists(QStringLiteral("USERS")); }

    // Transactions: begin takes the write lock at once on the embedded engine.
    Status begin();
    Status commit();
    void rollback();
    bool inTransaction() const { return m_txDepth > 0; }
    // Runs step once the open transaction has ended, committed or rolled back; at once when none
    // is open. For what must not be undone by a rollback (releasing a row lock).
    void afterTransaction(std::function<void()> step);

    // What became of the rows of a transaction that was committed into a group (see CommitGroup).
    enum class Outcome { Stored, NotStored, Unknown };
    // Runs step once the rows of the transaction just committed are durable or known lost: at once
    // (Stored) outside a group, else when the group commits. For the file work that may follow
    // only a stored row (putting a new master copy in place).
    void whenStored(std::function<void(Outcome)> step);
    // After a group commit whose outcome is unknown, probe reads whether the group's rows were
    // stored (a group commits whole, so one row answers for all). The first one given counts.
    void probeGroup(std::function<Result<bool>()> probe);
    // Whether transactions are committed into an open group.
    bool grouping() const { return m_group != nullptr; }

    // What this connection has run, for the benchmarks: statements sent (on a shared drive each is
    // a round trip), and write transactions (each a disk sync): outermost ones begun, and writing
    // statements run outside any.
    struct Counts
    {
        qint64 statements = 0;
        qint64 transactions = 0;
    };
    const Counts &counts() const { return m_counts; }

    // Test seam: the next outermost commit loses its connection, after (Committed) or before
    // (RolledBack) the server decided, and reports kCommitUncertain.
    enum class CommitLoss { None, Committed, RolledBack };
    void loseNextCommit(CommitLoss loss) { m_commitLoss = loss; }

    // SQL dialect helpers.
    static QString quote(const QString &identifier);
    QString nowEpochSql() const;
    bool isUniqueViolation(const QSqlError &e) const;
    // Whether an engine's native error code (the server's SQLSTATE) is a duplicate key.
    bool isUniqueCode(const QString &code) const;
    // Whether the server's SQLSTATE says the connection broke: none, or the connection (08) or
    // shutdown (57P) classes.
    static bool isLostConnectionState(const QString &state);
    // Closes a connection the server dropped (a restart, an administrator), so that the next
    // statement outside a transaction opens it again, and returns the error that says so.
    Error lostConnection(const QString &detail);
    Error toError(const QSqlError &e, const QString &context = {}) const;
    // An error the engine reported in its own words.
    Error engineError(const QString &text, int code) const;
    // The error of a statement the server failed (result null when none came back); a lost
    // connection is closed and says so.
    Error serverFailure(const pg_result *result);

private:
    friend class RowReader;
    friend class BinaryStatement;
    friend class CommitGroup;
    struct Group;
    // Ends the outermost transaction with COMMIT: the pending syncs first, then the commit, whose
    // outcome is uncertain when the connection broke while it ran.
    Status commitOutermost();
    // Commits the group's transaction, tells its waiting steps, and leaves the group empty.
    Status commitGroup();
    // Whether the connection's transaction is still open and has not failed.
    bool transactionHealthy();
    bool groupOpen() const;
    // Begins the group's shared transaction unless it is open.
    Status openGroup();
    // Undoes the open transaction of a group (its savepoint); the group is broken when it cannot.
    void undoSavepoint();
    QString beginStatement() const; // takes the write lock at once on the embedded engine
    // Asked before each statement runs: the fault seam, and the counts.
    Status startStatement(const QString &sql);
    explicit Database(ConnectionSpec spec);
    Status connect();
    bool connectionAlive();
    void transactionEnded();
    ConnectionSpec m_spec;
    QString m_connectionName;
    int m_txDepth = 0;
    bool m_txDoomed = false; // an inner level rolled back: the whole transaction rolls back at its end
    QList<std::function<void()>> m_afterTransaction;
    CommitLoss m_commitLoss = CommitLoss::None;
    Counts m_counts;
    std::unique_ptr<Group> m_group;
};

// Group commit: while one is held, each outermost transaction becomes a savepoint in one shared
// transaction (its rollback undoes only its own work), which is committed once due (a bounded
// number of transactions or time, so other users are not held up long) or when the group ends. A
// file's row then costs no durable commit of its own. Work that must follow a stored row waits
// for it through whenStored; a killed group leaves the rows as they were before it.
class CommitGroup
{
public:
    CommitGroup(Database &db, int maxTransactions = 256, int maxMs = 50);
    ~CommitGroup(); // commits what is pending
    CommitGroup(const CommitGroup &) = delete;
    CommitGroup &operator=(const CommitGroup &) = delete;

    // Whether the pending transactions are to be committed now.
    bool due() const;
    // Commits the pending transactions, if any.
    Status commit();

private:
    Database &m_db;
    bool m_active;
};

// Rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Database &db)
        : m_db(db)
    {
        m_status = db.begin();
    }
    ~Transaction()
    {
        if (m_status && !m_done)
            m_db.rollback();
    }
    const Status &started() const { return m_status; }
    Status commit()
    {
        m_done = true;
        return m_db.commit();
    }

private:
    Database &m_db;
    Status m_status;
    bool m_done = false;
};

} // namespace orv::db
