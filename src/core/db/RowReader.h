#pragma once

#include "Database.h"

#include <QDate>
#include <QTime>
#include <functional>
#include <optional>
#include <string_view>

struct sqlite3_stmt;
struct pg_result;

namespace orv::db {

// A forward-only reader over the rows of one SELECT, for the paths that read many rows. On the
// embedded engine it steps the engine's own statement; on the server it runs the statement on the
// driver's own connection (inside its open transaction, if any) with the result in binary. Either
// way each field is read straight from the engine's buffer (no per-field variant), and the typed
// getters give the same values on both engines.
class RowReader
{
public:
    // Prepares sql, binds the values and runs it; counted as one statement of db.
    static Result<RowReader> run(Database &db, const QString &sql, const QVariantList &binds = {});
    // Runs sql and hands each row to take; the statement has ended on return.
    static Status each(Database &db, const QString &sql, const QVariantList &binds, const std::function<void(const RowReader &)> &take);
    RowReader(RowReader &&other) noexcept;
    RowReader &operator=(RowReader &&other) noexcept;
    ~RowReader();

    // Moves to the next row: false at the end.
    Result<bool> next();

    bool isNull(int column) const;
    // A whole number; 0 for NULL.
    qint64 integer(int column) const;
    // Text; a null string for NULL.
    QString text(int column) const;
    // A stored date (ISO text on the embedded engine); invalid for NULL.
    QDate date(int column) const;
    // A stored time of day (HH:mm:ss text on the embedded engine); invalid for NULL.
    QTime time(int column) const;
    bool logical(int column) const { return integer(column) != 0; }
    // The value as the engine gave it, fit to be bound again (a key to read on from).
    QVariant value(int column) const;

private:
    // A column's bytes as the engine holds them; none for NULL.
    std::optional<std::string_view> rawBytes(int column) const;
    explicit RowReader(Database &db);
    QVariant serverValue(int column) const;
    Database *m_db;
    sqlite3_stmt *m_stmt = nullptr; // the embedded engine's statement, else:
    pg_result *m_result = nullptr; // the server's whole result, read from m_row
    int m_row = -1;
};

// A stored date or time as the engine gives it (a date, or ISO text) to its value.
QDate storedDate(const QVariant &v);
QTime storedTime(const QVariant &v);

} // namespace orv::db
