#pragma once

#include <QString>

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

    static CleanUpOptions load(QSettings &s);
    void save(QSettings &s) const;
    // The patterns that count as filters: a box checked and its field not empty, backup first.
    QStringList filters() const;
};

} // namespace orv::tools
