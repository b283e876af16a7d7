#include "command_table.h"

#include "commands.h"

namespace {

const TOption kQuiet{{"-q", "--quiet"}, "no progress and no summary"};

}  // namespace

const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands{
      {.Name = "list",
       .Usage = "[--tsv] INDEX",
       .Summary = "every entry of the index, in index order, with the name Varnock\n"
                  "gives its output; --tsv: tab-separated with a header line",
       .Options = {{{"--tsv"}, "tab-separated with a header line"}},
       .MinOperands = 1,
       .MaxOperands = 1,
       .OperandsError = "list takes one index",
       .Run = RunList},
      {.Name = "check",
       .Usage = "[--json] INDEX 'MASK'...",
       .Summary = "whether every entry of the cluster files that the masks find lies\n"
                  "inside its file, and every cluster of the index has a file; status 1\n"
                  "when not; --json: one JSON document of the clusters and their problems",
       .Options = {{{"--json"}, "one JSON document on standard output"}},
       .MinOperands = 2,
       .MaxOperands = kAnyNumber,
       .OperandsError = "check takes an index and one or more masks",
       .Run = RunCheck},
      {.Name = "repack",
       .Usage = "[--compact] [--partial] [--quiet] INDEX 'MASK'... REPLACEMENTS OUTDIR",
       .Summary = "writes the index and the cluster files into OUTDIR, each at its path\n"
                  "below the folder that holds them all, each entry that has a file\n"
                  "named as Varnock names it (HHHHHHHH.S) in REPLACEMENTS, or in\n"
                  "REPLACEMENTS/CLUSTER/ for one cluster only, taking its bytes unless\n"
                  "they are its own; the replacements are appended to a copy of each\n"
                  "cluster file, or with --compact each cluster holds only the bytes its\n"
                  "entries name; every cluster of the index needs a file that the masks\n"
                  "find, unless --partial is given",
       .Options = {{{"--compact"}, "each cluster holds only the bytes its entries name"},
                   {{"--partial"}, "repacks the clusters found when the masks miss some"},
                   kQuiet},
       .MinOperands = 4,
       .MaxOperands = kAnyNumber,
       .OperandsError = "repack takes an index, one or more masks, a replacements folder and an output folder",
       .Run = RunRepack},
      {.Name = "speech-list",
       .Usage = "[--tsv] CLUSTER",
       .Summary = "every slot of a speech cluster's table, in table order: its offset,\n"
                  "which names the HHHHHHHH.wav Tollwen writes, its stored and decoded\n"
                  "size, and the sample rate, channels, bits and duration of its format",
       .Options = {{{"--tsv"}, "tab-separated with a header line"}},
       .MinOperands = 1,
       .MaxOperands = 1,
       .OperandsError = "speech-list takes one speech cluster",
       .Run = RunSpeechList},
      {.Name = "speech-repack",
       .Usage = "[--compact] [--quiet] [--allow-format-change] CLUSTER REPLACEMENTS OUTDIR",
       .Summary = "writes the speech cluster into OUTDIR, each sample that has a WAVE\n"
                  "file named as Tollwen names it (HHHHHHHH.wav) in REPLACEMENTS coded\n"
                  "from it, so that Tollwen gives that file back byte for byte; the\n"
                  "coded samples are appended to a copy of the cluster, or with\n"
                  "--compact the cluster holds only the samples its table names; a\n"
                  "replacement in another format than the sample it replaces is\n"
                  "refused unless --allow-format-change is given",
       .Options = {{{"--compact"}, "the cluster holds only the samples its table names"},
                   kQuiet,
                   {{"--allow-format-change"}, "takes a replacement in another format than its sample"}},
       .MinOperands = 3,
       .MaxOperands = 3,
       .OperandsError = "speech-repack takes a speech cluster, a replacements folder and an output folder",
       .Run = RunSpeechRepack},
  };
  return commands;
}

const TOption& HelpOption() {
  static const TOption option{{"-h", "--help"}, "this text"};
  return option;
}

const TOption& VersionOption() {
  static const TOption option{{"--version"}, "the version"};
  return option;
}

const TCommand* FindCommand(std::string_view name) {
  for (const TCommand& command : Commands())
    if (command.Name == name) return &command;
  return nullptr;
}

bool IsOption(const TOption& option, std::string_view given) {
  for (const std::string_view name : option.Names)
    if (name == given) return true;
  return false;
}

std::string UsageLine(const TCommand& command) {
  return "clustertool " + std::string(command.Name) + " " + std::string(command.Usage);
}

bool AsksForHelp(const TCommandLine& line) {
  for (const std::string& given : line.Options)
    if (IsOption(HelpOption(), given)) return true;
  return false;
}

bool AcceptsLine(const TCommand& command, const TCommandLine& line) {
  for (const std::string& given : line.Options) {
    bool taken = false;
    for (const TOption& option : command.Options) taken = taken || IsOption(option, given);
    if (!taken) {
      UsageError("unknown option " + given, UsageLine(command));
      return false;
    }
  }
  const std::size_t count = line.Operands.size();
  if (count < command.MinOperands || count > command.MaxOperands) {
    UsageError(command.OperandsError, UsageLine(command));
    return false;
  }
  return true;
}
