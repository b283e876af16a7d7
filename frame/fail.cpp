#include "fail.h"

#include "console_buffer.h"
#include "text_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::string_view gProgramName = "program";
TFailureEnding gEnding = nullptr;
TFailureCleanup gCleanup = nullptr;
void* gCleanupContext = nullptr;
bool gQuietOnClosedOutput = false;

// The report is put together in a fixed buffer, so that it can be written
// when memory has run out; a report longer than the buffer goes out in pieces.
struct TReport {
  char Text[4096];
  std::size_t Used = 0;

  void Flush() {
    WriteStandardError(std::string_view(Text, Used));
    Used = 0;
  }
  void Add(std::string_view piece) {
    while (!piece.empty()) {
      if (Used == sizeof Text) Flush();
      const std::size_t take = piece.size() < sizeof Text - Used ? piece.size() : sizeof Text - Used;
      std::memcpy(Text + Used, piece.data(), take);
      Used += take;
      piece.remove_prefix(take);
    }
  }
};

}  // namespace

void SetProgramName(std::string_view name) {
  gProgramName = name;
}

void SetFailureEnding(TFailureEnding ending) {
  gEnding = ending;
}

void SetFailureCleanup(TFailureCleanup cleanup, void* context) {
  gCleanup = cleanup;
  gCleanupContext = context;
}

[[noreturn]] void Fail(std::string_view operation, std::string_view path, std::string_view reason) {
  // The report is written even when standard output itself has failed.
  const bool lineOpen = DiscardOrFlushOutput();
  TReport report;
  if (lineOpen && OsIsConsole(ConsoleStream())) report.Add("\n");  // do not run on from an open line
  report.Add(gProgramName);
  report.Add(": ");
  if (!operation.empty()) {  // without one the report starts with the path
    report.Add(operation);
    report.Add(" ");
  }
  ForEachEscapedPiece(path, [&report](std::string_view piece) { report.Add(piece); });
  report.Add(": ");
  report.Add(reason);
  report.Add("\n");
  report.Flush();
  if (gCleanup != nullptr) gCleanup(gCleanupContext);
  if (gEnding != nullptr) gEnding();
  std::_Exit(1);
}

[[noreturn]] void EndRun(int status) {
  DiscardOrFlushOutput();
  if (gCleanup != nullptr) gCleanup(gCleanupContext);
  if (gEnding != nullptr) gEnding();
  std::_Exit(status);
}

[[noreturn]] void FailOs(std::string_view operation, std::string_view path, TOsError error) {
  char text[512];
  Fail(operation, path, OsErrorText(error, text, sizeof text));
}

void SetQuietOnClosedOutput() {
  gQuietOnClosedOutput = true;
}

[[noreturn]] void FailStandardOutput(TOsError error) {
  if (gQuietOnClosedOutput && OsIsClosedPipe(error)) {
    if (gCleanup != nullptr) gCleanup(gCleanupContext);
    if (gEnding != nullptr) gEnding();
    OsEndByClosedPipe();
  }
  FailOs("write", "standard output", error);
}

[[noreturn]] void FailWith(const TFailure& failure) {
  if (failure.Reason.empty()) FailOs(failure.Operation, failure.Path, failure.Error);
  Fail(failure.Operation, failure.Path, failure.Reason);
}

[[noreturn]] void FailOn(const TOutcome& outcome, std::string_view path) {
  char text[512];
  Fail(outcome.Operation, path, OutcomeText(outcome, text, sizeof text));
}
