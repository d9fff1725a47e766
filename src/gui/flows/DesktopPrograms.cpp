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
    if (!visual.trimmed().isEmpty())
        editors << QProcess::splitCommand(visual);
    for (const char *name : {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "xed", "pluma", "featherpad", "leafpad"})
        editors << QStringList{QString::fromLatin1(name)};
    return startFirst(editors, {path});
}

bool mailFile(const QString &path)
{
    return startFirst({{QStringLiteral("xdg-email"), QStringLiteral("--attach")}}, {path});
}

bool showSystemInformation()
{
    QList<QStringList> programs;
    for (const char *name : {"kinfocenter", "hardinfo2", "hardinfo", "gnome-system-monitor"})
        programs << QStringList{QString::fromLatin1(name)};
    return startFirst(programs, {});
}

QString desktopDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

} // namespace orv::gui::desktop
