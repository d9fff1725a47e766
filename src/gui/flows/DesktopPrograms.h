#pragma once

#include <QStringList>

namespace orv::gui::desktop {

// The desktop programs the views start, each detached with an argument list (never through a
// shell). Each returns false when no such program is installed or it cannot be started.

// The file manager on a directory (the home directory when none is given).
bool openDirectory(const QString &directory);
// The user's text editor: the command in VISUAL when set, else the first desktop text editor
// installed.
bool openInTextEditor(const QString &path);
// A new mail in the user's mail client with the file attached.
bool mailFile(const QString &path);
// A system information program, the first of systemInformationPrograms() installed.
bool showSystemInformation();
QStringList systemInformationPrograms();
// The desktop folder: what `xdg-user-dir DESKTOP` names, else ~/Desktop; it may not exist yet.
QString desktopDirectory();

// The boxes shown when a program cannot be started, naming what the command starts on this system.
QString noFileManagerText();
QString noTextEditorText();
QString noMailProgramText();
QString noSystemInformationText();

// Starts the first command of the list whose program is found; a command is the program followed
// by its own arguments, and `arguments` come after them.
bool startFirst(const QList<QStringList> &commands, const QStringList &arguments);

} // namespace orv::gui::desktop
