#pragma once

#include "Workspace.h"

#include <QHash>

namespace orv::flows {

// The navigator's data: the project, its categories with their files and each file's archived
// version numbers (oldest first).
struct TreeFile
{
    QString name;
    QList<int> versions; // hundredths
};

struct TreeCategory
{
    QString description;
    int code = 0;
    QList<TreeFile> files; // by name
    QString groupText() const; // "[Empty]" or "%d File(s)"
};

struct NavigatorTree
{
    int projectCode = 0;
    QString projectDescription;
    QString caption; // "Active: %s"
    QList<TreeCategory> categories; // by category code
};

// The navigator's order on every level, by node text: alphabetical without regard to case (case
// decides only between otherwise equal texts), so "10.00" comes before "2.00".
bool treeTextLess(const QString &a, const QString &b);

Result<NavigatorTree> buildNavigatorTree(const Workspace &ws);
// buildNavigatorTree, then the event "Refreshed navigator.".
Result<NavigatorTree> refreshNavigatorTree(const Workspace &ws);

// The archived version numbers (oldest first) of the named files, for the nodes a flow changed;
// a file without history maps to an empty list.
Result<QHash<QString, QList<int>>> fileVersions(const Workspace &ws, const QStringList &fileNames);

} // namespace orv::flows
