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
// A system information program, the first one installed.
bool showSystemInformation();
// The desktop folder.
QString desktopDirectory();

// Starts the first command of the list whose program is found; a command is the program followed
// by its own arguments, and `arguments` come after them.
bool startFirst(const QList<QStringList> &commands, const QStringList &arguments);

} // namespace orv::gui::desktop
