#pragma once

#include "Workspace.h"

namespace orv::flows {

// Deletes private copies after a confirmation, read-only ones too; the project is not touched. A
// file that cannot be deleted is reported with its system error and the rest go on. A declined
// question gives an aborted result.
BatchResult deletePrivateFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui);

// Copies a private copy byte for byte into a directory (the desktop), replacing a file of that
// name. Any failure shows one box. Returns whether the copy was made.
bool copyToDirectory(const Workspace &ws, const QString &fileName, const QString &directory, Interaction &ui);

QString deletePrivateQuestion();
QString copyToDesktopFailedText();

} // namespace orv::flows
