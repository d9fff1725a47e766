/*
 * Reads a directory's entries as raw bytes and decides name by name whether a QString can carry
 * them. listDirectory takes the bytes readdir returns, tests them with isUtf8Name and fills in the
 * text, escaped where the test fails. Errors name the directory through escapedName, so a path
 * that is not UTF-8 can still be reported.
 */
#include "DirectoryListing.h"

#include "FileHandle.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace orv::archive {

namespace {

// The length of the UTF-8 character a lead byte starts; 0 for a byte no character starts with.
int sequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    // 80 to BF only continue a character, C0 and C1 could start only overlong forms, and F5 upward
    // lies beyond U+10FFFF.
    return 0;
}

bool strictUtf8(QByteArrayView bytes)
{
    // Stateless makes a character cut off at the end an error; otherwise the decoder would hold it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

bool isUtf8Name(const QByteArray &native)
{
    return strictUtf8(native) && QFile::encodeName(QFile::decodeName(native)) == native;
}

QString escapedName(const QByteArray &native)
{
    if (isUtf8Name(native))
        return QFile::decodeName(native);
    QString out;
    for (qsizetype i = 0; i < native.size();) {
        const auto lead = uchar(native.at(i));
        const int n = sequenceLength(lead);
        const QByteArrayView piece = QByteArrayView(native).sliced(i, std::min<qsizetype>(n, native.size() - i));
        if (n > 1 && piece.size() == n && strictUtf8(piece)) {
            out += QString::fromUtf8(piece);
            i += n;
            continue;
        }
        if (n == 1 && lead >= 0x20 && lead != 0x7F && lead != '\\')
            out += QLatin1Char(char(lead));
        else
            out += QString::asprintf("\\x%02X", uint(lead));
        // One byte only, so a whole character after a broken one is still read: 41 E2 C3 A9 gives
        // A, \xE2 and then the character C3 A9.
        ++i;
    }
    return out;
}

Result<std::vector<DirEntry>> listDirectory(const QByteArray &dir, bool undecodableOnly)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno, "Cannot read", escapedName(dir)));
    DIR *d = ::fdopendir(fd);
    if (!d) {
        const int err = errno;
        ::close(fd);
        return fail(systemError(err, "Cannot read", escapedName(dir)));
    }
    std::vector<DirEntry> out;
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart after the loop.
    errno = 0;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray native(e->d_name);
        if (native == "." || native == "..")
            continue;
        DirEntry entry;
        entry.native = native;
        entry.decodable = isUtf8Name(native);
        if (undecodableOnly && entry.decodable) {
            errno = 0;
            continue;
        }
        entry.name = entry.decodable ? QFile::decodeName(native) : escapedName(native);
        // Relative to fd, the lookup stays in the listed directory even if its path is renamed
        // meanwhile.
        if (::fstatat(fd, e->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0)
            entry.st = {};
        out.push_back(std::move(entry));
        errno = 0;
    }
    const int err = errno;
    ::closedir(d);
    if (err != 0)
        return fail(systemError(err, "Cannot read", escapedName(dir)));
    return out;
}

Result<std::vector<DirEntry>> listDirectory(const QString &dir, bool undecodableOnly)
{
    return listDirectory(QFile::encodeName(dir), undecodableOnly);
}

QString notUtf8Reason()
{
    return QStringLiteral("its name is not valid UTF-8 text");
}

QString notUtf8NameText(const QString &escaped)
{
    return QStringLiteral("'%1' cannot be used:\n%2 (bytes that are not\nare shown as \\xNN).\n\nPlease rename the file; it will be skipped.")
        .arg(escaped, notUtf8Reason());
}

} // namespace orv::archive
