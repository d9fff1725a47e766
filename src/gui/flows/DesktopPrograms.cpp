/*
 * Builds lists of candidate commands and hands them to startFirst(), which looks them up in order
 * and launches one detached, so success means it started and says nothing of how it ended. The
 * desktop folder is the exception: its helper is run and waited for, because its output is the
 * answer. The texts at the end are for callers that got false.
 */
#include "DesktopPrograms.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace orv::gui::desktop {

bool startFirst(const QList<QStringList> &commands, const QStringList &arguments)
{
    for (const QStringList &command : commands) {
        if (command.isEmpty())
            continue;
        const QString program = QStandardPaths::findExecutable(command.first());
        if (program.isEmpty())
            continue;
        // The first program found decides the result: if it fails to start, later commands are not
        // tried. {"xdg-email", "--attach"} with {path} runs xdg-email with the arguments --attach
        // and path.
        return QProcess::startDetached(program, command.mid(1) + arguments);
    }
    return false;
}

bool openDirectory(const QString &directory)
{
    return startFirst({{QStringLiteral("xdg-open")}}, {directory.isEmpty() ? QDir::homePath() : directory});
}

bool openInTextEditor(const QString &path)
{
    QList<QStringList> editors;
    const QString visual = qEnvironmentVariable("VISUAL");
    // A blank VISUAL adds no entry. A set one may carry arguments, so "gedit --wait" is split into
    // two parts; if its program is not found, the names below still apply.
    if (!visual.trimmed().isEmpty())
        editors << QProcess::splitCommand(visual);
    for (const char *name : {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "xed", "pluma", "featherpad", "leafpad"})
        editors << QStringList {QString::fromLatin1(name)};
    return startFirst(editors, {path});
}

bool mailFile(const QString &path)
{
    return startFirst({{QStringLiteral("xdg-email"), QStringLiteral("--attach")}}, {path});
}

QStringList systemInformationPrograms()
{
    return {QStringLiteral("kinfocenter"), QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"), QStringLiteral("gnome-system-monitor")};
}

bool showSystemInformation()
{
    QList<QStringList> programs;
    for (const QString &name : systemInformationPrograms())
        programs << QStringList {name};
    return startFirst(programs, {});
}

QString desktopDirectory()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    if (!program.isEmpty()) {
        QProcess query;
        query.start(program, {QStringLiteral("DESKTOP")});
        // Blocks the caller for up to five seconds. A timeout, crash, non-zero exit or output that
        // is no absolute path ends at the fallback below.
        if (query.waitForFinished(5000) && query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0) {
            const QString named = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
            if (QDir::isAbsolutePath(named))
                return QDir::cleanPath(named);
        }
    }
    return QDir(QDir::homePath()).filePath(QStringLiteral("Desktop"));
}

QString noFileManagerText()
{
    return QStringLiteral("Unable to open the file manager.");
}

QString noTextEditorText()
{
    return QStringLiteral("Unable to open your text editor.");
}

QString noMailProgramText()
{
    return QStringLiteral("Unable to open your mail program.");
}

QString noSystemInformationText()
{
    // Works on a copy, whose last name is taken off to follow "or"; the list must not be empty.
    QStringList names = systemInformationPrograms();
    const QString last = names.takeLast();
    return QStringLiteral("Unable to open a system information program (%1 or %2).").arg(names.join(QStringLiteral(", ")), last);
}

} // namespace orv::gui::desktop
