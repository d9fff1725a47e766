#include "CliContext.h"

namespace orv::cli {

void addAdminCommands(QList<Command> &)
{
}

} // namespace orv::cli
