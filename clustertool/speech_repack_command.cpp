// clustertool speech-repack: writes a speech cluster into a folder, each
// sample that has a replacement WAVE file (named as Tollwen names its
// outputs) stored from it, so that Tollwen gives that file back byte for byte;
// and then which samples Tollwen will name anew.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "copy.h"
#include "file_or_fail.h"
#include "json.h"
#include "listing.h"
#include "output_set.h"
#include "planned_file.h"
#include "platform.h"
#include "speech_cluster.h"
#include "speech_repack_plan.h"

namespace {

struct TSpeechRepack {
  std::string ClusterPath;
  std::string ReplacementsPath;
  std::string OutputFolder;
  TLayout Layout = TLayout::Append;
  bool Quiet = false;
  bool FormatChanges = false;
  TListingForm Form = TListingForm::Text;
};

// Every input lies outside the output folder, also through links: a repack
// never writes over what it reads.
void CheckOutsideOutputFolder(const TSpeechRepack& repack, const TSampleReplacements& set,
                              std::vector<std::string>& problems) {
  const TOutputFolder output = IdentifyOutputFolder(repack.OutputFolder);
  if (OutputFolderHolds(output, repack.ClusterPath))
    problems.push_back(repack.OutputFolder + ": holds the cluster file " + repack.ClusterPath);
  if (IsOutputFolder(output, repack.ReplacementsPath))
    problems.push_back(repack.OutputFolder + ": is the replacements folder");
  for (const auto& [offset, replacement] : set)
    if (OutputFolderHolds(output, replacement.File.Path))
      problems.push_back(repack.OutputFolder + ": holds the replacement " + replacement.File.Path);
}

// "OLD.wav -> NEW.wav" for each renamed sample, then the summary.
void PrintLines(const std::string& outputPath, const TSpeechPlan& plan) {
  for (const TSampleRename& rename : plan.Renames) {
    Print(SampleFileName(rename.OldOffset) + " -> " + SampleFileName(rename.NewOffset));
    EndLine();
  }
  PrintPath(outputPath);
  Print(": " + Counted(plan.Output.Size, "byte", "bytes") + ", " + Counted(plan.Replaced, "slot", "slots") +
        " replaced, " + Counted(plan.Output.Patches.size(), "table entry", "table entries") + " changed");
  EndLine();
}

void PrintRenameTable(const TSpeechPlan& plan) {
  Print("slot\told_name\tnew_name\treplaced");
  EndLine();
  for (const TSampleRename& rename : plan.Renames) {
    Print(Decimal(rename.Slot) + "\t" + SampleFileName(rename.OldOffset) + "\t" + SampleFileName(rename.NewOffset) +
          "\t" + (rename.Replaced ? "yes" : "no"));
    EndLine();
  }
}

// {"cluster": PATH, "output": PATH, "bytes", "slots_replaced",
// "table_entries_changed", "renames": [{"slot", "old_name", "new_name", "replaced"}...]}
void PrintDocument(const TSpeechRepack& repack, const std::string& outputPath, const TSpeechPlan& plan) {
  TJsonWriter json;
  JsonBeginObject(json);
  JsonKey(json, "cluster");
  JsonText(json, repack.ClusterPath);
  JsonKey(json, "output");
  JsonText(json, outputPath);
  JsonKey(json, "bytes");
  JsonNumber(json, plan.Output.Size);
  JsonKey(json, "slots_replaced");
  JsonNumber(json, plan.Replaced);
  JsonKey(json, "table_entries_changed");
  JsonNumber(json, plan.Output.Patches.size());
  JsonKey(json, "renames");
  JsonBeginArray(json);
  for (const TSampleRename& rename : plan.Renames) {
    JsonBeginObject(json);
    JsonKey(json, "slot");
    JsonNumber(json, rename.Slot);
    JsonKey(json, "old_name");
    JsonText(json, SampleFileName(rename.OldOffset));
    JsonKey(json, "new_name");
    JsonText(json, SampleFileName(rename.NewOffset));
    JsonKey(json, "replaced");
    JsonBool(json, rename.Replaced);
    JsonEndObject(json);
  }
  JsonEndArray(json);
  JsonEndObject(json);
  JsonEnd(json);
}

}  // namespace

int RunSpeechRepack(const TCommandLine& line) {
  TSpeechRepack repack{line.Operands[0],
                       line.Operands[1],
                       line.Operands[2],
                       HasOption(line, "--compact") ? TLayout::Compact : TLayout::Append,
                       HasOption(line, "--quiet") || HasOption(line, "-q"),
                       HasOption(line, "--allow-format-change")};
  if (!ChooseListingForm(line, "speech-repack", repack.Form)) return kStatusUsage;

  TFile cluster;
  TCLUHeader header;
  LoadSpeechCluster(repack.ClusterPath, cluster, header);
  const std::uint64_t clusterSize = FileSize(cluster);
  std::vector<std::string> problems;
  TSampleReplacements replacements;
  ReadSampleReplacements(repack.ReplacementsPath, replacements, problems);
  MatchSampleReplacements(header, repack.ClusterPath, replacements, problems);
  TChoiceStore choices;  // of every replacement's coding, from its check to its writing
  CheckSampleReplacements(cluster, header, repack.FormatChanges, choices, replacements, problems);
  const TSpeechPlan plan =
      PlanSpeechCluster(repack.ClusterPath, header, clusterSize, repack.Layout, replacements, problems);
  CheckOutsideOutputFolder(repack, replacements, problems);
  if (!problems.empty()) return RefuseForProblems(problems);

  PrepareOutputFolder(repack.OutputFolder, 1);  // the cluster file
  const std::string outputPath = PathInFolder(repack.OutputFolder, OsFileName(repack.ClusterPath));
  TCopyBlock block;
  WritePlannedFile(plan.Output, cluster, outputPath, {!repack.Quiet, OsFileName(repack.ClusterPath)}, block);
  CloseInput(cluster);
  CommitOutputs();
  // A listing asked for is printed, quiet or not; --quiet drops the lines.
  if (repack.Form == TListingForm::Json)
    PrintDocument(repack, outputPath, plan);
  else if (repack.Form == TListingForm::TabSeparated)
    PrintRenameTable(plan);
  else if (!repack.Quiet)
    PrintLines(outputPath, plan);
  return 0;
}
