/*
 * Wraps a program's body in set-up, out-of-memory reporting and a final flush.
 */
#include "run.h"

#include "arguments.h"
#include "console.h"
#include "fail.h"
#include "platform.h"

[[noreturn]] void FailOutOfMemory(std::string_view path) {
  Fail("allocate", path, kOutOfMemory);
}

int RunTool(std::string_view name, int argc, char** argv, TRunBody body) {
  SetProgramName(name);
  OsInitProcess();
  int status = 0;
  // Building the argument list inside the lambda covers its allocations too.
  WithHandledFile("the command line", [&] { status = body(CommandLineArguments(argc, argv)); });
  FlushOutput();
  return status;
}
