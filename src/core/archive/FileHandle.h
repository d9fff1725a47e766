#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

namespace orv::archive {

// Files are copied through a buffer of this size, so memory does not grow with file size.
constexpr qint64 CopyChunkSize = qint64(512) << 10;

// "<action> '<path>': <system text>" with the errno as code. Pass errno straight in: the other
// arguments compute nothing, so nothing can overwrite it first.
Error systemError(int code, const char *action, const QString &path);
// The system's text for an errno value.
QString systemErrorText(int code);

// A symbolic link is never opened, replaced, deleted or changed through: planted in a shared
// directory it could lead to any file of the user who acts on it.
bool isSymLink(const QString &path);
// "'<path>' is a symbolic link; ..." with ELOOP as code.
Error symLinkError(const QString &path);

// An open file that closes itself. A symbolic link is refused (symLinkError). Opens are locked against other running copies: readers share
// a file, writers hold it alone, and a file held by someone else fails at once rather than waiting.
class FileHandle
{
public:
    // ReadUnlocked reads without the shared lock: for reading a file's contents, which are only
    // ever replaced whole (AtomicFile), so the lock would guard nothing and cost a call per file.
    enum class Access { Read, Write, ReadWrite, ReadUnlocked };

    static Result<FileHandle> open(const QString &path, Access access);
    // The same for a path as the system holds it, which need not be UTF-8 text.
    static Result<FileHandle> open(const QByteArray &nativePath, Access access);

    explicit FileHandle(int fd, QString path)
        : m_fd(fd)
        , m_path(std::move(path))
    { }
    FileHandle(FileHandle &&other) noexcept;
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle();

    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }

    Result<qint64> size() const;
    // The size the file had when open() checked it (0 for a handle made from a bare descriptor).
    qint64 sizeAtOpen() const { return m_sizeAtOpen; }
    Status seek(qint64 offset);
    // Reads until `max` bytes are in or the file ends; returns the count read.
    Result<qint64> read(char *data, qint64 max);
    Status writeAll(const char *data, qint64 size);
    // Closes now, reporting what close() says (a late write error on some file systems).
    Status close();

private:
    static Result<FileHandle> open(const QByteArray &native, const QString &path, Access access);

    int m_fd = -1;
    QString m_path;
    qint64 m_sizeAtOpen = 0;
};

} // namespace orv::archive
