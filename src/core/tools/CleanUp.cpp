/*
 * Finds the files of a private directory that match wildcard patterns, and deletes a given list of
 * them. cleanUpMatches checks the patterns, reads which files the user holds checked out, and lets
 * matchFolder sort the matches of each folder into names to delete and files to keep.
 * deleteCleanUpFiles works on names relative to the same directory and reads the checked-out files
 * again, so one checked out since the listing is still spared. Both report to the user through the
 * Interaction passed in.
 */
#include "CleanUp.h"

#include "Session.h"
#include "archive/Attributes.h"
#include "archive/DirectoryListing.h"
#include "archive/FileHandle.h"
#include "archive/FileNames.h"
#include "db/TableAccess.h"
#include "flows/FileStatus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace orv::tools {

// A plain text test: ".." is refused wherever it stands, so "a..b" fails as well as "../x", and a
// backslash counts as a folder separator like a slash.
Status checkCleanUpPattern(const QString &pattern)
{
    if (pattern.contains(QLatin1Char('/')) || pattern.contains(QLatin1Char('\\')) || pattern.contains(QStringLiteral("..")))
        return fail(QStringLiteral(
                        "The pattern '%1' names a folder.\n\nA clean-up pattern may only name files\ndirectly in your private directory.")
                        .arg(pattern));
    return {};
}

namespace {

// The files of the user's active project that the user holds checked out.
Result<QSet<QString>> heldByUser(Session &session)
{
    QSet<QString> held;
    auto active = session.activeRow();
    if (!active)
        return fail(active.error());
    // Without an active project the set is empty and no match is held back.
    if (!*active)
        return held;
    // All three conditions must hold, so a file checked out by someone else is not in the set and
    // can be listed for deletion.
    auto walked = db::Table<db::FileRow>(session.db())
                      .walk(db::Where()
                                .eq(QStringLiteral("ProjCode"), (*active)->Code)
                                .eq(QStringLiteral("Status"), int(flows::StateCheckedOut))
                                .eq(QStringLiteral("LastEdit"), session.currentUser()),
                            [&](const db::FileRow &f) {
                                held.insert(f.Filename);
                                return true;
                            });
    if (!walked)
        return fail(walked.error());
    return held;
}

// Adds a kept file unless its name is there already: a file matching two patterns appears once,
// with the first reason given.
void keep(CleanUpMatches &out, const QString &name, const QString &reason)
{
    for (const KeptFile &k : std::as_const(out.kept))
        if (k.name == name)
            return;
    out.kept.append({name, reason});
}

} // namespace

QString checkedOutKeptReason()
{
    return QStringLiteral("checked out by you: its edits are not checked in");
}

namespace {

// The matches of the patterns directly in one folder of dir ("" for dir itself), as file names.
void matchFolder(const QString &dir, const QString &folder, const QStringList &patterns, const QSet<QString> &held, CleanUpMatches &out)
{
    const QString path = folder.isEmpty() ? dir : QDir(dir).filePath(folder);
    // Names below dir carry their folder with a slash, such as "units/a.txt". The lookup in held
    // and the later deletion both rely on this form.
    const auto nameOf = [&](const QString &name) { return folder.isEmpty() ? name : folder % QLatin1Char('/') % name; };
    // Names that are not UTF-8 text are absent from Qt's listing: they are found by their bytes.
    std::vector<archive::DirEntry> undecodable;
    // If this listing fails, the patterns still run over Qt's own listing below.
    if (auto all = archive::listDirectory(path, true)) {
        for (archive::DirEntry &e : *all)
            if (!e.decodable && !e.native.startsWith('.') && (S_ISREG(e.st.st_mode) || S_ISLNK(e.st.st_mode)))
                undecodable.push_back(std::move(e));
    }
    for (const QString &p : patterns) {
        // System covers broken links; only plain files and links are kept.
        const QFileInfoList entries = QDir(path).entryInfoList({p}, QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &fi : entries) {
            // QDir::System also lets in sockets, pipes and devices; they are dropped here.
            if (!fi.isSymLink() && !fi.isFile())
                continue;
            const QString name = nameOf(fi.fileName());
            // Tested for each pattern, so a checked-out file never reaches out.names.
            if (held.contains(name))
                keep(out, name, checkedOutKeptReason());
            else
                out.names << name;
        }
        // Case is ignored because QDir's name filters ignore it by default: both kinds of name
        // then match a pattern alike.
        const QRegularExpression wildcard = QRegularExpression::fromWildcard(p, Qt::CaseInsensitive);
        for (const archive::DirEntry &e : undecodable)
            if (wildcard.match(e.name).hasMatch())
                keep(out, nameOf(e.name), archive::notUtf8Reason());
    }
}

} // namespace

Result<CleanUpMatches> cleanUpMatches(Session &session, const QString &dir, const QStringList &patterns, Interaction &ui, bool recursive)
{
    // All patterns are checked before any folder is read: one refused pattern fails the whole
    // call.
    for (const QString &p : patterns)
        ORV_TRY(checkCleanUpPattern(p));
    CleanUpMatches out;
    if (patterns.isEmpty()) {
        ui.error(QStringLiteral("You must specify at least one\nfile filter to search for."));
        return out;
    }
    // If the checked-out files cannot be read the call fails, since without them edited files
    // would be listed for deletion.
    const auto held = heldByUser(session);
    if (!held)
        return fail(held.error());
    matchFolder(dir, QString(), patterns, *held, out);
    if (recursive) {
        // Hidden folders are left out as hidden files are; links to folders are not followed.
        QStringList folders;
        QDirIterator it(dir, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString folder = QDir(dir).relativeFilePath(info.filePath());
            // The first test catches a hidden folder at the top, the second one further down and
            // whatever lies inside it: "a/.b/c" contains "/." and is left out.
            if (!info.isSymLink() && !folder.startsWith(QLatin1Char('.')) && !folder.contains(QLatin1String("/.")))
                folders << folder;
        }
        // The iterator promises no order; sorting makes the result the same from run to run.
        folders.sort();
        for (const QString &folder : std::as_const(folders))
            matchFolder(dir, folder, patterns, *held, out);
    }
    // Kept files count as matches, so this message appears only when both lists are empty.
    if (out.names.isEmpty() && out.kept.isEmpty())
        ui.inform(QStringLiteral("The selection criteria excludes\nall files in your private directory."));
    return out;
}

// Deletes what it can and skips the rest without stopping. When the checked-out files cannot be
// read, every name is skipped and nothing is deleted.
int deleteCleanUpFiles(Session &session, const QString &dir, const QStringList &names, Interaction &ui)
{
    const auto held = heldByUser(session);
    int deleted = 0;
    for (const QString &name : names) {
        const auto path = archive::joinFilePath(dir, name);
        if (!path || !held || held->contains(name))
            continue;
        // A link is removed as itself: the file it leads to keeps its bits and stays.
        if (!archive::isSymLink(*path))
            (void)archive::makeArchive(*path);
        // Only a removal that succeeds counts. A name listed twice, as cleanUpMatches may return
        // it, is therefore counted once: the second removal finds no file.
        if (QFile::remove(*path))
            ++deleted;
    }
    if (deleted == 0)
        ui.error(QStringLiteral("No files found to delete."));
    else
        ui.inform(QStringLiteral("Successfully deleted\n%1 files(s).").arg(deleted));
    // Logged even when the count is 0.
    session.logEvent(QStringLiteral("Cleaned up '%1' file(s).").arg(deleted), false);
    return deleted;
}

} // namespace orv::tools
