#include "DirectoryStore.h"

#include "FileError.h"
#include "MasterCopy.h"
#include "StoredContent.h"

#include "FaultSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace orv::archive {

namespace {

StoredEntry entryOf(const QFileInfo &info)
{
    StoredEntry e;
    e.key = info.fileName();
    e.path = info.filePath();
    e.isLink = info.isSymLink();
    e.isDir = info.isDir();
    e.size = info.size();
    e.changed = std::max(info.lastModified(), info.metadataChangeTime());
    // Not every file system records a birth time; the last status change stands in for it.
    const QDateTime born = info.birthTime();
    e.created = born.isValid() ? born : info.metadataChangeTime();
    e.modified = info.lastModified();
    e.read = info.lastRead();
    return e;
}

} // namespace

QString lostAndFoundDir(const QString &masterDir)
{
    const QFileInfo info(QDir::cleanPath(masterDir));
    return QDir(info.path()).filePath(QStringLiteral("lost+found"));
}

QString DirectoryStore::path(const QString &key) const
{
    return QDir(m_dir).filePath(key);
}

Status DirectoryStore::putPlain(const QString &sourcePath, const QString &key) const
{
    return transferFile(sourcePath, path(key), true, TagMode::Write);
}

Status DirectoryStore::readPlain(const QString &key, const ByteSink &sink) const
{
    return readStored(path(key), sink);
}

Result<std::optional<StoredEntry>> DirectoryStore::entry(const QString &key) const
{
    const QFileInfo info(path(key));
    if (!info.isSymLink() && !info.exists())
        return std::optional<StoredEntry>();
    return std::optional<StoredEntry>(entryOf(info));
}

Status DirectoryStore::rename(const QString &from, const QString &to) const
{
    if (faults::shouldFail(faults::Op::Rename) || ::rename(QFile::encodeName(path(from)).constData(), QFile::encodeName(path(to)).constData()) != 0)
        return fail(systemError(errno, "Cannot replace", path(to)));
    return {};
}

Status DirectoryStore::link(const QString &from, const QString &to) const
{
    return linkStoredFile(path(from), path(to));
}

Status DirectoryStore::remove(const QString &key) const
{
    if (faults::shouldFail(faults::Op::Remove) || (::unlink(QFile::encodeName(path(key)).constData()) != 0 && errno != ENOENT))
        return fail(systemError(errno, "Cannot delete", path(key)));
    return {};
}

Result<QList<StoredEntry>> DirectoryStore::list() const
{
    QList<StoredEntry> out;
    const auto entries = QDir(m_dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entries)
        out << entryOf(e);
    return out;
}

Result<QString> DirectoryStore::setAside(const QString &key) const
{
    const QString dir = lostAndFoundDir(m_dir);
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("Cannot make the folder '%1'.").arg(dir));
    QString target = QDir(dir).filePath(key);
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        target += QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (!QDir().rename(path(key), target))
        return fail(QStringLiteral("Cannot move '%1' to '%2'.").arg(path(key), target));
    return target;
}

} // namespace orv::archive
