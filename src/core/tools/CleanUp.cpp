#include "CleanUp.h"

#include "Session.h"
#include "archive/Attributes.h"
#include "archive/FileHandle.h"
#include "archive/FileNames.h"

#include <QDir>
#include <QFile>

namespace orv::tools {

Status checkCleanUpPattern(const QString &pattern)
{
    if (pattern.contains(QLatin1Char('/')) || pattern.contains(QLatin1Char('\\')) || pattern.contains(QStringLiteral("..")))
        return fail(QStringLiteral(
                        "The pattern '%1' names a folder.\n\nA clean-up pattern may only name files\ndirectly in your private directory.")
                        .arg(pattern));
    return {};
}

Result<QStringList> cleanUpMatches(const QString &dir, const QStringList &patterns, Interaction &ui)
{
    for (const QString &p : patterns)
        ORV_TRY(checkCleanUpPattern(p));
    if (patterns.isEmpty()) {
        ui.error(QStringLiteral("You must specify at least one\nfile filter to search for."));
        return QStringList();
    }
    QStringList out;
    for (const QString &p : patterns) {
        // System covers broken links; only plain files and links are kept.
        const QFileInfoList entries = QDir(dir).entryInfoList({p}, QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &fi : entries)
            if (fi.isSymLink() || fi.isFile())
                out << fi.fileName();
    }
    if (out.isEmpty())
        ui.inform(QStringLiteral("The selection criteria excludes\nall files in your private directory."));
    return out;
}

int deleteCleanUpFiles(Session &session, const QString &dir, const QStringList &names, Interaction &ui)
{
    int deleted = 0;
    for (const QString &name : names) {
        const auto path = archive::joinPath(dir, name);
        if (!path)
            continue;
        // A link is removed as itself: the file it leads to keeps its bits and stays.
        if (!archive::isSymLink(*path))
            (void)archive::makeArchive(*path);
        if (QFile::remove(*path))
            ++deleted;
    }
    if (deleted == 0)
        ui.error(QStringLiteral("No files found to delete."));
    else
        ui.inform(QStringLiteral("Successfully deleted\n%1 files(s).").arg(deleted));
    session.logEvent(QStringLiteral("Cleaned up '%1' file(s).").arg(deleted), false);
    return deleted;
}

} // namespace orv::tools
