#include "FileNames.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>

namespace orv::archive {

Status checkBareName(const QString &name)
{
    const bool bad = name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(u'\0'));
    if (bad)
        return fail(QStringLiteral("'%1' is not a valid file name.").arg(name), EINVAL);
    return {};
}

Result<QString> joinPath(const QString &dir, const QString &name)
{
    ORV_TRY(checkBareName(name));
    return QDir(dir).filePath(name);
}

QString archivedFileName(qint32 unique)
{
    return QStringLiteral("%1.orv").arg(unique, 8, 10, QLatin1Char('0'));
}

bool isReservedName(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral(R"(^([0-9]{8}\.orv|orvane\.\$\$\$|\.orv-.*)$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

bool isTransferLeftover(const QString &key)
{
    const QStringView name = QStringView(key).sliced(key.lastIndexOf(QLatin1Char('/')) + 1);
    return name.startsWith(QLatin1Char('.'))
        && (name.endsWith(QLatin1String(".tmp")) || name.endsWith(QLatin1String(".upload")) || name.endsWith(QLatin1String(".stage")));
}

} // namespace orv::archive
