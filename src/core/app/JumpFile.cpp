/*
 * Turns a command-line argument into a directory and base name, then matches the private directory
 * and list entries against them.
 */
#include "JumpFile.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace orv::app {

namespace {

QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot is no extension: ".profile" stays whole, while "a.tar.gz" becomes "a.tar".
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

std::optional<JumpTarget> jumpTarget(const QString &argument)
{
    const QString arg = argument.trimmed();
    if (arg.isEmpty())
        return std::nullopt;
    // Relative arguments start from the current directory; the file need not exist.
    const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(arg)));
    return JumpTarget {info.absolutePath(), withoutExtension(info.fileName())};
}

bool jumpAppliesTo(const JumpTarget &target, const QString &privateDir)
{
    return !privateDir.isEmpty() && QDir::cleanPath(privateDir) == target.dir;
}

bool jumpSelects(const JumpTarget &target, const QString &fileName)
{
    return withoutExtension(fileName) == target.baseName;
}

} // namespace orv::app
