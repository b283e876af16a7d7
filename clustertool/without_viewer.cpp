// A build without the viewer (fuzzing) has no serve command.
#include "command_table.h"

std::vector<TCommand> ViewerCommands() {
  return {};
}
