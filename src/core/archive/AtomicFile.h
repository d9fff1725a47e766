#pragma once

#include "FileHandle.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace orv::archive {

// Writes the new contents of a file into a temporary file beside it, then closes it (forced to disk
// first when the engine's sync setting asks for it) and renames it over the target: a crash leaves
// the old file or the new one, never part of either.
// The new file keeps the target's permission bits. A target without the owner's write bit is
// refused, as a plain overwrite would be, and so is a target that is a symbolic link. Dropped without commit(), the temporary file is
// removed.
class AtomicFile
{
public:
    static Result<AtomicFile> create(const QString &target);

    AtomicFile(AtomicFile &&other) noexcept;
    AtomicFile &operator=(AtomicFile &&) = delete;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    ~AtomicFile();

    Status write(const char *data, qint64 size) { return m_file.writeAll(data, size); }
    Status write(const QByteArray &data) { return write(data.constData(), data.size()); }
    Status commit();
    // The temporary file, for setting its time or mode before it takes the target's place.
    const FileHandle &file() const { return m_file; }
    // Where the new contents are until commit(), for reading them back.
    QString tempPath() const { return QFile::decodeName(m_tempName); }

private:
    AtomicFile(QString target, QByteArray tempName, FileHandle file);

    QString m_target;
    QByteArray m_tempName; // empty once renamed or removed
    FileHandle m_file;
};

} // namespace orv::archive
