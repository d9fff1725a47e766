/*
 * Picks a compiler and a project file, turns them into a command line and words the messages about
 * the outcome, without starting any process itself. The environment is passed in, so a search uses
 * the caller's PATH. A resolved compiler path goes on to the argument builder, which chooses the
 * option syntax by the program's name.
 */
#include "BuildLatest.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orv::tools {

namespace {

QStringList pathOf(const QProcessEnvironment &environment)
{
    // Empty parts are dropped; if nothing is left, findExecutable searches this process's own PATH
    // instead.
    return environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString howToName()
{
    return QStringLiteral("Type the compiler's full path in Compiler Path, or choose it with the \"...\" button.");
}

} // namespace

QStringList knownCompilers()
{
    return {QStringLiteral("lazbuild"), QStringLiteral("fpc")};
}

QString defaultCompiler(const QProcessEnvironment &environment)
{
    // List order is preference: fpc is returned only when lazbuild is not found.
    for (const QString &name : knownCompilers()) {
        const QString found = QStandardPaths::findExecutable(name, pathOf(environment));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString defaultProjectFile(const QString &privateDir)
{
    // Any .lpi wins over every .dpr; within a pattern the first by name is taken, as a bare file
    // name that buildArguments joins to the folder.
    for (const QString &pattern : {QStringLiteral("*.lpi"), QStringLiteral("*.dpr")}) {
        const QStringList found = QDir(privateDir).entryList({pattern}, QDir::Files, QDir::Name);
        if (!found.isEmpty())
            return found.first();
    }
    return {};
}

QString noCompilerFoundText()
{
    return QStringLiteral("No compiler found: %1 were looked for on PATH.").arg(knownCompilers().join(QStringLiteral(" and ")));
}

Result<QString> resolveCompiler(const QString &typed, const QProcessEnvironment &environment)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return fail(noCompilerFoundText() + QStringLiteral("\n\n") + howToName());
    // Only a name without a slash is searched for: "fpc" goes through PATH, while "./fpc" is taken
    // relative to the current directory.
    if (!name.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(name, pathOf(environment));
        if (found.isEmpty())
            return fail(QStringLiteral("The compiler '%1' was not found on PATH.\n\n%2").arg(name, howToName()));
        return found;
    }
    const QFileInfo program(name);
    if (!program.exists())
        return fail(QStringLiteral("The compiler '%1' does not exist.\n\n%2").arg(name, howToName()));
    if (!program.isFile() || !program.isExecutable())
        return fail(QStringLiteral("'%1' is not a program that can be run.\n\n%2").arg(name, howToName()));
    return program.absoluteFilePath();
}

QStringList buildArguments(const QString &compiler, const QString &privateDir, const QString &projectFile, const QString &outputDir)
{
    QStringList out {QStringLiteral("-B")};
    if (!outputDir.isEmpty()) {
        // A prefix test, so a suffixed name counts too. For "/out", lazbuild gets "--opt=-FE/out"
        // and other compilers "-FE/out".
        const bool lazbuild = QFileInfo(compiler).fileName().startsWith(QLatin1String("lazbuild"));
        for (const QString &option : {QStringLiteral("-FE"), QStringLiteral("-FU")})
            out << (lazbuild ? QStringLiteral("--opt=") : QString()) + option + outputDir;
    }
    // An absolute projectFile passes through unchanged.
    out << QDir(privateDir).filePath(projectFile);
    return out;
}

QString buildExitText(int exitCode, bool crashed)
{
    // After a crash the exit code means nothing, so it is left out.
    return crashed ? QStringLiteral("The compiler ended abnormally.")
                   : QStringLiteral("The compiler ended with exit status %1.").arg(exitCode);
}

QString buildCommandText(const QString &compiler, const QStringList &arguments)
{
    return compiler + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

QString outputDirectoryText(const QString &outputDir, const QString &systemText)
{
    // Both values go in with one arg call, so a "%2" inside the directory name stays literal.
    return QStringLiteral("The output directory '%1' cannot be made.\n\n>> %2").arg(outputDir, systemText);
}

} // namespace orv::tools
