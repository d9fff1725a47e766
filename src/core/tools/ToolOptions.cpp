#include "ToolOptions.h"

#include <QSettings>
#include <QStringList>

namespace orv::tools {
namespace {

const QString kFindGroup = QStringLiteral("General/FindReplaceFiles");
const QString kCleanUpGroup = QStringLiteral("General/CleanUp");

} // namespace

FindOptions FindOptions::load(QSettings &s)
{
    s.beginGroup(kFindGroup);
    FindOptions o;
    o.caseSensitive = s.value(QStringLiteral("CaseSensitive"), false).toBool();
    o.onlyInStrings = s.value(QStringLiteral("OnlyInStrings"), false).toBool();
    o.startString = s.value(QStringLiteral("StartString")).toString();
    o.endString = s.value(QStringLiteral("EndString")).toString();
    const int in = s.value(QStringLiteral("SearchIn"), 0).toInt();
    o.searchIn = (in >= 0 && in <= 2) ? in : 0;
    s.endGroup();
    return o;
}

void FindOptions::save(QSettings &s) const
{
    s.beginGroup(kFindGroup);
    s.setValue(QStringLiteral("CaseSensitive"), caseSensitive);
    s.setValue(QStringLiteral("OnlyInStrings"), onlyInStrings);
    s.setValue(QStringLiteral("StartString"), startString);
    s.setValue(QStringLiteral("EndString"), endString);
    s.setValue(QStringLiteral("SearchIn"), searchIn);
    s.endGroup();
}

CleanUpOptions CleanUpOptions::load(QSettings &s)
{
    s.beginGroup(kCleanUpGroup);
    CleanUpOptions o;
    o.backupEnabled = s.value(QStringLiteral("BackupEnabled"), false).toBool();
    o.backupFilter = s.value(QStringLiteral("BackupFilter")).toString();
    o.compUnitEnabled = s.value(QStringLiteral("CompUnitEnabled"), false).toBool();
    o.compUnitFilter = s.value(QStringLiteral("CompUnitFilter")).toString();
    s.endGroup();
    return o;
}

void CleanUpOptions::save(QSettings &s) const
{
    s.beginGroup(kCleanUpGroup);
    s.setValue(QStringLiteral("BackupEnabled"), backupEnabled);
    s.setValue(QStringLiteral("BackupFilter"), backupFilter);
    s.setValue(QStringLiteral("CompUnitEnabled"), compUnitEnabled);
    s.setValue(QStringLiteral("CompUnitFilter"), compUnitFilter);
    s.endGroup();
}

QStringList CleanUpOptions::filters() const
{
    QStringList out;
    if (backupEnabled && !backupFilter.isEmpty())
        out << backupFilter;
    if (compUnitEnabled && !compUnitFilter.isEmpty())
        out << compUnitFilter;
    return out;
}

} // namespace orv::tools
