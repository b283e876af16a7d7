#include "fail.h"

#include "console.h"

#include <string>

namespace {
std::string_view gProgramName = "program";
}

void SetProgramName(std::string_view name) {
  gProgramName = name;
}

[[noreturn]] void Fail(std::string_view operation, std::string_view path, std::string_view reason) {
  // The report is written even when standard output itself has failed.
  const bool lineOpen = DiscardOrFlushOutput();
  std::string report;
  if (lineOpen && OsIsConsole(TOsStream::Output)) report += '\n';  // do not run on from an open line
  report.append(gProgramName).append(": ").append(operation).append(" ");
  report.append(path).append(": ").append(reason).append("\n");
  (void)OsWriteStream(TOsStream::Error, report.data(), report.size());
  EndRunAfterFailure();
}

[[noreturn]] void FailOs(std::string_view operation, std::string_view path, TOsError error) {
  Fail(operation, path, OsErrorText(error));
}
