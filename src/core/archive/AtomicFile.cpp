#include "AtomicFile.h"

#include "FaultSeam.h"
#include "SyncGroup.h"
#include "db/EngineConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::archive {

namespace {

// ".name.XXXXXX.tmp" beside the target: hidden from listings, unique per writer. A name too long to
// take the additions (a directory entry holds at most 255 bytes) is left out.
QString tempNameFor(const QString &target)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    const QFileInfo info(target);
    constexpr qsizetype maxEntryBytes = 255 - 12; // the dots, the suffix and ".tmp"
    const QString base = QFile::encodeName(info.fileName()).size() <= maxEntryBytes ? info.fileName() : QStringLiteral("orvane");
    return QDir(info.path()).filePath(QLatin1Char('.') % base % QLatin1Char('.') % suffix % QStringLiteral(".tmp"));
}

} // namespace

AtomicFile::AtomicFile(QString target, QByteArray tempName, FileHandle file)
    : m_target(std::move(target))
    , m_tempName(std::move(tempName))
    , m_file(std::move(file))
{ }

AtomicFile::AtomicFile(AtomicFile &&other) noexcept
    : m_target(std::move(other.m_target))
    , m_tempName(std::exchange(other.m_tempName, {}))
    , m_file(std::move(other.m_file))
{ }

AtomicFile::~AtomicFile()
{
    if (!m_tempName.isEmpty()) {
        m_file.close();
        ::unlink(m_tempName.constData());
    }
}

Result<AtomicFile> AtomicFile::create(const QString &target)
{
    struct stat st;
    const bool exists = ::lstat(QFile::encodeName(target).constData(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode))
        return fail(symLinkError(target));
    if (!exists && errno != ENOENT)
        return fail(systemError(errno, "Cannot write", target));
    if (exists && S_ISDIR(st.st_mode))
        return fail(systemError(EISDIR, "Cannot write", target));
    if (exists && !(st.st_mode & S_IWUSR))
        return fail(systemError(EACCES, "Cannot write", target));

    for (int attempt = 0;; ++attempt) {
        const QByteArray temp = QFile::encodeName(tempNameFor(target));
        // A new file gets the usual mode (umask applies); a replacement gets the old file's mode.
        const int fd = faults::shouldFail(faults::Op::Open)
            ? -1
            : ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 16)
                continue;
            return fail(systemError(errno, "Cannot write", target));
        }
        AtomicFile file(target, temp, FileHandle(fd, target));
        if (exists && ::fchmod(fd, st.st_mode & 07777) != 0)
            return fail(systemError(errno, "Cannot write", target));
        return file;
    }
}

Status AtomicFile::commit()
{
    // The rename alone already keeps a killed process from leaving half a file; forcing the data
    // to disk first guards against a lost machine too.
    // In a batch the sync is left to the batch's group, which syncs many files at once and always
    // before a row that names one of them is stored.
    const QString dir = QFileInfo(m_target).path();
    const bool sync = db::EngineConfig::syncToDisk() && !SyncGroup::take(m_file.fd(), QFile::encodeName(dir));
    if (sync) {
        SyncGroup::countSynced(false);
        if (::fsync(m_file.fd()) != 0)
            return fail(systemError(errno, "Cannot write", m_target));
    }
    ORV_TRY(m_file.close()); // close reports what a network file system failed to write
    if (faults::shouldFail(faults::Op::Rename) || ::rename(m_tempName.constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(systemError(errno, "Cannot replace", m_target));
    m_tempName.clear();
    if (sync)
        (void)syncDirectory(QFile::encodeName(dir)); // best effort: the rename itself is already atomic
    return {};
}

} // namespace orv::archive
