/*
 * Turns what a user types as files and folders into names relative to the private directory, and
 * opens the workspace those names belong to. Commands open the workspace first, because the name
 * functions compare paths with its localDir, and then use the resulting folder list to filter
 * rows. Refusals are printed here, so callers only pass on an exit code or a count.
 */
#include "FlowCli.h"

#include "archive/FileNames.h"
#include "flows/PrivateList.h"

#include <QDir>
#include <QFileInfo>

namespace orv::cli {

namespace {

bool sameDirectory(const QString &a, const QString &b)
{
    // Comparing the cleaned text first also works for directories that do not exist.
    if (QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath()))
        return true;
    // Canonical paths resolve symbolic links. They are empty for a missing directory, and without
    // the check two missing ones would count as the same.
    const QString ca = QDir(a).canonicalPath();
    return !ca.isEmpty() && ca == QDir(b).canonicalPath();
}

} // namespace

std::optional<flows::Workspace> openWorkspace(Context &c, int &rc)
{
    if ((rc = c.logOn()) != ExitOk)
        return std::nullopt;
    auto ws = flows::Workspace::load(*c.session);
    if (!ws) {
        rc = c.refuse(ws.error().text % QStringLiteral("\n\nSet one with 'orvane-cli use PROJECT --private DIR'."));
        return std::nullopt;
    }
    return *ws;
}

std::optional<QString> projectNameOf(const flows::Workspace &ws, const QString &arg)
{
    const bool dots = arg == QLatin1String(".") || arg == QLatin1String("..");
    if (!arg.contains(QLatin1Char('/')) && !dots)
        return arg;
    // A path that leads into the private directory, from the working directory or absolute.
    const QString cleaned = QDir::cleanPath(QDir::current().absoluteFilePath(arg));
    // Walks up from the path, moving one folder at a time from dir to rest. With localDir /w/p and
    // the path /w/p/sub/a.txt, dir starts as /w/p/sub, then becomes /w/p, and "sub/a.txt" is
    // returned.
    for (QString dir = QFileInfo(cleaned).path(), rest = QFileInfo(cleaned).fileName(); !rest.isEmpty();) {
        if (sameDirectory(dir, ws.localDir))
            return rest;
        const QFileInfo up(dir);
        // The root has no file name, so the walk ends there.
        if (up.fileName().isEmpty())
            break;
        rest = up.fileName() % QLatin1Char('/') % rest;
        dir = up.path();
    }
    // The loop tests only parent folders, so the private directory itself is checked separately.
    if (sameDirectory(cleaned, ws.localDir))
        return QString();
    // Otherwise a name relative to the private directory, as the tables hold it.
    const QString name = arg.endsWith(QLatin1Char('/')) ? arg.chopped(1) : arg;
    // These forms can only mean a path, and it led elsewhere; "sub/a.txt" passes as a name.
    if (dots || QDir::isAbsolutePath(arg) || name.startsWith(QLatin1String("./")) || name.startsWith(QLatin1String("../")))
        return std::nullopt;
    return name;
}

QStringList fileNamesOf(Context &c, const flows::Workspace &ws, const QStringList &args, int &refused)
{
    QStringList names;
    for (const QString &arg : args) {
        // An empty name is the private directory itself, which is no file, so it is refused too;
        // the remaining arguments are still handled.
        if (const auto name = projectNameOf(ws, arg); name && !name->isEmpty()) {
            names << *name;
            continue;
        }
        c.ui.error(QStringLiteral("'%1' is not a file of the private directory '%2'.").arg(arg, ws.localDir));
        ++refused;
    }
    return names;
}

std::optional<QStringList> foldersOf(Context &c, const flows::Workspace &ws, const QStringList &args)
{
    QStringList folders;
    for (const QString &arg : args) {
        const auto name = projectNameOf(ws, arg);
        if (!name) {
            c.ui.error(flows::notPrivateFolderText(arg, ws.localDir));
            return std::nullopt;
        }
        // An empty list means no restriction, so folders already collected are dropped.
        if (name->isEmpty())
            return QStringList(); // the private directory itself: everything
        folders << *name;
    }
    return folders;
}

bool inAnyFolder(const QString &fileName, const QStringList &folders)
{
    return folders.isEmpty()
        || std::any_of(folders.cbegin(), folders.cend(), [&](const QString &f) { return archive::isInFolder(fileName, f); });
}

int printRefusals(Context &c, const QStringList &texts)
{
    for (const QString &t : texts)
        c.ui.error(t);
    return int(texts.size());
}

} // namespace orv::cli
