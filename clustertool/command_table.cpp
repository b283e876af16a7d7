#include "command_table.h"

#include "commands.h"

namespace {

const TOption kQuiet{{"-q", "--quiet"}, "no progress and no summary"};
// The options of both extract commands but --only.
const TOption kFolder{{"-C"}, "into the folder DIR, made when missing", "DIR"};
const TOption kToStandardOutput{{"-O"}, "the bytes to standard output, the lines to standard error"};
const TOption kKeepOldFiles{{"-k", "--keep-old-files"}, "replaces no file that is there; a line says so"};
// --only of the commands of an index.
const TOption kOnlyResources{{"--only"}, "only that name (HHHHHHHH.S), pattern or id; repeatable", "NAME"};
// The option of both repacks that writes nothing.
const TOption kDryRun{{"--dry-run"}, "prints what would be written, and writes nothing"};
const TOption kTsv{{"--tsv"}, "tab-separated with a header line"};
const TOption kJson{{"--json"}, "one JSON document"};

// The operands of the speech commands.
const TOperandHelp kSpeechMasks{"MASK", "speech clusters: a path, or a quoted mask such as 'dir/*.clu'"};
const TOperandHelp kCluster{"CLUSTER", "a speech cluster file"};

}  // namespace

namespace {

std::vector<TCommand> CoreCommands() {
  return {
      {.Name = "list",
       .Usage = "[--tsv | --json] [--only NAME]... INDEX",
       .Summary = "every entry of the index, in index order, with the name Varnock\n"
                  "gives its output, and a line of totals; --tsv: tab-separated with a\n"
                  "header line; --json: one JSON document; --only takes only the\n"
                  "entries of NAME (HHHHHHHH.S), of a pattern of such names\n"
                  "('0000002A.*') or of an id (HHHHHHHH, 0x2A or 42)",
       .Options = {kTsv, kJson, kOnlyResources},
       .MinOperands = 1,
       .MaxOperands = 1,
       .OperandsError = "list takes one index",
       .Run = RunList,
       .OperandHelp = {kIndexOperand},
       .Example = "clustertool list archive/demo.rif"},
      {.Name = "check",
       .Usage = "[--json] INDEX 'MASK'...",
       .Summary = "whether every entry of the cluster files that the masks find lies\n"
                  "inside its file, and every cluster of the index has a file; status 1\n"
                  "when not; --json: one JSON document of the clusters and their problems",
       .Options = {kJson},
       .MinOperands = 2,
       .MaxOperands = kAnyNumber,
       .OperandsError = "check takes an index and one or more masks",
       .Run = RunCheck,
       .OperandHelp = {kIndexOperand, kMaskOperand},
       .Example = "clustertool check archive/demo.rif 'archive/*.clu' 'archive/more/*.clu'"},
      {.Name = "extract",
       .Usage = "[-C DIR] [-O] [--keep-old-files] [--only NAME]... [--quiet] INDEX 'MASK'...",
       .Summary = "writes the resources of the cluster files that the masks find and the\n"
                  "index names, each named as Varnock names it (HHHHHHHH.S) and holding\n"
                  "Varnock's bytes, into DIR (made when missing; without -C the current\n"
                  "folder) or with -O one after another to standard output;\n"
                  "--keep-old-files replaces no file that was there; --only takes only\n"
                  "the resources of NAME (HHHHHHHH.S), of a pattern of such names\n"
                  "('0000002A.*') or of an id, every section of it (HHHHHHHH, 0x2A or 42)",
       .Options = {kFolder, kToStandardOutput, kKeepOldFiles, kOnlyResources, kQuiet},
       .MinOperands = 2,
       .MaxOperands = kAnyNumber,
       .OperandsError = "extract takes an index and one or more masks",
       .Run = RunExtract,
       .OperandHelp = {kIndexOperand, kMaskOperand},
       .Example = "clustertool extract -C extracted archive/demo.rif 'archive/*.clu'"},
      {.Name = "repack",
       .Usage = "[--compact] [--partial] [--dry-run] [--quiet] INDEX 'MASK'... REPLACEMENTS OUTDIR",
       .Summary = "writes the index and the cluster files into OUTDIR, each at its path\n"
                  "below the folder that holds them all, each entry that has a file\n"
                  "named as Varnock names it (HHHHHHHH.S) in REPLACEMENTS, or in\n"
                  "REPLACEMENTS/CLUSTER/ for one cluster only, taking its bytes unless\n"
                  "they are its own; the replacements are appended to a copy of each\n"
                  "cluster file, or with --compact each cluster holds only the bytes its\n"
                  "entries name; every cluster of the index needs a file that the masks\n"
                  "find, unless --partial is given; --dry-run prints the plan (each file,\n"
                  "its size, each entry replaced or moved) and writes nothing",
       .Options = {{{"--compact"}, "each cluster holds only the bytes its entries name"},
                   {{"--partial"}, "repacks the clusters found when the masks miss some"},
                   kDryRun,
                   kQuiet},
       .MinOperands = 4,
       .MaxOperands = kAnyNumber,
       .OperandsError = "repack takes an index, one or more masks, a replacements folder and an output folder",
       .Run = RunRepack,
       .OperandHelp = {kIndexOperand,
                       kMaskOperand,
                       {"REPLACEMENTS", "a folder of files named HHHHHHHH.S, each an entry's new bytes"},
                       {"OUTDIR", "the folder the new index and cluster files go into"}},
       .Example = "clustertool repack archive/demo.rif 'archive/*.clu' 'archive/more/*.clu' replacements repacked"},
      {.Name = "speech-list",
       .Usage = "[--tsv | --json] CLUSTER",
       .Summary = "every slot of a speech cluster's table, in table order: its offset,\n"
                  "which names the HHHHHHHH.wav Tollwen writes, its stored and decoded\n"
                  "size, and the sample rate, channels, bits and duration of its format;\n"
                  "then a line of totals",
       .Options = {kTsv, kJson},
       .MinOperands = 1,
       .MaxOperands = 1,
       .OperandsError = "speech-list takes one speech cluster",
       .Run = RunSpeechList,
       .OperandHelp = {kCluster},
       .Example = "clustertool speech-list archive/speech/voices.clu"},
      {.Name = "speech-check",
       .Usage = "[--json] 'MASK'...",
       .Summary = "whether Tollwen can give back every slot of the speech clusters that\n"
                  "the masks find: inside its file, below 2 GiB, with a data tag, not\n"
                  "too large to decode; status 1 when any cannot",
       .Options = {kJson},
       .MinOperands = 1,
       .MaxOperands = kAnyNumber,
       .OperandsError = "speech-check takes one mask or more",
       .Run = RunSpeechCheck,
       .OperandHelp = {kSpeechMasks},
       .Example = "clustertool speech-check archive/speech/voices.clu"},
      {.Name = "speech-extract",
       .Usage = "[-C DIR] [-O] [--keep-old-files] [--only HHHHHHHH.wav]... [--quiet] 'MASK'...",
       .Summary = "writes every non-empty sample of the speech clusters that the masks\n"
                  "find, decoded as Tollwen decodes it and named as Tollwen names it\n"
                  "(HHHHHHHH.wav), into DIR (made when missing; without -C the current\n"
                  "folder) or with -O one after another to standard output;\n"
                  "--keep-old-files replaces no file that was there; --only takes only\n"
                  "the samples of that name, of a pattern of such names ('0000B*.wav')\n"
                  "or at an offset (HHHHHHHH, 0xB492 or 46226)",
       .Options = {kFolder,
                   kToStandardOutput,
                   kKeepOldFiles,
                   {{"--only"}, "only that name, pattern or offset; repeatable", "HHHHHHHH.wav"},
                   kQuiet},
       .MinOperands = 1,
       .MaxOperands = kAnyNumber,
       .OperandsError = "speech-extract takes one or more masks",
       .Run = RunSpeechExtract,
       .OperandHelp = {kSpeechMasks},
       .Example = "clustertool speech-extract -C samples archive/speech/voices.clu"},
      {.Name = "speech-repack",
       .Usage = "[--compact] [--dry-run] [--quiet] [--allow-format-change] [--tsv | --json] CLUSTER REPLACEMENTS "
                "OUTDIR",
       .Summary = "writes the speech cluster into OUTDIR, each sample that has a WAVE\n"
                  "file named as Tollwen names it (HHHHHHHH.wav) in REPLACEMENTS coded\n"
                  "from it, so that Tollwen gives that file back byte for byte; a file\n"
                  "as Tollwen wrote it keeps its sample as stored; the coded samples\n"
                  "are appended to a copy of the cluster, or with --compact the\n"
                  "cluster holds only the samples its table names; a replacement in\n"
                  "another format than the sample it replaces is refused unless\n"
                  "--allow-format-change is given; then a line OLD.wav -> NEW.wav for\n"
                  "each sample whose name changes, or with --tsv or --json a listing;\n"
                  "--dry-run prints the plan (the file, its size, each slot replaced or\n"
                  "moved) and writes nothing",
       .Options = {{{"--compact"}, "the cluster holds only the samples its table names"},
                   kDryRun,
                   kQuiet,
                   {{"--allow-format-change"}, "takes a replacement in another format than its sample"},
                   {{"--tsv"}, "the renamed samples tab-separated with a header line"},
                   {{"--json"}, "the repack as one JSON document"}},
       .MinOperands = 3,
       .MaxOperands = 3,
       .OperandsError = "speech-repack takes a speech cluster, a replacements folder and an output folder",
       .Run = RunSpeechRepack,
       .OperandHelp = {kCluster,
                       {"REPLACEMENTS", "a folder of WAVE files HHHHHHHH.wav, each a sample's new sound"},
                       {"OUTDIR", "the folder the new speech cluster goes into"}},
       .Example = "clustertool speech-repack archive/speech/voices.clu archive/speech-edits speech-repacked"},
  };
}

}  // namespace

const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = [] {
    std::vector<TCommand> all = CoreCommands();
    for (TCommand& command : ViewerCommands()) all.push_back(std::move(command));
    return all;
  }();
  return commands;
}

// No row lists this option, and CommandHelp adds it to each command's options itself. AcceptsLine
// would therefore refuse "--help" as unknown, so AsksForHelp has to be asked first.
const TOption& HelpOption() {
  static const TOption option{{"-h", "--help"}, "this text"};
  return option;
}

// In no row either: given after a command's name, it is refused as an unknown option.
const TOption& VersionOption() {
  static const TOption option{{"--version"}, "the version"};
  return option;
}

// The match is exact, case included, so "List" gives null.
const TCommand* FindCommand(std::string_view name) {
  for (const TCommand& command : Commands())
    if (command.Name == name) return &command;
  return nullptr;
}

// Compares whole arguments. Joined forms such as "--port=80" or "-qO" equal no name, and
// AcceptsLine refuses them.
bool IsOption(const TOption& option, std::string_view given) {
  for (const std::string_view name : option.Names)
    if (name == given) return true;
  return false;
}

// Leaves out the "usage: " in front, which UsageError writes itself.
std::string UsageLine(const TCommand& command) {
  return "clustertool " + std::string(command.Name) + " " + std::string(command.Usage);
}

// Takes all names of an option that has a value word, so that any spelling of it would consume the
// next argument. For extract the result is "-C" and "--only"; were "-C" left out, the folder after
// it would be split off as an operand.
std::vector<std::string_view> ValuedOptions(const TCommand& command) {
  std::vector<std::string_view> names;
  for (const TOption& option : command.Options)
    if (!option.Value.empty()) names.insert(names.end(), option.Names.begin(), option.Names.end());
  return names;
}

// Looks at Options alone, so a "--help" that follows "--", or that was taken as the value of
// another option, asks for nothing.
bool AsksForHelp(const TCommandLine& line) {
  for (const std::string& given : line.Options)
    if (IsOption(HelpOption(), given)) return true;
  return false;
}
