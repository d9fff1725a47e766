#pragma once

#include <QString>
#include <QStringList>

class QSettings;

namespace orv::tools {

// The batch find's options, kept in the per-user settings under "General/FindReplaceFiles".
// The delimiters and onlyInStrings are only stored; the search does not use them.
struct FindOptions
{
    bool caseSensitive = false;
    bool onlyInStrings = false;
    QString startString;
    QString endString;
    int searchIn = 0; // SearchIn

    template<class F>
    void visit(F &&f)
    {
        f("CaseSensitive", caseSensitive);
        f("OnlyInStrings", onlyInStrings);
        f("StartString", startString);
        f("EndString", endString);
        f("SearchIn", searchIn);
    }
    static FindOptions load(QSettings &s);
    void save(QSettings &s) const;
};

// The clean-up's two patterns and whether each is in use, under "General/CleanUp".
struct CleanUpOptions
{
    bool backupEnabled = false;
    QString backupFilter;
    bool compUnitEnabled = false;
    QString compUnitFilter;

    template<class F>
    void visit(F &&f)
    {
        f("BackupEnabled", backupEnabled);
        f("BackupFilter", backupFilter);
        f("CompUnitEnabled", compUnitEnabled);
        f("CompUnitFilter", compUnitFilter);
    }
    static CleanUpOptions load(QSettings &s);
    void save(QSettings &s) const;
    // The patterns that count as filters: a box checked and its field not empty, backup first.
    QStringList filters() const;
};

} // namespace orv::tools
