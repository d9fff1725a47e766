#pragma once

#include <QList>
#include <QString>

namespace orv::db {

enum class FieldType { Alpha, Short, Long, Number, Logical, Date, Time, AutoInc, Memo, FormattedMemo };

struct FieldDef
{
    QString name;
    FieldType type;
    int width = 0; // characters for Alpha; stored-in-record bytes for memos
};

struct IndexDef
{
    QString name; // empty for the primary key
    QList<int> fields; // positions into TableDef::fields, 0-based
    int keyLength = 0;
    // Fields held in the index after its key, as they are, so that a read of only these and the
    // key fields never visits the table. An index with such fields is no walk order of its own.
    QList<int> covered = {};
};

struct TableDef
{
    QString name;
    QList<FieldDef> fields;
    IndexDef primary;
    QList<IndexDef> secondary; // maintained, not unique, case-insensitive

    int fieldIndex(const QString &field) const; // -1 when unknown
    const IndexDef *index(const QString &name) const; // empty name: primary
    bool hasAutoInc() const;
};

// The eight shared tables, in build order: VERSIONS, CAT, EVENTS, PRIMARY, PROJECTS, REQUEST, USERS, ACTIVE.
const QList<TableDef> &sharedTables();
const TableDef &tableDef(const QString &name); // names match without regard to case

// Version numbers are whole hundredths: 1.07 is 107.
QString formatVerNo(int hundredths);
int parseVerNo(const QString &text, bool *ok = nullptr);

constexpr int kSchemaVersion = 1;

} // namespace orv::db
