/*
 * Decides which names may become paths under a directory, and builds those paths. Text checks come
 * first; then walkFolders looks at each folder on the way with lstat, so a link is seen as itself
 * and not as its target. joinFilePath and makeFoldersFor share both steps and differ in whether
 * missing folders are created. The folders are checked at the time of the call, and the last
 * component is left for whoever opens it.
 */
#include "FileNames.h"

#include "FileHandle.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>

namespace orv::archive {

namespace {

Error invalidName(const QString &name)
{
    return Error {QStringLiteral("'%1' is not a valid file name.").arg(name), EINVAL};
}

// Each folder of a name under dir as it stands: a link or a file on the way fails; missing ones
// are made when asked, else left for the caller to find missing.
Status walkFolders(const QString &dir, const QString &name, bool make)
{
    const qsizetype last = name.lastIndexOf(QLatin1Char('/'));
    if (last < 0)
        return {};
    const QDir top(dir);
    // For "src/ui/main.c" the slashes at 3 and 6 give "src" and then "src/ui". Parents come first,
    // so mkdir finds its parent in place.
    for (qsizetype at = name.indexOf(QLatin1Char('/')); at >= 0 && at <= last; at = name.indexOf(QLatin1Char('/'), at + 1)) {
        const QString folder = top.filePath(name.left(at));
        const QByteArray native = QFile::encodeName(folder);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0) {
            if (errno != ENOENT)
                return fail(systemError(errno, "Cannot open", folder));
            // Nothing can lie below a missing folder, so the walk may end here with success.
            if (!make)
                return {};
            // EEXIST means someone else made the entry since the lstat above. The second lstat
            // then shows whether it is a folder, a link or a file, and the checks below apply to
            // it as well.
            if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
                return fail(systemError(errno, "Cannot make the folder", folder));
            if (::lstat(native.constData(), &st) != 0)
                return fail(systemError(errno, "Cannot open", folder));
        }
        if (S_ISLNK(st.st_mode))
            return fail(symLinkError(folder));
        if (!S_ISDIR(st.st_mode))
            return fail(systemError(ENOTDIR, "Cannot open", folder));
    }
    return {};
}

} // namespace

Status checkBareName(const QString &name)
{
    const bool bad = name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(u'\0'));
    if (bad)
        return fail(invalidName(name));
    return {};
}

Status checkFileName(const QString &name)
{
    if (name.size() > MaxFileNameLength)
        return fail(QStringLiteral("'%1' is not a valid file name: a name (folders included) holds at most %2 characters.")
                        .arg(name)
                        .arg(MaxFileNameLength),
                    ENAMETOOLONG);
    if (!name.contains(QLatin1Char('/')))
        return checkBareName(name);
    // Empty parts are kept by the split, so "/a", "a/" and "a//b" are all refused as holding an
    // empty bare name.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The last part is checked against the reserved names where files are added.
        if (!checkBareName(parts.at(i)) || (i + 1 < parts.size() && isReservedName(parts.at(i))))
            return fail(invalidName(name));
    }
    return {};
}

QString folderOf(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : fileName.left(slash);
}

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole name is returned.
QString baseNameOf(const QString &fileName)
{
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

// Comparing the folders first keeps the files of one folder together. "src/z.c" sorts before
// "src/a/b.c" because "src" is less than "src/a", though comparing the whole names would give the
// reverse.
bool folderLess(const QString &a, const QString &b)
{
    const QString folderA = folderOf(a), folderB = folderOf(b);
    return folderA != folderB ? folderA < folderB : baseNameOf(a) < baseNameOf(b);
}

bool isInFolder(const QString &fileName, const QString &folder)
{
    // The slash test keeps "src2/a.c" out of "src", and the size test before it keeps at() within
    // the name.
    return folder.isEmpty() || (fileName.size() > folder.size() && fileName.startsWith(folder) && fileName.at(folder.size()) == QLatin1Char('/'));
}

Result<QString> joinPath(const QString &dir, const QString &name)
{
    ORV_TRY(checkBareName(name));
    return QDir(dir).filePath(name);
}

Result<QString> joinFilePath(const QString &dir, const QString &fileName)
{
    ORV_TRY(checkFileName(fileName));
    ORV_TRY(walkFolders(dir, fileName, false));
    return QDir(dir).filePath(fileName);
}

Result<QString> makeFoldersFor(const QString &dir, const QString &name)
{
    ORV_TRY(checkFileName(name));
    ORV_TRY(walkFolders(dir, name, true));
    return QDir(dir).filePath(name);
}

QString archivedFileName(qint32 unique)
{
    return QStringLiteral("%1.orv").arg(unique, 8, 10, QLatin1Char('0'));
}

// Expects a single component: the pattern is anchored at both ends, so "00000042.ORV" matches but
// "a/00000042.orv" does not.
bool isReservedName(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral(R"(^([0-9]{8}\.orv|orvane\.\$\$\$|\.orv-.*)$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

bool isTransferLeftover(const QString &key)
{
    const QStringView name = QStringView(key).sliced(key.lastIndexOf(QLatin1Char('/')) + 1);
    // Both the leading dot and the ending are needed, so a project file called "notes.tmp" is not
    // taken for a leftover.
    return name.startsWith(QLatin1Char('.'))
        && (name.endsWith(QLatin1String(".tmp")) || name.endsWith(QLatin1String(".upload")) || name.endsWith(QLatin1String(".stage")));
}

} // namespace orv::archive
