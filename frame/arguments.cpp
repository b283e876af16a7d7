/*
 * Collects the command line from index 1 on, so an argc of 0 gives an empty list.
 */
#include "arguments.h"

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    if (argv[i] != nullptr && argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  return arguments;
}
