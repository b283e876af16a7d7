/*
 * Works out each program's command on the first call, from the path and prefix the build defines
 * or the environment's entries, and hands out that same vector ever after. A change to the
 * environment after the first call goes unseen.
 */
#include "program_commands.h"

#include "programs.h"

std::string_view BuildExecPrefix() {
  return EXEC_PREFIX;
}

const std::vector<std::string>& Varnock() {
  static const std::vector<std::string> command = ProgramCommand("VARNOCK_PATH", VARNOCK_PATH, EXEC_PREFIX);
  return command;
}

const std::vector<std::string>& Tollwen() {
  static const std::vector<std::string> command = ProgramCommand("TOLLWEN_PATH", TOLLWEN_PATH, EXEC_PREFIX);
  return command;
}

const std::vector<std::string>& Clustertool() {
  static const std::vector<std::string> command = ProgramCommand("CLUSTERTOOL_PATH", CLUSTERTOOL_PATH, EXEC_PREFIX);
  return command;
}

const std::vector<std::string>& ClustertoolWithoutFlushes() {
  static const std::vector<std::string> command =
      ProgramCommand("CLUSTERTOOL_NOFLUSH_PATH", CLUSTERTOOL_NOFLUSH_PATH, EXEC_PREFIX);
  return command;
}
