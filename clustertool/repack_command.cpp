// clustertool repack: writes a whole archive (the index and every cluster
// file that the mask finds and the index names) into a folder, with the
// entries that have a replacement file taking its bytes.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "copy.h"
#include "fail.h"
#include "file_or_fail.h"
#include "output_set.h"
#include "planned_file.h"
#include "platform.h"
#include "repack_plan.h"
#include "resource_names.h"
#include "rif.h"
#include "walker.h"

namespace {

struct TRepack {
  std::string IndexPath;
  std::string Mask;
  std::string ReplacementsPath;
  std::string OutputFolder;
  TLayout Layout = TLayout::Append;
  bool Quiet = false;
};

// The cluster files that the mask finds and the index names.
std::vector<TClusterFile> FindClusterFiles(const TRepack& repack, const TRIFInfo& index,
                                           std::vector<std::string>& problems) {
  std::vector<TClusterFile> files;
  const TWalkSummary walk = WalkClusterFiles(repack.Mask, [&](const std::string& path, TFile& file) {
    const int k = FindCluster(index, path);
    if (k < 0) {
      if (!repack.Quiet) {
        PrintDoesNotMatch(path, repack.IndexPath);
        Print(": not repacked");
        EndLine();
      }
      return;
    }
    for (const TClusterFile& other : files)
      if (other.Cluster == k)
        problems.push_back(path + " and " + other.Path + " are both cluster " +
                           ClusterName(index.Clusters[static_cast<std::size_t>(k)]) +
                           " of the index, which can describe only one of them; repack them one at a time");
    files.push_back({path, OsFileName(path), k, FileSize(file)});
  });
  if (walk.NotAccessible != 0) problems.push_back("a cluster file the mask finds cannot be opened (see above)");
  if (files.empty()) problems.push_back(repack.Mask + ": finds no cluster file that the index names");
  return files;
}

// Every input lies outside the output folder, also through links: a repack
// never writes over what it reads.
void CheckOutsideOutputFolder(const TRepack& repack, const std::vector<TClusterFile>& files,
                              const TReplacementSet& replacements, std::vector<std::string>& problems) {
  const TOutputFolder output = IdentifyOutputFolder(repack.OutputFolder);
  const auto holds = [&](const std::string& path) { return OutputFolderHolds(output, path); };
  const auto is = [&](const std::string& path) { return IsOutputFolder(output, path); };
  if (holds(repack.IndexPath)) problems.push_back(repack.OutputFolder + ": holds the index " + repack.IndexPath);
  for (const TClusterFile& file : files)
    if (holds(file.Path)) problems.push_back(repack.OutputFolder + ": holds the cluster file " + file.Path);
  if (is(repack.ReplacementsPath)) problems.push_back(repack.OutputFolder + ": is the replacements folder");
  for (const TReplacementFolder& folder : replacements.ClusterFolders)
    if (is(PathInFolder(repack.ReplacementsPath, folder.Name)))
      problems.push_back(repack.OutputFolder + ": is the replacements folder " + folder.Name + "/");
  const auto checkFiles = [&](const TReplacementFolder& folder) {
    for (const auto& [key, replacement] : folder.Files)
      if (holds(replacement.Path))
        problems.push_back(repack.OutputFolder + ": holds the replacement " + replacement.Path);
  };
  checkFiles(replacements.Common);
  for (const TReplacementFolder& folder : replacements.ClusterFolders) checkFiles(folder);
}

// Every output can take its name: no two share one, and no folder holds
// one (a file cannot replace a folder). Found now, since a rename that
// failed after others were made would leave part of an archive in place.
void CheckOutputNames(const TRepack& repack, const std::vector<TClusterFile>& files,
                      std::vector<std::string>& problems) {
  const std::string indexName = OsFileName(repack.IndexPath);
  std::string upperIndex = indexName;
  OsUpperCase(upperIndex);
  std::vector<std::string> names{indexName};
  for (const TClusterFile& file : files) {
    std::string upper = file.FileName;
    OsUpperCase(upper);
    if (upper == upperIndex)
      problems.push_back(file.Path + " and the index " + repack.IndexPath + " would both be written as " +
                         PathInFolder(repack.OutputFolder, file.FileName));
    names.push_back(file.FileName);
  }
  const TOutputFolder output = IdentifyOutputFolder(repack.OutputFolder);
  for (const std::string& name : names) {
    const std::string path = PathInFolder(repack.OutputFolder, name);
    // A link to a folder is replaced like any link; only a folder in the
    // output folder itself is in the way.
    std::vector<TOsEntry> inside;
    if (OsListDirectory(path, inside) == 0 && OutputFolderHolds(output, path))
      problems.push_back(path + ": a folder has the name of an output, which a file cannot replace");
  }
}

void WriteCluster(const TRepack& repack, const TClusterPlan& plan, TCopyBlock& block) {
  TFile original;
  if (const TOsError error = OpenForReading(original, plan.File.Path); error != 0)
    FailOs("open", plan.File.Path, error);
  WritePlannedFile(plan.Output, original, PathInFolder(repack.OutputFolder, plan.File.FileName),
                   {!repack.Quiet, plan.File.FileName}, block);
  CloseInput(original);
}

void WriteIndex(const TRepack& repack, TFile& index, const TRIFInfo& info, const std::vector<TClusterPlan>& plans,
                TCopyBlock& block) {
  WritePlannedFile(PlanIndex(info, FileSize(index), plans), index,
                   PathInFolder(repack.OutputFolder, OsFileName(repack.IndexPath)), {}, block);
}

}  // namespace

int RunRepack(const TCommandLine& line) {
  TRepack repack{line.Operands[0],
                 line.Operands[1],
                 line.Operands[2],
                 line.Operands[3],
                 HasOption(line, "--compact") ? TLayout::Compact : TLayout::Append,
                 HasOption(line, "--quiet") || HasOption(line, "-q")};

  TFile indexFile;
  TRIFInfo index;
  LoadIndex(repack.IndexPath, indexFile, index);
  std::vector<std::string> problems;
  const std::vector<TClusterFile> files = FindClusterFiles(repack, index, problems);
  TReplacementSet replacements;
  ReadReplacements(repack.ReplacementsPath, replacements, problems);
  std::vector<TClusterPlan> plans;
  for (const TClusterFile& file : files)
    plans.push_back(PlanCluster(index, file, repack.Layout, replacements, problems));
  FindUnusedReplacements(replacements, problems);
  CheckOutsideOutputFolder(repack, files, replacements, problems);
  CheckOutputNames(repack, files, problems);
  if (!problems.empty()) return RefuseForProblems(problems);

  PrepareOutputFolder(repack.OutputFolder, plans.size() + 1);  // the cluster files and the index
  TCopyBlock block;
  for (const TClusterPlan& plan : plans) WriteCluster(repack, plan, block);
  WriteIndex(repack, indexFile, index, plans, block);
  CommitOutputs();
  if (!repack.Quiet) {
    for (const TClusterPlan& plan : plans) {
      PrintPath(PathInFolder(repack.OutputFolder, plan.File.FileName));
      Print(": " + Counted(plan.Output.Size, "byte", "bytes") + ", " + Counted(plan.Replaced, "entry", "entries") +
            " replaced");
      EndLine();
    }
    std::size_t changed = 0;
    for (const TClusterPlan& plan : plans) changed += plan.Changes.size();
    PrintPath(PathInFolder(repack.OutputFolder, OsFileName(repack.IndexPath)));
    Print(": " + Counted(changed, "entry", "entries") + " changed");
    EndLine();
  }
  return 0;
}
