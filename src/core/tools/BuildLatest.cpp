#include "BuildLatest.h"

#include <QDir>
#include <QStandardPaths>

namespace orv::tools {

QString defaultCompiler(const QProcessEnvironment &environment)
{
    const QStringList path = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : {QStringLiteral("lazbuild"), QStringLiteral("fpc")}) {
        const QString found = QStandardPaths::findExecutable(name, path);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString defaultProjectFile(const QString &privateDir)
{
    for (const QString &pattern : {QStringLiteral("*.lpi"), QStringLiteral("*.dpr")}) {
        const QStringList found = QDir(privateDir).entryList({pattern}, QDir::Files, QDir::Name);
        if (!found.isEmpty())
            return found.first();
    }
    return {};
}

QStringList buildArguments(const QString &privateDir, const QString &projectFile)
{
    return {QStringLiteral("-B"), QDir(privateDir).filePath(projectFile)};
}

QString buildExitText(int exitCode, bool crashed)
{
    return crashed ? QStringLiteral("The compiler ended abnormally.")
                   : QStringLiteral("The compiler ended with exit status %1.").arg(exitCode);
}

QString buildCommandText(const QString &compiler, const QStringList &arguments)
{
    return compiler + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

} // namespace orv::tools
