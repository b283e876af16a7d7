// End-to-end cases as data, for both programs: what a case lays out in the
// working directory, its command line, and everything the run must leave:
// the exit status, the exact bytes of standard output, the files that appear
// or are replaced (no others may appear, and every input must stay as it
// was), and after a failure a one-line report on standard error that names
// the given texts.
#pragma once

#include "archive_writer.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using TNamedBytes = std::vector<std::pair<std::string, TBytes>>;

// Sets the output of a name; a later output of the same name replaces the earlier one.
void PutOutput(TNamedBytes& outputs, const std::string& name, const TBytes& bytes);

// An address-space limit under which the programs start, but which refuses
// what a count of far more items than the file holds would ask for.
inline constexpr std::uint64_t kOneGiB = std::uint64_t{1} << 30;

struct TInputs {
  std::vector<std::string> Directories;  // made first
  TNamedBytes Files;
  std::vector<std::pair<std::string, std::string>> Symlinks;  // link, target
  std::vector<std::string> Fifos;
  std::vector<std::string> ReadOnly;                           // files made read-only once written
  std::vector<std::pair<std::string, std::string>> HardLinks;  // link, existing file
  // Files given to another user (nobody) with mode 4777 once written; only
  // the superuser can, so a case with any is skipped for other users.
  std::vector<std::string> ForeignOwned;
  // Work takes no new files while the program runs (mode 0555), and gets its
  // mode back afterwards.
  bool ReadOnlyWork = false;
};

struct TToolCase {
  std::string Name;  // letters, digits and '_' only
  TInputs Inputs;
  std::vector<std::string> Arguments;
  // The working directory is the test's; a relative StdoutPath is below it.
  // With AsNobody, Work and everything laid out in it are given to nobody
  // first, and the outputs must be nobody's.
  TRunOptions Options;
  int Status = 0;
  std::string Stdout;
  // Files in the working directory that appear or are replaced: each must be
  // a regular file of the program's user with mode 0666 less the umask (on Linux).
  TNamedBytes Outputs;
  std::vector<std::string> ReportNames;  // status 1 only: texts the report on standard error must hold
  // For the Windows builds (see programs.h): why the case does not carry
  // over to them, when it does not; and whether only they have it.
  std::string NotOnWindows;
  bool WindowsOnly = false;
  // The run ends by this signal instead of an exit, and reports nothing;
  // Status is then not looked at.
  int Signal = 0;
};

// Why the case is not run on the programs under test; empty when it is run.
// Besides the case's own reasons, links, FIFOs and address-space limits do
// not carry over to Windows builds run under wine.
std::string SkipReason(const TToolCase& tool_case);

// Keeps failure messages short: a case is shown by its name.
void PrintTo(const TToolCase& tool_case, std::ostream* os);

// The name of a case of a table given to INSTANTIATE_TEST_SUITE_P.
std::string CaseName(const ::testing::TestParamInfo<TToolCase>& info);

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
  // The run ended by signal and reported nothing.
  static void CheckSignalled(const TRunResult& result, int signal);
};
