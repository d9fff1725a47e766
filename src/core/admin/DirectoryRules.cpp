/*
 * Decides whether a directory may serve as a project's master directory or a user's private one.
 * The clash checks give an error when a table cannot be read, a text to show when the directory is
 * taken, and an empty text when it is free, so a caller tests for the error before the text. They
 * compare through sameDirectory(), which matches equal directories and not one inside another.
 */
#include "DirectoryRules.h"

#include "archive/Store.h"
#include "db/Setup.h"
#include "db/TableAccess.h"

#include <QDir>
#include <QFileInfo>

namespace orv::admin {

namespace {

// The directory of the embedded engine's files; none for a database server.
QString dataDirectory(Session &session)
{
    // A database file /data/orv/main.db gives /data/orv. The empty result for a server makes the
    // callers skip this comparison.
    const db::ConnectionSpec &spec = session.db().spec();
    return spec.backend == db::Backend::Sqlite ? QFileInfo(spec.databaseName).absolutePath() : QString();
}

QString isDataDirectoryText(const QString &role)
{
    return QStringLiteral("The %1 directory specified is the shared\ndata directory of the system.\n\n"
                          "Please choose a directory of its own.")
        .arg(role);
}

// The first project but `except` whose master directory dir is.
Result<std::optional<db::ProjectRow>> projectWithMaster(Session &session, const QString &dir, int except)
{
    auto projects = db::Table<db::ProjectRow>(session.db()).rows();
    if (!projects)
        return fail(projects.error());
    // Leaving out `except` lets a project keep its own directory when it is edited. Projects
    // without a master directory, or for which inDatabaseStore() holds, are passed over. The
    // directory comparison comes last because it may have to ask the file system.
    for (const auto &p : *projects)
        if (p.Code != except && !p.MasterDir.isEmpty() && !archive::inDatabaseStore(p) && sameDirectory(dir, p.MasterDir))
            return std::optional<db::ProjectRow>(p);
    return std::optional<db::ProjectRow>();
}

} // namespace

bool sameDirectory(const QString &a, const QString &b)
{
    // The text comparison comes first and also works for directories that do not exist yet.
    if (db::normaliseDirectory(a) == db::normaliseDirectory(b))
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath() resolves symbolic links, so a link /srv/a to /srv/b matches /srv/b. It
    // is empty for a path that does not exist; without the first test two different missing
    // directories would count as the same.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

Result<QString> masterDirectoryClash(Session &session, const QString &dir, int ownCode)
{
    if (const QString data = dataDirectory(session); !data.isEmpty() && sameDirectory(dir, data))
        return isDataDirectoryText(QStringLiteral("master"));
    auto active = db::Table<db::ActiveRow>(session.db()).rows();
    if (!active)
        return fail(active.error());
    // Goes through the ACTIVE rows of all users, the current one included, since a master
    // directory must not be anybody's private copy.
    for (const auto &a : *active)
        if (!a.LocalDir.isEmpty() && sameDirectory(dir, a.LocalDir))
            return QStringLiteral("The master directory specified is the\nprivate directory of user '%1'.").arg(a.UserInits);
    auto other = projectWithMaster(session, dir, ownCode);
    if (!other)
        return fail(other.error());
    if (*other)
        return QStringLiteral("The master directory specified is already\nthe master directory of project '%1'.")
            .arg((*other)->Description);
    return QString();
}

// Refuses just these two directories themselves: with the home directory /home/u, /home/u/work
// passes and /home/u does not. An empty text means that the directory may be used.
QString privateDirectoryTooWide(const QString &dir)
{
    if (sameDirectory(dir, QDir::rootPath()))
        return QStringLiteral("The private directory specified is the root\nof the file system.\n\nPlease choose a directory of its own.");
    if (sameDirectory(dir, QDir::homePath()))
        return QStringLiteral("The private directory specified is your\nhome directory itself.\n\nPlease choose a directory of its own.");
    return QString();
}

Result<QString> privateDirectoryClash(Session &session, const QString &dir, int projectCode)
{
    if (const QString data = dataDirectory(session); !data.isEmpty() && sameDirectory(dir, data))
        return isDataDirectoryText(QStringLiteral("private"));
    // The chosen project is left out here, so a caller has to compare its master directory itself,
    // as ActiveEdit::accept does.
    auto other = projectWithMaster(session, dir, projectCode);
    if (!other)
        return fail(other.error());
    if (*other)
        return QStringLiteral("You have specified a private directory\nwhich is the master directory\nof project '%1'.")
            .arg((*other)->Description);
    return QString();
}

} // namespace orv::admin
