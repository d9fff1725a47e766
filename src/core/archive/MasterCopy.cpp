/*
 * Carries a new master copy through its stages: bytes under a random name, then the staged name of
 * the version, then the master name. Callers create a StagedMasterCopy, call claim() inside the
 * row's transaction, mark the row stored once it is, and then call install(). If the last rename
 * never happens, settleMasterCopy can compute the same staged name from the row and do it later.
 * linkStoredFile stands apart and works on paths, not on a store.
 */
#include "MasterCopy.h"

#include "Attributes.h"
#include "FileError.h"
#include "FileHandle.h"
#include "Transfer.h"

#include "FaultSeam.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace orv::archive {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// A file that was not there counts as removed.
bool removeIfPresent(const QString &path)
{
    if (faults::shouldFail(faults::Op::Remove))
        return false;
    return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
}

} // namespace

// The same file name and version give the same key, which is how a reader finds another writer's
// copy. Folders go into the hash and not into the key: version 150 of "src/a.c" becomes ".orv-",
// twenty hex digits and "-150.stage", with no folder before it.
QString stagedName(const QString &fileName, int verNo)
{
    // Hashed, so that a name of any length still leaves room in the directory entry.
    const QByteArray key = QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    return QStringLiteral(".orv-%1-%2.stage").arg(QLatin1String(key)).arg(verNo);
}

QString stagedPath(const QString &masterPath, int verNo)
{
    const QFileInfo info(masterPath);
    return QDir(info.path()).filePath(stagedName(info.fileName(), verNo));
}

namespace {

// The random part keeps two writers preparing the same version from overwriting each other before
// one of them claims the staged name.
QString ownName(const QString &staged)
{
    return staged % QLatin1Char('.') % QString::number(QRandomGenerator::global()->generate64(), 36) % QStringLiteral(".upload");
}

} // namespace

Result<StagedMasterCopy> StagedMasterCopy::upload(const Store &store, const QString &sourcePath, const QString &fileName, int verNo,
                                                  Interaction &ui)
{
    const QString staged = stagedName(fileName, verNo);
    const QString own = ownName(staged);
    if (auto done = store.putPlain(sourcePath, own); !done) {
        reportFileError(fileName, done.error(), ui, EventSink());
        return fail(done.error());
    }
    return StagedMasterCopy(store, own, staged, fileName);
}

Result<StagedMasterCopy> StagedMasterCopy::fromStored(const Store &store, const QString &storedKey, const QString &fileName, int verNo)
{
    const QString staged = stagedName(fileName, verNo);
    const QString own = ownName(staged);
    ORV_TRY(store.link(storedKey, own));
    return StagedMasterCopy(store, own, staged, fileName);
}

// m_current is emptied in the source, whose destructor would otherwise remove the upload now held
// here.
StagedMasterCopy::StagedMasterCopy(StagedMasterCopy &&other) noexcept
    : m_store(other.m_store)
    , m_current(std::exchange(other.m_current, {}))
    , m_staged(std::move(other.m_staged))
    , m_master(std::move(other.m_master))
    , m_stored(other.m_stored)
{ }

StagedMasterCopy::~StagedMasterCopy()
{
    if (!m_current.isEmpty() && !m_stored)
        (void)m_store->remove(m_current);
}

// m_current changes only after the rename succeeded, so it names the key the destructor has to
// remove if the row is not stored. A repeated call does nothing.
Status StagedMasterCopy::claim()
{
    if (m_current == m_staged)
        return {};
    ORV_TRY(m_store->rename(m_current, m_staged));
    m_current = m_staged;
    return {};
}

Status StagedMasterCopy::install()
{
    ORV_TRY(claim());
    // ENOENT is taken to mean that a reader's settleMasterCopy has already moved the staged copy.
    // After another error m_current stays set, and only rowStored() keeps the destructor from
    // removing the bytes.
    if (auto moved = m_store->rename(m_staged, m_master); !moved && moved.error().code != ENOENT)
        return moved;
    m_current.clear();
    return {};
}

void settleMasterCopy(const Store &store, const QString &fileName, int storedVerNo, bool holdsLock)
{
    const QString staged = stagedName(fileName, storedVerNo);
    // Only a file is put in place: a link under the staged name would make the master copy a link.
    if (auto e = store.entry(staged); e && *e && !(*e)->isLink && !(*e)->isDir && (*e)->size >= 0)
        (void)store.rename(staged, fileName); // a racing reader may win; either way it is in place
    // Without the row lock, a copy of the next version may belong to a writer who has claimed it
    // but not yet committed. With a stored version of 150, the copy for 150 is put in place and
    // the one for 151 removed.
    if (holdsLock)
        (void)store.remove(stagedName(fileName, storedVerNo + 1));
}

void dropStagedCopies(const Store &store, const QString &fileName, int storedVerNo)
{
    (void)store.remove(stagedName(fileName, storedVerNo));
    (void)store.remove(stagedName(fileName, storedVerNo + 1));
}

Status linkStoredFile(const QString &sourcePath, const QString &destinationPath)
{
    if (isSymLink(sourcePath)) // a hard link to it would be a link as well
        return fail(symLinkError(sourcePath));
    // link() fails on an existing name, so the old file goes first. The source is checked before
    // that, so refusing a link leaves the destination untouched.
    if (!removeIfPresent(destinationPath))
        return fail(systemError(errno, "Cannot replace", destinationPath));
    if (!faults::shouldFail(faults::Op::Link) && ::link(native(sourcePath).constData(), native(destinationPath).constData()) == 0)
        return {};
    // A missing file cannot be copied either. Other link errors, such as two different file
    // systems, fall through to the copy.
    if (errno == ENOENT)
        return fail(systemError(errno, "Cannot open", sourcePath));
    return transferFile(sourcePath, destinationPath, false, TagMode::None);
}

} // namespace orv::archive
