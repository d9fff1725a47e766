#pragma once

#include "Result.h"

#include <QByteArrayView>
#include <QList>
#include <QVariant>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

namespace orv::db {

class Database;

// One statement run many times with whole numbers, text and bytes for its values, through each
// engine's own interface instead of the Qt driver's variants: on the embedded engine a statement
// kept prepared, its bytes bound in place and read in place; on the server libpq's binary format,
// so bytes are neither escaped to text nor parsed back, and the rows are handed over one at a time
// as they arrive. Each run counts as one statement of the database (and the fault seam may fail
// it) and belongs to its open transaction.
class BinaryStatement
{
public:
    // A value for one '?': a whole number, or bytes (or UTF-8 text) that stay valid while the run lasts.
    struct Value
    {
        Value(qint64 number)
            : integer(number)
        { }
        Value(QByteArrayView data)
            : bytes(data)
            , isBytes(true)
        { }
        static Value text(QByteArrayView utf8)
        {
            Value v(utf8);
            v.isText = true;
            return v;
        }
        qint64 integer = 0;
        QByteArrayView bytes;
        bool isBytes = false;
        bool isText = false;
    };

    // A row of the result, valid only while the callback that is given it runs.
    class Row
    {
    public:
        qint64 integer(int column) const;
        QByteArrayView bytes(int column) const;

    private:
        friend class BinaryStatement;
        sqlite3_stmt *m_stmt = nullptr;
        pg_result *m_result = nullptr;
        int m_row = 0;
    };

    BinaryStatement(Database &db, QString sql);
    ~BinaryStatement();
    BinaryStatement(const BinaryStatement &) = delete;
    BinaryStatement &operator=(const BinaryStatement &) = delete;

    // Runs the statement with values in place of its '?'s in order, handing each row to take. On
    // the server the run's rows are still arriving while take runs: take must not use the database.
    Status run(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take = {});

    // Rows into a table with the server's COPY in text form, as one statement of db in its open
    // transaction: whole numbers, text, truth values, dates and times as the Qt path binds them
    // for the server, a null or an invalid date or time as NULL. columns are quoted names.
    static Status copyIn(Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows);

private:
    friend class Pipeline;
    struct ServerValues;
    const QByteArray &serverSql();
    // The database's own start of a statement: the fault seam and the counts.
    Status start();
    Status runEmbedded(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take);
    Status runOnServer(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take);

    Database *m_db;
    QString m_sql;
    QByteArray m_serverSql; // with $1, $2, ... for the server
    sqlite3 *m_engine = nullptr; // the connection m_stmt was prepared on
    sqlite3_stmt *m_stmt = nullptr;
};

// Runs of statements whose rows nobody reads, sent without waiting for each one's end: on the
// server they travel in libpq's pipeline, at most kInFlight under way, so the next goes out before
// the last one's end has come back; on the embedded engine each is done at once. A failure shows
// at a later send or at finish(); the runs after a failed one are not done. Meant for runs inside a
// transaction. Nothing else may use the connection between the first send and finish().
class Pipeline
{
public:
    explicit Pipeline(Database &db)
        : m_db(&db)
    { }
    ~Pipeline();
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // A run of statement (of the same database); the values are copied before it returns. A
    // failed send has finished the pipeline.
    Status send(BinaryStatement &statement, std::initializer_list<BinaryStatement::Value> values);
    // Waits for the end of every run sent; the first failure among them.
    Status finish();

    static constexpr int kInFlight = 16;

private:
    // The oldest run has ended; its failure, after which the pipeline is over.
    Status collect();
    // Leaves pipeline mode once what is under way has ended, its results discarded; false when
    // the connection broke.
    bool close();
    // The connection broke: nothing of the pipeline is left to read.
    void drop();

    Database *m_db;
    pg_conn *m_conn = nullptr; // in pipeline mode while runs are sent
    int m_inFlight = 0; // runs sent whose end has not been read
    bool m_synced = false; // the pipeline's end is asked for
};

} // namespace orv::db
