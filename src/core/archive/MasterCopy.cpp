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

bool removeIfPresent(const QString &path)
{
    if (faults::shouldFail(faults::Op::Remove))
        return false;
    return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
}

} // namespace

QString stagedPath(const QString &masterPath, int verNo)
{
    // Hashed, so that a name of any length still leaves room in the directory entry.
    const QFileInfo info(masterPath);
    const QByteArray key = QCryptographicHash::hash(info.fileName().toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    return QDir(info.path()).filePath(QStringLiteral(".orv-%1-%2.stage").arg(QLatin1String(key)).arg(verNo));
}

namespace {

QString ownName(const QString &staged)
{
    return staged % QLatin1Char('.') % QString::number(QRandomGenerator::global()->generate64(), 36) % QStringLiteral(".upload");
}

} // namespace

Result<StagedMasterCopy> StagedMasterCopy::upload(const QString &sourcePath, const QString &masterPath, int verNo, Interaction &ui)
{
    const QString staged = stagedPath(masterPath, verNo);
    const QString own = ownName(staged);
    if (auto done = transferFile(sourcePath, own, true, TagMode::Write); !done) {
        reportFileError(QFileInfo(masterPath).fileName(), done.error().code, ui, EventSink());
        return fail(done.error());
    }
    return StagedMasterCopy(own, staged, masterPath);
}

Result<StagedMasterCopy> StagedMasterCopy::fromStored(const QString &storedPath, const QString &masterPath, int verNo)
{
    const QString staged = stagedPath(masterPath, verNo);
    const QString own = ownName(staged);
    ORV_TRY(linkStoredFile(storedPath, own));
    return StagedMasterCopy(own, staged, masterPath);
}

StagedMasterCopy::StagedMasterCopy(StagedMasterCopy &&other) noexcept
    : m_current(std::exchange(other.m_current, {}))
    , m_staged(std::move(other.m_staged))
    , m_master(std::move(other.m_master))
    , m_stored(other.m_stored)
{ }

StagedMasterCopy::~StagedMasterCopy()
{
    if (!m_current.isEmpty() && !m_stored)
        removeIfPresent(m_current);
}

Status StagedMasterCopy::claim()
{
    if (m_current == m_staged)
        return {};
    if (faults::shouldFail(faults::Op::Rename) || ::rename(native(m_current).constData(), native(m_staged).constData()) != 0)
        return fail(systemError(errno, "Cannot replace", m_staged));
    m_current = m_staged;
    return {};
}

Status StagedMasterCopy::install()
{
    ORV_TRY(claim());
    if ((faults::shouldFail(faults::Op::Rename) || ::rename(native(m_staged).constData(), native(m_master).constData()) != 0)
        && errno != ENOENT)
        return fail(systemError(errno, "Cannot replace", m_master));
    m_current.clear();
    return {};
}

void settleMasterCopy(const QString &masterPath, int storedVerNo, bool holdsLock)
{
    const QString staged = stagedPath(masterPath, storedVerNo);
    const QByteArray stored = native(staged);
    // Only a file is put in place: a link under the staged name would make the master copy a link.
    if (::access(stored.constData(), F_OK) == 0 && !isSymLink(staged))
        ::rename(stored.constData(), native(masterPath).constData()); // a racing reader may win; either way it is in place
    if (holdsLock)
        removeIfPresent(stagedPath(masterPath, storedVerNo + 1));
}

void dropStagedCopies(const QString &masterPath, int storedVerNo)
{
    removeIfPresent(stagedPath(masterPath, storedVerNo));
    removeIfPresent(stagedPath(masterPath, storedVerNo + 1));
}

Status linkStoredFile(const QString &sourcePath, const QString &destinationPath)
{
    if (isSymLink(sourcePath)) // a hard link to it would be a link as well
        return fail(symLinkError(sourcePath));
    if (!removeIfPresent(destinationPath))
        return fail(systemError(errno, "Cannot replace", destinationPath));
    if (!faults::shouldFail(faults::Op::Link) && ::link(native(sourcePath).constData(), native(destinationPath).constData()) == 0)
        return {};
    if (errno == ENOENT)
        return fail(systemError(errno, "Cannot open", sourcePath));
    return transferFile(sourcePath, destinationPath, false, TagMode::None);
}

} // namespace orv::archive
