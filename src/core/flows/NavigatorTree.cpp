/*
 * Builds the navigator's data for the active project from three reads: the version history grouped
 * by file name, the categories, then the files, each placed in its category together with its
 * versions. A failed read ends the build with its error, so no partial tree is returned. The order
 * of categories and files comes from the queries; treeTextLess is a separate order by node text
 * that the build does not apply.
 */
#include "NavigatorTree.h"

#include "FileStatus.h"
#include "db/TableAccess.h"

#include <QHash>

namespace orv::flows {

QString TreeCategory::groupText() const
{
    return filesGroupText(int(files.size()));
}

bool treeTextLess(const QString &a, const QString &b)
{
    // Two different texts never tie: "a" and "B" are settled by the folded comparison, while "a"
    // and "A" fold alike and the plain comparison puts "A" first.
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

Result<NavigatorTree> buildNavigatorTree(const Workspace &ws)
{
    NavigatorTree tree;
    tree.projectCode = ws.project.Code;
    tree.projectDescription = ws.project.Description;
    tree.caption = QStringLiteral("Active: %1").arg(ws.project.Description);
    const db::Where inProject = db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code);

    QHash<QString, QList<int>> versions; // the whole history in one read, in key order
    auto walked = db::Table<db::VersionRow>(ws.db()).walk(inProject, [&](const db::VersionRow &v) {
        versions[v.Filename].append(v.VerNo);
        return true;
    });
    if (!walked)
        return fail(walked.error());

    auto cats = db::Table<db::CatRow>(ws.db()).rows(db::Where(inProject).orderBy(QStringLiteral("key2")));
    if (!cats)
        return fail(cats.error());
    // Maps a category code to its position in tree.categories. A position stays valid while the
    // list grows, where a pointer to an element might not.
    QHash<int, qsizetype> index;
    for (const auto &c : *cats) {
        index.insert(c.CatCode, tree.categories.size());
        tree.categories.append({c.Description, c.CatCode, {}});
    }
    walked = db::Table<db::FileRow>(ws.db()).walk(db::Where(inProject).orderBy(QStringLiteral("Category")), [&](const db::FileRow &f) {
        // A file whose category code has no category row is left out of the tree.
        const auto it = index.constFind(f.CatCode);
        if (it != index.cend())
            tree.categories[*it].files.append({f.Filename, versions.value(f.Filename)});
        return true;
    });
    if (!walked)
        return fail(walked.error());
    return tree;
}

Result<NavigatorTree> refreshNavigatorTree(const Workspace &ws)
{
    auto tree = buildNavigatorTree(ws);
    if (tree)
        ws.log(QStringLiteral("Refreshed navigator."), false);
    return tree;
}

Result<QHash<QString, QList<int>>> fileVersions(const Workspace &ws, const QStringList &fileNames)
{
    QHash<QString, QList<int>> versions;
    for (const QString &name : fileNames) {
        // The reference holds through the walk because nothing else is inserted into the hash
        // until the next name.
        QList<int> &numbers = versions[name];
        const auto walked = db::Table<db::VersionRow>(ws.db()).walk(
            db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code).eq(QStringLiteral("Filename"), name), [&](const db::VersionRow &v) {
                numbers.append(v.VerNo);
                return true;
            });
        if (!walked)
            return fail(walked.error());
    }
    return versions;
}

} // namespace orv::flows
