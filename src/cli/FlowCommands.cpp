#include "CliContext.h"

namespace orv::cli {

void addFlowCommands(QList<Command> &)
{
}

} // namespace orv::cli
