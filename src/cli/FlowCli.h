#pragma once

#include "CliContext.h"
#include "flows/Workspace.h"

#include <optional>

namespace orv::cli {

// Logs on and loads the user's active project; on failure the refusal is printed and rc set.
std::optional<flows::Workspace> openWorkspace(Context &c, int &rc);

// FILE arguments as bare names: a name, or a path to a file directly inside the private directory.
// Other paths are refused on stderr and counted in refused.
QStringList fileNamesOf(Context &c, const flows::Workspace &ws, const QStringList &args, int &refused);

// The one file under control a command names, with its workspace and row; otherwise the
// refusal is printed and rc holds the exit code.
struct NamedFile
{
    flows::Workspace ws;
    QString name;
    db::FileRow row;
};
std::optional<NamedFile> fileUnderControl(Context &c, const QString &arg, int &rc);

// The usage note of a version option whose value is not a version number.
QString versionOptionText(const QString &option);

// Prints refusal texts on stderr and returns how many there were.
int printRefusals(Context &c, const QStringList &texts);

void addFlowFileCommands(QList<Command> &commands); // add, checkout, checkin, get, sync, revert, remove, move, revert-to

} // namespace orv::cli
