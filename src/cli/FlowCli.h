#pragma once

#include "CliContext.h"
#include "flows/Workspace.h"

#include <optional>

namespace orv::cli {

// Logs on and loads the user's active project; on failure the refusal is printed and rc set.
std::optional<flows::Workspace> openWorkspace(Context &c, int &rc);

// A FILE or FOLDER argument as a name relative to the private directory ('/' between folders): a
// path (absolute, or from the working directory) that leads into the private directory, else the
// argument itself as a name in it. Empty for the private directory itself; none for a path that
// leads elsewhere.
std::optional<QString> projectNameOf(const flows::Workspace &ws, const QString &arg);

// FILE arguments as file names (projectNameOf). Other paths are refused on stderr and counted in
// refused.
QStringList fileNamesOf(Context &c, const flows::Workspace &ws, const QStringList &args, int &refused);

// FOLDER arguments (as projectNameOf reads them) that restrict a listing; a path that leads out of
// the private directory is refused on stderr and gives none. No arguments: the whole directory.
std::optional<QStringList> foldersOf(Context &c, const flows::Workspace &ws, const QStringList &args);
// Whether a file lies in one of the folders (or in any, when there are none).
bool inAnyFolder(const QString &fileName, const QStringList &folders);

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
