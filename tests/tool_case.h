// End-to-end cases as data, for both programs: what a case lays out in the
// working directory, its command line, and everything the run must leave:
// the exit status, the exact bytes of standard output, the files that appear
// or are replaced (no others may appear, and every input must stay as it
// was), and after a failure a one-line report on standard error that names
// the given texts.
#pragma once

#include "run_program.h"
#include "sample_writer.h"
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
};

struct TToolCase {
  std::string Name;  // letters, digits and '_' only
  TInputs Inputs;
  std::vector<std::string> Arguments;
  TRunOptions Options;  // the working directory is the test's
  int Status = 0;
  std::string Stdout;
  TNamedBytes Outputs;                   // files in the working directory that appear or are replaced
  std::vector<std::string> ReportNames;  // status 1 only: texts the report on standard error must hold
};

// Keeps failure messages short: a case is shown by its name.
void PrintTo(const TToolCase& tool_case, std::ostream* os);

// A console line: text, then CR LF.
std::string Line(std::string_view text);

TBytes Text(std::string_view text);

class ToolCaseTest : public ScratchDirTest {
 protected:
  void LayOut(const TInputs& inputs) const;

  // Lays out the case's inputs, runs command with its arguments in Work and
  // checks every outcome; program is the name that starts the report.
  void RunCase(const TToolCase& tool_case, const std::vector<std::string>& command, std::string_view program);

  // The names in a directory below Work, in the order the directory lists them.
  std::vector<std::string> DirectoryOrder(const std::string& relative) const;

  // The checks of RunCase on a run that has already been made.
  static void CheckReport(const TRunResult& result, int status, std::string_view program,
                          const std::vector<std::string>& names);
};
