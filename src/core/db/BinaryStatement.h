#pragma once

#include "Result.h"

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <initializer_list>

struct sqlite3;
struct sqlite3_stmt;
struct pg_result;

namespace orv::db {

class Database;

// One statement run many times with whole numbers and bytes for its values, through each engine's
// own interface instead of the Qt driver's variants: on the embedded engine a statement kept
// prepared, its bytes bound in place and read in place; on the server libpq's binary format, so
// bytes are neither escaped to text nor parsed back. Each run counts as one statement of the
// database (and the fault seam may fail it) and belongs to its open transaction.
class BinaryStatement
{
public:
    // A value for one '?': a whole number, or bytes that stay valid while the run lasts.
    struct Value
    {
        Value(qint64 number)
            : integer(number)
        { }
        Value(QByteArrayView data)
            : bytes(data)
            , isBytes(true)
        { }
        qint64 integer = 0;
        QByteArrayView bytes;
        bool isBytes = false;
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

    // Runs the statement with values in place of its '?'s in order, handing each row to take.
    Status run(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take = {});

private:
    Status runEmbedded(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take);
    Status runOnServer(std::initializer_list<Value> values, const std::function<Status(const Row &)> &take);

    Database *m_db;
    QString m_sql;
    QByteArray m_serverSql; // with $1, $2, ... for the server
    sqlite3 *m_engine = nullptr; // the connection m_stmt was prepared on
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace orv::db
