#include "programs.h"

#include "run_program.h"

#include <cstdlib>

namespace {

// The prefix from the environment when it is set there (empty included), else
// the build's own.
std::string ExecPrefix(std::string_view built) {
  const char* value = std::getenv("CLUSTER_TOOLS_EXEC_PREFIX");
  return value != nullptr ? std::string(value) : std::string(built);
}

}  // namespace

std::vector<std::string> ProgramCommand(const char* variable, const std::string& built, std::string_view prefix) {
  const char* value = std::getenv(variable);
  const std::string program = value != nullptr && *value != '\0' ? std::string(value) : built;
  return CommandWithPrefix(ExecPrefix(prefix), program);
}

bool WindowsPrograms() {
  const char* value = std::getenv("CLUSTER_TOOLS_WINDOWS");
  return value != nullptr && std::string_view(value) == "1";
}

char ProgramSeparator() {
  return WindowsPrograms() ? '\\' : '/';
}

std::string ProgramPath(std::string_view path) {
  std::string result(path);
  for (char& c : result)
    if (c == '/') c = ProgramSeparator();
  return result;
}

std::vector<std::string> ProgramEnvironment() {
  if (!WindowsPrograms()) return {};
  return {
      // Wine's own diagnostics would land on the programs' standard error.
      "WINEDEBUG=-all",
      // Wine reads Unix file names in the encoding of the locale and gives
      // them to the programs in the ANSI code page, here Windows-1252; in a
      // locale that is not UTF-8 an accented name reaches them mangled.
      "LC_ALL=C.UTF-8",
  };
}

std::vector<std::string> Win32HelperCommand() {
  const char* value = std::getenv("CLUSTER_TOOLS_WIN32_HELPER");
  if (value == nullptr || *value == '\0') return {};
  return CommandWithPrefix(ExecPrefix(""), value);
}
