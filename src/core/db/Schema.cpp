/*
 * Holds the fixed layout of the shared tables as data, and converts version numbers to and from
 * text. buildDefs writes the layout out, sharedTables keeps the one copy, and tableDef finds a
 * table in it by name. Callers then work with positions in a table's field list, which indexes and
 * row values both count by. formatVerNo and parseVerNo stand apart from the tables: they turn
 * whole hundredths into decimal text with the default locale's decimal point, and back.
 */
#include "Schema.h"

#include <QLocale>
#include <stdexcept>

namespace orv::db {

// Field names are compared with case, unlike table and index names.
int TableDef::fieldIndex(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == field)
            return i;
    return -1;
}

// The pointer leads into this TableDef and is valid only as long as the definition is. A null
// result means the name is unknown, so callers must test for it before using the index.
const IndexDef *TableDef::index(const QString &indexName) const
{
    if (indexName.isEmpty())
        return &primary;
    for (const auto &idx : secondary)
        if (idx.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &idx;
    return nullptr;
}

bool TableDef::hasAutoInc() const
{
    for (const auto &f : fields)
        if (f.type == FieldType::AutoInc)
            return true;
    return false;
}

namespace {

using FT = FieldType;

// A field's position is its identity: the index lists name fields by it, and row values are kept
// in the same order. A field inserted in the middle shifts all positions behind it, so the index
// lists here and the fields() of the matching row type have to change with it.
QList<TableDef> buildDefs()
{
    QList<TableDef> t;
    // The key length is the sum of the sizes of the key fields: 4 for the Long, 255 for the
    // Filename and 8 for the Number make 267. A change to a key field or its width has to be
    // carried into this figure.
    t.append({QStringLiteral("VERSIONS"),
              {{QStringLiteral("ProjCode"), FT::Long},
               {QStringLiteral("Filename"), FT::Alpha, 255},
               {QStringLiteral("VerNo"), FT::Number},
               {QStringLiteral("Unique"), FT::AutoInc},
               {QStringLiteral("CheckInTime"), FT::Time},
               {QStringLiteral("CheckInDate"), FT::Date}},
              {QString(), {0, 1, 2}, 267},
              {}});
    // The primary key takes 4 + 50 = 54, and key2, with a Long and a Short, 4 + 2 = 6.
    t.append(
        {QStringLiteral("CAT"),
         {{QStringLiteral("ProjCode"), FT::Long}, {QStringLiteral("Description"), FT::Alpha, 50}, {QStringLiteral("CatCode"), FT::Short}},
         {QString(), {0, 1}, 54},
         {{QStringLiteral("key2"), {0, 2}, 6}}});
    // Unique closes the primary key, so two events of one user in the same second still have
    // different keys. DescOrder holds the same fields with Desc moved in behind the project, which
    // adds 255 to the 20 of the primary key.
    t.append({QStringLiteral("EVENTS"),
              {{QStringLiteral("ProjCode"), FT::Long},
               {QStringLiteral("Date"), FT::Date},
               {QStringLiteral("Time"), FT::Time},
               {QStringLiteral("User"), FT::Alpha, 4},
               {QStringLiteral("Unique"), FT::AutoInc},
               {QStringLiteral("Desc"), FT::Alpha, 255}},
              {QString(), {0, 1, 2, 3, 4}, 20},
              {{QStringLiteral("DescOrder"), {0, 5, 1, 2, 3, 4}, 275}}});
    // Both secondary indexes have the key 4 + 2 + 255 = 261. They differ in what Listing carries
    // besides: a walk that also needs Description or the check-in fields can't be answered from
    // Listing alone.
    t.append({QStringLiteral("PRIMARY"),
              {{QStringLiteral("ProjCode"), FT::Long},
               {QStringLiteral("Filename"), FT::Alpha, 255},
               {QStringLiteral("Filesize"), FT::Alpha, 20},
               {QStringLiteral("LastEdit"), FT::Alpha, 4},
               {QStringLiteral("Status"), FT::Short},
               {QStringLiteral("VersionA"), FT::Long},
               {QStringLiteral("VersionB"), FT::Long},
               {QStringLiteral("Description"), FT::Memo, 240},
               {QStringLiteral("CatCode"), FT::Short},
               {QStringLiteral("VerNo"), FT::Number},
               {QStringLiteral("CheckInTime"), FT::Time},
               {QStringLiteral("CheckInDate"), FT::Date}},
              {QString(), {0, 1}, 259},
              {{QStringLiteral("Category"), {0, 8, 1}, 261},
               // The master list in its Category order, read from the index alone: the name as
               // stored, size, last edit, status, stamp and version number.
               {QStringLiteral("Listing"), {0, 8, 1}, 261, {1, 2, 3, 4, 5, 9}}}});
    // Code follows Description in DescOrder, so projects with equal descriptions still have a
    // settled order; the length is 50 + 2 = 52.
    t.append({QStringLiteral("PROJECTS"),
              {{QStringLiteral("Code"), FT::Short},
               {QStringLiteral("MasterDir"), FT::Alpha, 255},
               {QStringLiteral("Filter1"), FT::Alpha, 10},
               {QStringLiteral("Filter2"), FT::Alpha, 10},
               {QStringLiteral("Filter3"), FT::Alpha, 10},
               {QStringLiteral("Filter4"), FT::Alpha, 10},
               {QStringLiteral("Filter5"), FT::Alpha, 10},
               {QStringLiteral("Description"), FT::Alpha, 50},
               {QStringLiteral("Client"), FT::Alpha, 50},
               {QStringLiteral("Originator"), FT::Alpha, 4},
               {QStringLiteral("Comments"), FT::Logical},
               {QStringLiteral("StartCom"), FT::Alpha, 20},
               {QStringLiteral("EndCom"), FT::Alpha, 20},
               {QStringLiteral("EventLogging"), FT::Short},
               {QStringLiteral("VControl"), FT::Logical},
               {QStringLiteral("Purge"), FT::Short},
               {QStringLiteral("PurgeAfter"), FT::Short},
               {QStringLiteral("PurgePeriod"), FT::Short}},
              {QString(), {0}, 2},
              {{QStringLiteral("DescOrder"), {7, 0}, 52}}});
    // The AutoInc field ends the key here too, which keeps apart several requests to one user
    // within the same second.
    t.append({QStringLiteral("REQUEST"),
              {{QStringLiteral("DestUserInits"), FT::Alpha, 4},
               {QStringLiteral("ReqDate"), FT::Date},
               {QStringLiteral("ReqTime"), FT::Time},
               {QStringLiteral("Unique"), FT::AutoInc},
               {QStringLiteral("FromUserInits"), FT::Alpha, 4},
               {QStringLiteral("MsgType"), FT::Short},
               {QStringLiteral("Notes"), FT::FormattedMemo, 240}},
              {QString(), {0, 1, 2, 3}, 16},
              {}});
    t.append({QStringLiteral("USERS"),
              {{QStringLiteral("UserInits"), FT::Alpha, 4},      {QStringLiteral("Fullname"), FT::Alpha, 70},
               {QStringLiteral("Password1"), FT::Long},          {QStringLiteral("Password2"), FT::Long},
               {QStringLiteral("MsgsEnabled"), FT::Logical},     {QStringLiteral("AutoJump"), FT::Logical},
               {QStringLiteral("AutoRefresh"), FT::Logical},     {QStringLiteral("MakeReadOnly"), FT::Logical},
               {QStringLiteral("Colour1"), FT::Alpha, 6},        {QStringLiteral("Colour2"), FT::Alpha, 6},
               {QStringLiteral("Colour3"), FT::Alpha, 6},        {QStringLiteral("Colour4"), FT::Alpha, 6},
               {QStringLiteral("BackupDest"), FT::Alpha, 255},   {QStringLiteral("BackupComp"), FT::Short},
               {QStringLiteral("LoggedOn"), FT::Logical},        {QStringLiteral("Refresh"), FT::Logical},
               {QStringLiteral("EMailAddress"), FT::Alpha, 255}, {QStringLiteral("TelephoneNo"), FT::Alpha, 30},
               {QStringLiteral("ContactSystem"), FT::Short},     {QStringLiteral("Enabled"), FT::Logical}},
              {QString(), {0}, 4},
              {}});
    // The key is UserInits alone, so a user has one row at most, whatever its Code and LocalDir.
    t.append(
        {QStringLiteral("ACTIVE"),
         {{QStringLiteral("UserInits"), FT::Alpha, 4}, {QStringLiteral("Code"), FT::Long}, {QStringLiteral("LocalDir"), FT::Alpha, 255}},
         {QString(), {0}, 4},
         {}});
    return t;
}

} // namespace

const QList<TableDef> &sharedTables()
{
    // Built on the first call, and only once even if several threads arrive together. The list is
    // const from then on, so references to its elements stay good while the program runs;
    // TableAccess keeps such a reference.
    static const QList<TableDef> defs = buildDefs();
    return defs;
}

const TableDef &tableDef(const QString &name)
{
    for (const auto &t : sharedTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    // The result is a reference and can't express "not found", so an unknown name throws.
    throw std::logic_error("unknown table");
}

QString formatVerNo(int hundredths)
{
    const int whole = hundredths / 100;
    const int frac = std::abs(hundredths % 100);
    // Division drops the sign when the whole part is 0, so it is put back by hand: -7 gives whole
    // 0 and frac 7 and becomes "-0.07". For -107 the whole part is -1 and already carries the
    // sign.
    const QString sign = hundredths < 0 && whole == 0 ? QStringLiteral("-") : QString();
    return sign % QString::number(whole) % QLocale().decimalPoint() % QLatin1Char(char('0' + frac / 10))
        % QLatin1Char(char('0' + frac % 10));
}

int parseVerNo(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    t.replace(QLocale().decimalPoint(), QStringLiteral("."));
    bool good = false;
    const double v = t.toDouble(&good);
    if (ok)
        *ok = good;
    // Half a unit is added away from zero before the cast cuts off the fraction, because the
    // product can fall just short: 0.29 * 100 is 28.999999999999996, which would otherwise become
    // 28 instead of 29. Text that isn't a number gives 0, the same as a real zero, so only ok
    // tells them apart.
    return good ? static_cast<int>(v * 100.0 + (v < 0 ? -0.5 : 0.5)) : 0;
}

} // namespace orv::db
