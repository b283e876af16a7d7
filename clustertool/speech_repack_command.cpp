// clustertool speech-repack: writes a speech cluster into a folder, each
// sample that has a replacement WAVE file (named as Tollwen names its
// outputs) stored from it, so that Tollwen gives that file back byte for byte.
#include "command_line.h"
#include "file_or_fail.h"
#include "commands.h"
#include "console.h"
#include "copy.h"
#include "encoder.h"
#include "output_set.h"
#include "platform.h"
#include "progress.h"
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

void WriteCluster(const TSpeechRepack& repack, TFile& original, const TCLUHeader& header, const TSpeechPlan& plan,
                  const std::string& outputPath) {
  TFile output;
  CreateTemporaryFor(output, outputPath);
  TProgress progress;
  StartProgress(progress, !repack.Quiet, OsFileName(repack.ClusterPath), plan.NewSize);
  TCopyBlock block;
  StartCopyBlock(block, kBlockSize);
  TBuffer stored;
  for (const TSpeechPiece& piece : plan.Pieces) {
    if (piece.Replacement == nullptr) {
      SeekToOffset(original, static_cast<std::int64_t>(piece.Position));
      CopyWithProgress(original, output, piece.Size, block, progress);
      continue;
    }
    EncodeSampleReplacement(*piece.Replacement, stored);
    WriteAll(output, stored.data(), stored.size());
    AdvanceProgress(progress, stored.size());
  }
  TBuffer().swap(stored);
  for (const TSlotChange& change : plan.Changes) {
    unsigned char fields[8];
    StoreLE32(fields, change.Offset);
    StoreLE32(fields + 4, change.Size);
    SeekToOffset(output, static_cast<std::int64_t>(std::uint64_t{header.TableOffset} + 8 * std::uint64_t{change.Slot}));
    WriteAll(output, fields, sizeof fields);
  }
  EndProgress(progress);
  CloseOutput(output);
}

}  // namespace

int RunSpeechRepack(const TCommandLine& line) {
  const TSpeechRepack repack{line.Operands[0],
                             line.Operands[1],
                             line.Operands[2],
                             HasOption(line, "--compact") ? TLayout::Compact : TLayout::Append,
                             HasOption(line, "--quiet") || HasOption(line, "-q"),
                             HasOption(line, "--allow-format-change")};

  TFile cluster;
  TCLUHeader header;
  LoadSpeechCluster(repack.ClusterPath, cluster, header);
  const std::uint64_t clusterSize = FileSize(cluster);
  std::vector<std::string> problems;
  TSampleReplacements replacements;
  ReadSampleReplacements(repack.ReplacementsPath, replacements, problems);
  MatchSampleReplacements(header, repack.ClusterPath, replacements, problems);
  CheckSampleReplacements(cluster, header, repack.FormatChanges, replacements, problems);
  const TSpeechPlan plan =
      PlanSpeechCluster(repack.ClusterPath, header, clusterSize, repack.Layout, replacements, problems);
  CheckOutsideOutputFolder(repack, replacements, problems);
  if (!problems.empty()) return RefuseForProblems(problems);

  PrepareOutputFolder(repack.OutputFolder, 1);  // the cluster file
  const std::string outputPath = PathInFolder(repack.OutputFolder, OsFileName(repack.ClusterPath));
  WriteCluster(repack, cluster, header, plan, outputPath);
  CloseInput(cluster);
  CommitOutputs();
  if (!repack.Quiet) {
    PrintPath(outputPath);
    Print(": " + Counted(plan.NewSize, "byte", "bytes") + ", " + Counted(plan.Replaced, "slot", "slots") +
          " replaced, " + Counted(plan.Changes.size(), "table entry", "table entries") + " changed");
    EndLine();
  }
  return 0;
}
