/*
 * Keeps stored objects as plain files below one folder, the key being the file's path relative to
 * it. Putting, reading, linking, renaming and removing first turn the key into a path with
 * checkedPath, and an error there ends the call before the object is touched. Calls that write a
 * name let it make the folders on the way; reads and removals do not. Lookups and listings build
 * their entries from the file system each time, so no index has to be kept in step.
 */
#include "DirectoryStore.h"

#include "AtomicFile.h"
#include "FileHandle.h"
#include "FileNames.h"
#include "FileError.h"
#include "MasterCopy.h"
#include "StoredContent.h"

#include "FaultSeam.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::archive {

namespace {

// Describes the name itself where it can: a link is flagged as one, though isDir and size follow
// it to its target.
StoredEntry entryOf(const QFileInfo &info)
{
    StoredEntry e;
    e.key = info.fileName();
    e.path = info.filePath();
    e.isLink = info.isSymLink();
    e.isDir = info.isDir();
    e.size = info.size();
    // The later of the two times, so a change still shows when the modification time was set back
    // afterwards: that itself moves the status change time.
    e.changed = std::max(info.lastModified(), info.metadataChangeTime());
    // Not every file system records a birth time; the last status change stands in for it.
    const QDateTime born = info.birthTime();
    e.created = born.isValid() ? born : info.metadataChangeTime();
    e.modified = info.lastModified();
    e.read = info.lastRead();
    struct stat st
    {
    };
    // Device and inode, as in "2049:77", so hard links to one file share the same object text. It
    // stays empty when lstat fails.
    if (::lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0)
        e.object = QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
    return e;
}

} // namespace

// cleanPath drops a trailing slash, without which path() would name the folder itself:
// "/p/master/" gives "/p/lost+found". Lying beside the master folder, it appears in neither list()
// nor listAll().
QString lostAndFoundDir(const QString &masterDir)
{
    const QFileInfo info(QDir::cleanPath(masterDir));
    return QDir(info.path()).filePath(QStringLiteral("lost+found"));
}

QString DirectoryStore::path(const QString &key) const
{
    return QDir(m_dir).filePath(key);
}

Result<QString> DirectoryStore::checkedPath(const QString &key, bool makeFolders) const
{
    // The store's own names and a flat project's files are bare: nothing on the way to check.
    if (!key.contains(QLatin1Char('/')))
        return path(key);
    return makeFolders ? makeFoldersFor(m_dir, key) : joinFilePath(m_dir, key);
}

Status DirectoryStore::putPlain(const QString &sourcePath, const QString &key) const
{
    const auto target = checkedPath(key, true);
    if (!target)
        return fail(target.error());
    return transferFile(sourcePath, *target, true, TagMode::Write);
}

Status DirectoryStore::putStoredBytes(const ByteSource &source, const QString &key) const
{
    const auto target = checkedPath(key, true);
    if (!target)
        return fail(target.error());
    auto out = AtomicFile::create(*target);
    if (!out)
        return fail(out.error());
    // A failing source or write returns here, so commit is reached only once all the bytes were
    // taken.
    ORV_TRY(source([&](const char *data, qint64 size) { return out->write(data, size); }));
    return out->commit();
}

Status DirectoryStore::readStoredBytes(const QString &key, const ByteSink &sink) const
{
    const auto source = checkedPath(key, false);
    if (!source)
        return fail(source.error());
    auto in = openSource(*source, 0);
    if (!in)
        return fail(in.error());
    return streamSource(*in, false, sink);
}

Status DirectoryStore::readPlain(const QString &key, const ByteSink &sink) const
{
    const auto source = checkedPath(key, false);
    if (!source)
        return fail(source.error());
    return readStored(*source, sink);
}

Result<std::optional<StoredEntry>> DirectoryStore::entry(const QString &key) const
{
    if (const auto checked = checkedPath(key, false); !checked) {
        // ELOOP is answered with an entry marked as a link instead of an error, so the caller can
        // tell this case from a failed lookup. No sizes or times are filled in.
        if (checked.error().code != ELOOP)
            return fail(checked.error());
        StoredEntry e; // a folder on the way is a link: the object is reached through it
        e.key = key;
        e.path = path(key);
        e.isLink = true;
        return std::optional<StoredEntry>(e);
    }
    const QFileInfo info(path(key));
    // exists() follows links and is false for a dangling one; the isSymLink test keeps that from
    // being reported as no entry.
    if (!info.isSymLink() && !info.exists())
        return std::optional<StoredEntry>();
    return std::optional<StoredEntry>(entryOf(info));
}

// The source is checked first, so a bad source key fails before any folder is made for the target.
Result<std::pair<QString, QString>> DirectoryStore::checkedPair(const QString &from, const QString &to) const
{
    auto source = checkedPath(from, false);
    if (!source)
        return fail(source.error());
    auto target = checkedPath(to, true);
    if (!target)
        return fail(target.error());
    return std::pair(std::move(*source), std::move(*target));
}

Status DirectoryStore::rename(const QString &from, const QString &to) const
{
    const auto paths = checkedPair(from, to);
    if (!paths)
        return fail(paths.error());
    const auto &[source, target] = *paths;
    // rename(2) replaces an existing target in one step, so a reader opening the target finds
    // either the old file or the new one. When the fault seam fires, the real call is not made.
    if (faults::shouldFail(faults::Op::Rename) || ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(systemError(errno, "Cannot replace", target));
    return {};
}

Status DirectoryStore::link(const QString &from, const QString &to) const
{
    const auto paths = checkedPair(from, to);
    if (!paths)
        return fail(paths.error());
    return linkStoredFile(paths->first, paths->second);
}

// Makes the folders a later write of key needs, without creating the file; a bare key needs none.
Status DirectoryStore::prepareKey(const QString &key) const
{
    if (const auto made = checkedPath(key, true); !made)
        return fail(made.error());
    return {};
}

Status DirectoryStore::remove(const QString &key) const
{
    const auto target = checkedPath(key, false);
    if (!target)
        return fail(target.error());
    // A name already gone counts as removed, so a removal can be repeated after an interruption.
    if (faults::shouldFail(faults::Op::Remove) || (::unlink(QFile::encodeName(*target).constData()) != 0 && errno != ENOENT))
        return fail(systemError(errno, "Cannot delete", *target));
    return {};
}

Result<QList<StoredEntry>> DirectoryStore::list() const
{
    QList<StoredEntry> out;
    // Top level only, with subfolders as entries of their own. System also brings in dangling
    // links, which would otherwise be left out.
    const auto entries = QDir(m_dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entries)
        out << entryOf(e);
    return out;
}

Result<QList<StoredEntry>> DirectoryStore::listAll() const
{
    QList<StoredEntry> out;
    const QDir top(m_dir);
    QDirIterator it(m_dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Real folders are left out since their contents are listed, but a link to a folder stays
        // as an entry: the iterator does not descend into it.
        if (info.isDir() && !info.isSymLink())
            continue;
        StoredEntry e = entryOf(info);
        // entryOf sets only the last part of the path; a file in a subfolder needs "sub/name" as
        // its key.
        e.key = top.relativeFilePath(info.filePath());
        out << e;
    }
    // The iterator promises no order, so sorting by key makes the result repeatable.
    std::sort(out.begin(), out.end(), [](const StoredEntry &a, const StoredEntry &b) { return a.key < b.key; });
    return out;
}

Result<QString> DirectoryStore::setAside(const QString &key) const
{
    const QString dir = lostAndFoundDir(m_dir);
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("Cannot make the folder '%1'.").arg(dir));
    QString target = QDir(dir).filePath(key);
    if (key.contains(QLatin1Char('/')) && !QDir().mkpath(QFileInfo(target).path()))
        return fail(QStringLiteral("Cannot make the folder '%1'.").arg(QFileInfo(target).path()));
    // An earlier file of that name is kept: the new one gets the time appended, as in
    // "name.yyyyMMdd-hhmmss". The link test catches a dangling link, which exists() does not see.
    // Callers must use the returned path, since it may differ from the key.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        target += QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (!QDir().rename(path(key), target))
        return fail(QStringLiteral("Cannot move '%1' to '%2'.").arg(path(key), target));
    return target;
}

} // namespace orv::archive
