#pragma once

#include "TableAccess.h"

namespace orv::db {

// Values bound to one statement of insertMany.
constexpr int kInsertBinds = 6000;

// Inserts many rows with few statements (bulk loads); autoincrement values are not read back.
Status insertMany(const TableAccess &table, const QList<QVariantList> &rows);

template<class Row>
Status insertMany(Database &db, const QList<Row> &rows)
{
    QList<QVariantList> raw;
    raw.reserve(rows.size());
    for (const Row &r : rows)
        raw.append(Table<Row>::values(r));
    return insertMany(Table<Row>(db).access(), raw);
}

} // namespace orv::db
