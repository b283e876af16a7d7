#include "program_run.h"

#include "command_help.h"
#include "command_line.h"
#include "command_table.h"
#include "console.h"
#include "fail.h"
#include "platform.h"
#include "run.h"
#include "usage_hints.h"
#include "walker.h"

namespace {

bool gFlushesToDisk = true;

}  // namespace

bool FlushesToDisk() {
  return gFlushesToDisk;
}

void TurnOffFlushes() {
  gFlushesToDisk = false;
}

int RunClustertool(const std::vector<std::string>& arguments) {
  SetLineEnd(kOsLineEnd);
  // A reader of standard output that goes away (clustertool list | head -1)
  // ends the run quietly, as it ends other tools.
  SetQuietOnClosedOutput();
  SetNotFoundNote(NoteFolderMask);
  if (arguments.empty()) return UsageError("no command given", kToolUsage);
  const std::string& name = arguments[0];
  if (IsOption(HelpOption(), name)) {
    PrintText(WholeHelp());
    return 0;
  }
  if (name == "help") return RunHelp({arguments.begin() + 1, arguments.end()});
  // Options, -h and --help among them, may come anywhere before "--".
  const TCommand* command = FindCommand(name);
  const TCommandLine line =
      SplitCommandLine({arguments.begin() + 1, arguments.end()},
                       command != nullptr ? ValuedOptions(*command) : std::vector<std::string_view>{});
  if (command == nullptr) {
    // --version is an option of the program; a help asked for after it is the whole help.
    if (!IsOption(VersionOption(), name)) return UnknownCommand(name, kToolUsage);
    PrintText(AsksForHelp(line) ? WholeHelp() : "clustertool " CLUSTER_TOOLS_VERSION "\n");
    return 0;
  }
  if (AsksForHelp(line)) {
    PrintText(CommandHelp(*command));
    return 0;
  }
  if (!AcceptsLine(*command, line)) return kStatusUsage;
  // A folder given as a mask: its line alone, as whatever follows from it
  // (clusters without a file, replacements of no entry) says nothing more.
  if (const std::vector<std::string> folders = FolderMaskProblems(*command, line); !folders.empty()) {
    for (const std::string& folder : folders) ReportProblem(folder);
    return kStatusProblems;
  }
  SetRunningCommand(command->Name, line);
  return command->Run(line);
}
