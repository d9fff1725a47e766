#include "DirectoryStore.h"

#include "AtomicFile.h"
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
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0)
        e.object = QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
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

Status DirectoryStore::putStoredBytes(const ByteSource &source, const QString &key) const
{
    const QString target = path(key);
    if (key.contains(QLatin1Char('/')) && !QDir().mkpath(QFileInfo(target).path()))
        return fail(QStringLiteral("Cannot make the folder '%1'.").arg(QFileInfo(target).path()));
    auto out = AtomicFile::create(target);
    if (!out)
        return fail(out.error());
    ORV_TRY(source([&](const char *data, qint64 size) { return out->write(data, size); }));
    return out->commit();
}

Status DirectoryStore::readStoredBytes(const QString &key, const ByteSink &sink) const
{
    auto in = openSource(path(key), 0);
    if (!in)
        return fail(in.error());
    return streamSource(*in, false, sink);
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

Result<QList<StoredEntry>> DirectoryStore::listAll() const
{
    QList<StoredEntry> out;
    const QDir top(m_dir);
    QDirIterator it(m_dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isDir() && !info.isSymLink())
            continue;
        StoredEntry e = entryOf(info);
        e.key = top.relativeFilePath(info.filePath());
        out << e;
    }
    std::sort(out.begin(), out.end(), [](const StoredEntry &a, const StoredEntry &b) { return a.key < b.key; });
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
