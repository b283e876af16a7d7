// End-to-end cases as data, for both programs: what a case lays out in the
// working directory, its command line, and everything the run must leave:
// the exit status, the exact bytes of standard output, the files that appear
// or are replaced (no others may appear, and every input must stay as it
// was), and after a failure a one-line report on standard error that names
// the given texts.
#pragma once

#include "programs.h"
#include "run_program.h"
#include "archive_writer.h"
#include "scratch_dir.h"

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using TNamedBytes = std::vector<std::pair<std::string, TBytes>>;

struct TInputs {
  std::vector<std::string> Directories;  // made first
  TNamedBytes Files;
  std::vector<std::pair<std::string, std::string>> Symlinks;  // link, target
  std::vector<std::string> Fifos;
  std::vector<std::string> ReadOnly;  // files made read-only once written
  std::vector<std::pair<std::string, std::string>> HardLinks;  // link, existing file
  // Files given to another user (nobody) with mode 4777 once written; only
  // the superuser can, so a case with any is skipped for other users.
  std::vector<std::string> ForeignOwned;
};

struct TToolCase {
  std::string Name;  // letters, digits and '_' only
  TInputs Inputs;
  std::vector<std::string> Arguments;
  TRunOptions Options;  // the working directory is the test's; a relative StdoutPath is below it
  int Status = 0;
  std::string Stdout;
  // Files in the working directory that appear or are replaced: each must be
  // a regular file of the runner's with mode 0666 less the umask (on Linux).
  TNamedBytes Outputs;
  std::vector<std::string> ReportNames;  // status 1 only: texts the report on standard error must hold
  // For the Windows builds (see programs.h): why the case does not carry
  // over to them, when it does not; and whether only they have it.
  std::string NotOnWindows;
  bool WindowsOnly = false;
};

// Why the case is not run on the programs under test; empty when it is run.
// Besides the case's own reasons, links, FIFOs and address-space limits do
// not carry over to Windows builds run under wine.
std::string SkipReason(const TToolCase& tool_case);

// Keeps failure messages short: a case is shown by its name.
void PrintTo(const TToolCase& tool_case, std::ostream* os);

// A console line: text, then CR LF.
std::string Line(std::string_view text);

TBytes Text(std::string_view text);

class ToolCaseTest : public ScratchDirTest {
 protected:
  void LayOut(const TInputs& inputs) const;

  // Lays out the case's inputs, runs command with its arguments in Work and
  // checks every outcome; program is the name that starts the report. Skips
  // a case that the programs under test do not have.
  void RunCase(const TToolCase& tool_case, const std::vector<std::string>& command, std::string_view program);

  // The names in a directory below Work (relative, written with '/'), in the
  // order in which the programs' directory search yields them: the order the
  // directory lists them in, or for Windows builds what a search by
  // win32_helper.exe gives.
  std::vector<std::string> DirectoryOrder(const std::string& relative) const;

  // Runs win32_helper.exe in Work with the arguments and gives its standard
  // output; throws std::runtime_error unless it ends with status 0.
  std::string RunWin32Helper(const std::vector<std::string>& arguments) const;

  // The checks of RunCase on a run that has already been made.
  static void CheckReport(const TRunResult& result, int status, std::string_view program,
                          const std::vector<std::string>& names);
};
