// clustertool: lists and checks resource archives, and rebuilds them with
// replaced resources, the way back from what Varnock extracts; lists speech
// clusters and rebuilds them with replaced samples, the way back from Tollwen.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "platform.h"
#include "run.h"

#include <string_view>

namespace {

constexpr std::string_view kHelp =
    "usage: clustertool COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Lists, checks and rebuilds resource archives: an index (RIF file) and its\n"
    "cluster files; and speech clusters.\n"
    "\n"
    "Commands:\n"
    "  list [--tsv] INDEX\n"
    "      every entry of the index, in index order, with the name Varnock\n"
    "      gives its output; --tsv: tab-separated with a header line\n"
    "  check INDEX 'MASK'\n"
    "      whether every entry of the cluster files that the mask finds lies\n"
    "      inside its file; status 1 when any does not\n"
    "  repack [--compact] [--quiet] INDEX 'MASK' REPLACEMENTS OUTDIR\n"
    "      writes the index and the cluster files into OUTDIR, each entry that\n"
    "      has a file named as Varnock names it (HHHHHHHH.S) in REPLACEMENTS,\n"
    "      or in REPLACEMENTS/CLUSTER/ for one cluster only, taking its bytes;\n"
    "      the replacements are appended to a copy of each cluster file, or with\n"
    "      --compact each cluster holds only the bytes its entries name\n"
    "  speech-list [--tsv] CLUSTER\n"
    "      every slot of a speech cluster's table, in table order: its offset,\n"
    "      which names the HHHHHHHH.wav Tollwen writes, its stored and decoded\n"
    "      size, and the sample rate, channels, bits and duration of its format\n"
    "  speech-repack [--compact] [--quiet] [--allow-format-change] CLUSTER\n"
    "                REPLACEMENTS OUTDIR\n"
    "      writes the speech cluster into OUTDIR, each sample that has a WAVE\n"
    "      file named as Tollwen names it (HHHHHHHH.wav) in REPLACEMENTS coded\n"
    "      from it, so that Tollwen gives that file back byte for byte; the\n"
    "      coded samples are appended to a copy of the cluster, or with\n"
    "      --compact the cluster holds only the samples its table names; a\n"
    "      replacement in another format than the sample it replaces is\n"
    "      refused unless --allow-format-change is given\n"
    "\n"
    "Options:\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "  -q, --quiet    no progress and no summary\n"
    "\n"
    "Exit status: 0 done, 1 a problem or a failure (reported on standard error),\n"
    "2 a usage error.\n";

void PrintText(std::string_view text) {
  // The text holds LF line ends; each becomes the platform's own.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    Print(text.substr(0, end));
    if (end == std::string_view::npos) break;
    EndLine();
    text.remove_prefix(end + 1);
  }
}

int Run(const std::vector<std::string>& arguments) {
  SetLineEnd(kOsLineEnd);
  if (arguments.empty()) return UsageError("no command given", "clustertool COMMAND [OPTIONS] ARGUMENTS");
  const std::string& command = arguments[0];
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (command == "-h" || command == "--help" || command == "help") {
    PrintText(kHelp);
    return 0;
  }
  // COMMAND --help (or -h) anywhere before "--" asks for the help, too.
  for (const std::string& argument : rest) {
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") {
      PrintText(kHelp);
      return 0;
    }
  }
  if (command == "--version") {
    PrintText("clustertool " CLUSTER_TOOLS_VERSION "\n");
    return 0;
  }
  if (command == "list") return RunList(rest);
  if (command == "check") return RunCheck(rest);
  if (command == "repack") return RunRepack(rest);
  if (command == "speech-list") return RunSpeechList(rest);
  if (command == "speech-repack") return RunSpeechRepack(rest);
  return UsageError("unknown command " + command, "clustertool COMMAND [OPTIONS] ARGUMENTS");
}

}  // namespace

int main(int argc, char** argv) {
  return RunTool("clustertool", argc, argv, Run);
}
