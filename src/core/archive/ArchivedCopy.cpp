/*
 * Fetches one archived version into a fresh temporary directory. open() looks up the version's
 * row, creates the directory, derives the file name and downloads through the project's store; an
 * object that owns the directory exists only once all of that has worked.
 */
#include "ArchivedCopy.h"

#include "FileNames.h"
#include "Store.h"
#include "VersionHistory.h"

namespace orv::archive {

QString archivedEntryMissingText()
{
    return QStringLiteral("Unable to locate database\nentry for archived file.");
}

std::optional<ArchivedCopy> ArchivedCopy::open(db::Database &db, const db::ProjectRow &project, const QString &fileName, int verNo,
                                               Interaction &ui, const EventSink &events)
{
    auto version = findVersion(db, project.Code, fileName, verNo);
    // An error means the lookup failed, an empty optional that the version has no row; each has
    // its own text.
    if (!version || !*version) {
        ui.error(version ? archivedEntryMissingText() : version.error().text);
        return std::nullopt;
    }
    // The temporary location's directories are made for this user alone (mode 0700).
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        ui.error(QStringLiteral("Unable to create a temporary directory:\n\n>> %1.").arg(dir->errorString()));
        return std::nullopt;
    }
    const QString base = baseNameOf(fileName);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // The archived name's last four characters give way to the extension of the user's file, dot
    // included; a name without a dot gets none.
    const QString name = archivedFileName((*version)->Unique).chopped(4) % (dot < 0 ? QString() : base.mid(dot));
    const QString path = dir->filePath(name);
    if (!openStore(db, project)->download(archivedFileName((*version)->Unique), path, ui, events))
        return std::nullopt; // reported; the directory goes with its object
    return ArchivedCopy(std::move(dir), path);
}

} // namespace orv::archive
