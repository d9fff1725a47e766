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

// Prints refusal texts on stderr and returns how many there were.
int printRefusals(Context &c, const QStringList &texts);

void addFlowFileCommands(QList<Command> &commands); // add, checkout, checkin, get, sync, revert, remove, move, revert-to

} // namespace orv::cli
