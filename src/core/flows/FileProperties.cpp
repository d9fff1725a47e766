/*
 * Gathers what is shown of one stored copy from the file's row, its category and the store's
 * directory entry. Current and archived files share one routine and differ in the stored name they
 * hand it: a current file is stored under its own name, an archived version under a name derived
 * from its version row.
 */
#include "FileProperties.h"

#include "FileStatus.h"
#include "archive/FileNames.h"
#include "archive/ArchivedCopy.h"
#include "archive/Transfer.h"
#include "archive/VersionHistory.h"
#include "db/Schema.h"
#include "db/TableAccess.h"

#include <QFileInfo>
#include <QLocale>

namespace orv::flows {

namespace {

// Month names follow the default locale; without an AM/PM mark, "hh" counts hours from 00 to 23.
QString longTime(const QDateTime &t)
{
    return QLocale().toString(t, QStringLiteral("dd MMMM yyyy  hh:mm:ss"));
}

// Captions use displayName, while every store lookup uses storedName. The plain size is the stored
// size less the tag, held at 0 when the copy is shorter than the tag.
Result<FileProperties> show(const Workspace &ws, const db::FileRow &row, const QString &displayName, const QString &storedName,
                            bool archived, const QString &statusText, const QString &versionText)
{
    FileProperties p;
    p.caption = QStringLiteral("%1 Properties").arg(displayName);
    p.archived = archived;
    // The name is checked before a path is built from it or the store is asked for it.
    if (!archive::checkFileName(storedName))
        return fail(invalidNameText(storedName));
    const archive::Store &store = ws.store();
    p.storedPath = store.displayPath(storedName);
    auto category = db::Table<db::CatRow>(ws.db()).first(
        db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code).eq(QStringLiteral("CatCode"), row.CatCode));
    if (!category)
        return fail(category.error());
    // A category row that no longer exists leaves the field empty; only a failed query fails the
    // call.
    if (*category)
        p.category = (*category)->Description;

    // A failed lookup, an absent entry and a folder of that name all end in the same message.
    const auto found = store.entry(storedName);
    if (!found || !*found || (*found)->isDir)
        return fail(unableToLoadText(p.storedPath));
    const archive::StoredEntry &info = **found;
    p.masterLocation = store.displayLocation();
    p.privateLocation = archived ? QStringLiteral("[N/A] - Archived") : ws.localDir;
    // The plain size, as the lists show it, then what the stored copy takes with its tag.
    p.size = QStringLiteral("%1 Bytes\n%2 Bytes stored")
                 .arg(formatFileSize(qMax<qint64>(0, info.size - archive::StoredTagSize)), formatFileSize(info.size));
    // Fixed text, the same for every file; nothing is read from the copy to produce it.
    p.compressed = QStringLiteral("Huffman=No, Delta=No, Encrypted=Yes");
    p.version = versionText;
    p.status = statusText;
    p.shortName = storedName;
    p.created = longTime(info.created);
    p.modified = longTime(info.modified);
    p.accessed = QLocale().toString(info.read.date(), QStringLiteral("dd MMMM yyyy"));
    p.description = row.Description;
    return p;
}

} // namespace

QString unableToLoadText(const QString &path)
{
    return QStringLiteral("Unable to load file.\n\n%1").arg(path);
}

QString archivedStatusText()
{
    return QStringLiteral("Archived (Revertable Version)");
}

// Status and version texts are shown as passed in and not worked out again from the row, so they
// match the entry the caller displays.
Result<FileProperties> currentFileProperties(const Workspace &ws, const db::FileRow &row, const QString &statusText,
                                             const QString &versionText)
{
    return show(ws, row, row.Filename, row.Filename, false, statusText, versionText);
}

// The file's row is needed as well as the version's: it supplies the category and description, and
// the version's row only leads to the stored file.
Result<FileProperties> archivedFileProperties(const Workspace &ws, const QString &fileName, int verNo)
{
    auto row = ws.findFile(fileName);
    if (!row)
        return fail(row.error());
    if (!*row)
        return fail(noDatabaseEntryText(fileName));
    auto version = archive::findVersion(ws.db(), ws.project.Code, fileName, verNo);
    if (!version)
        return fail(version.error());
    if (!*version)
        return fail(archive::archivedEntryMissingText());
    return show(ws, **row, fileName, archive::archivedFileName((*version)->Unique), true, archivedStatusText(), db::formatVerNo(verNo));
}

} // namespace orv::flows
