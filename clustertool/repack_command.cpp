// clustertool repack: writes a whole archive (the index and every cluster
// file that the masks find and the index names, each at its path below the
// deepest folder that holds them all) into a folder, with the entries that
// have a replacement file taking its bytes.
#include "archive_layout.h"
#include "cluster_files.h"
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
#include "run.h"
#include "same_bytes.h"
#include "walker.h"

#include <map>
#include <set>
#include <utility>

namespace {

struct TRepack {
  std::string IndexPath;
  std::vector<std::string> Masks;
  std::string ReplacementsPath;
  std::string OutputFolder;
  TLayout Layout = TLayout::Append;
  bool Quiet = false;
  bool Partial = false;
};

// Where the outputs go below the output folder.
struct TOutputLayout {
  std::string Index;                              // the index's path
  std::vector<std::vector<std::string>> Folders;  // the folders the outputs need, parents first
};

// The cluster files that the masks find and the index names; the clusters
// of the index that they leave out.
std::vector<TClusterFile> FindClusterFiles(const TRepack& repack, const TRIFInfo& index,
                                           std::vector<TMissingCluster>& missing, std::vector<std::string>& problems) {
  std::vector<TClusterFile> files;
  const TMaskWalk walk = WalkMasks(repack.Masks, index, false, [&](const std::string& path, TFile& file, int k) {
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
    files.push_back({path, {}, k, FileSize(file)});
  });
  if (!walk.NotAccessible.empty()) problems.push_back("a cluster file the masks find cannot be opened (see above)");
  if (files.empty()) {
    std::string masks;
    for (const std::string& mask : repack.Masks) masks += (masks.empty() ? "" : " ") + mask;
    problems.push_back(masks + (repack.Masks.size() == 1 ? ": finds" : ": find") +
                       " no cluster file that the index names");
    return files;
  }
  missing = MissingClusters(index, walk);
  for (const TMissingCluster& cluster : missing) {
    if (repack.Partial) {
      if (repack.Quiet) continue;
      PrintPath(MissingClusterText(index, repack.IndexPath, cluster));
      EndLine();
    } else {
      problems.push_back(MissingClusterText(index, repack.IndexPath, cluster) +
                         (cluster.Kind == TMissingKind::NotFound
                              ? "; give a mask that finds it, or --partial to repack the others without it"
                              : "; --partial repacks the others without it"));
    }
  }
  return files;
}

// The layout kept: every output at its input's path below the deepest
// folder that holds the index and every cluster file.
TOutputLayout PlanLayout(const TRepack& repack, std::vector<TClusterFile>& files, std::vector<std::string>& problems) {
  const TPathRules rules = OsPathRules();
  std::vector<std::string> paths{repack.IndexPath};
  for (const TClusterFile& file : files) paths.push_back(file.Path);
  std::vector<TPathParts> parts;
  for (const std::string& path : paths) {
    std::string absolute;
    if (const TOsError error = OsAbsolutePath(path, absolute); error != 0) FailOs("resolve", path, error);
    parts.push_back(SplitAbsolutePath(absolute, rules));
  }
  std::vector<std::vector<std::string>> below;
  TOutputLayout layout;
  if (!BelowCommonFolder(parts, rules, below)) {
    problems.push_back(repack.IndexPath +
                       " and the cluster files have no folder in common (they lie on more than one drive), so "
                       "the output cannot keep their layout; put them on one drive first");
    // The other checks go on with the file names alone.
    layout.Index = OsFileName(repack.IndexPath);
    for (TClusterFile& file : files) file.OutputName = OsFileName(file.Path);
    return layout;
  }
  layout.Index = JoinNames(below[0]);
  for (std::size_t i = 0; i < files.size(); ++i) files[i].OutputName = JoinNames(below[i + 1]);
  layout.Folders = FoldersOf(below, rules);
  return layout;
}

// The output folder and the folders below it that the outputs go into, as
// they are before anything is written.
struct TOutputFolders {
  struct TFolder {
    std::vector<std::string> Names;  // below the output folder; none for itself
    std::string Path;
    TOutputFolder Output;
  };
  std::vector<TFolder> Folders;  // the output folder first
};

TOutputFolders IdentifyOutputFolders(const TRepack& repack, const TOutputLayout& layout) {
  TOutputFolders folders;
  folders.Folders.push_back({{}, repack.OutputFolder, IdentifyOutputFolder(repack.OutputFolder)});
  for (const std::vector<std::string>& names : layout.Folders) {
    const std::string path = PathInFolder(repack.OutputFolder, JoinNames(names));
    folders.Folders.push_back({names, path, IdentifyOutputFolder(path)});
  }
  return folders;
}

// The folder that holds the output at relative.
const TOutputFolder& FolderOf(const TOutputFolders& folders, const std::string& relative) {
  const TPathRules rules = OsPathRules();
  std::vector<std::string> names = SplitAbsolutePath(relative, rules).Names;
  names.pop_back();
  for (const TOutputFolders::TFolder& folder : folders.Folders) {
    if (folder.Names.size() != names.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < names.size(); ++i) same = same && SameName(folder.Names[i], names[i], rules);
    if (same) return folder.Output;
  }
  return folders.Folders.front().Output;
}

// Every input lies outside the output folders, also through links: a
// repack never writes over what it reads.
void CheckOutsideOutputFolders(const TRepack& repack, const TOutputFolders& folders,
                               const std::vector<TClusterFile>& files, const TReplacementSet& replacements,
                               std::vector<std::string>& problems) {
  for (const TOutputFolders::TFolder& folder : folders.Folders) {
    const std::string& name = folder.Path;
    const TOutputFolder& output = folder.Output;
    const auto holds = [&](const std::string& path) { return OutputFolderHolds(output, path); };
    const auto is = [&](const std::string& path) { return IsOutputFolder(output, path); };
    if (holds(repack.IndexPath)) problems.push_back(name + ": holds the index " + repack.IndexPath);
    for (const TClusterFile& file : files)
      if (holds(file.Path)) problems.push_back(name + ": holds the cluster file " + file.Path);
    if (is(repack.ReplacementsPath)) problems.push_back(name + ": is the replacements folder");
    for (const TReplacementFolder& own : replacements.ClusterFolders)
      if (is(PathInFolder(repack.ReplacementsPath, own.Name)))
        problems.push_back(name + ": is the replacements folder " + own.Name + "/");
    const auto checkFiles = [&](const TReplacementFolder& from) {
      for (const auto& [key, replacement] : from.Files)
        if (holds(replacement.Path)) problems.push_back(name + ": holds the replacement " + replacement.Path);
    };
    checkFiles(replacements.Common);
    for (const TReplacementFolder& own : replacements.ClusterFolders) checkFiles(own);
  }
}

// Every output can take its name: no two share one (compared without
// regard to case, as some file systems compare them), no folder holds one
// (a file cannot replace a folder), and every folder the outputs need is a
// folder or can be made. Found now, since a rename that failed after others
// were made would leave part of an archive in place.
void CheckOutputNames(const TRepack& repack, const TOutputLayout& layout, const TOutputFolders& folders,
                      const std::vector<TClusterFile>& files, std::vector<std::string>& problems) {
  struct TNamed {
    std::string Input;  // as messages name it
    std::string Output;
    std::string Upper;
  };
  std::vector<TNamed> outputs{{"the index " + repack.IndexPath, layout.Index, layout.Index}};
  for (const TClusterFile& file : files) outputs.push_back({file.Path, file.OutputName, file.OutputName});
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    OsUpperCase(outputs[i].Upper);
    for (std::size_t j = 0; j < i; ++j)
      if (outputs[j].Upper == outputs[i].Upper)
        problems.push_back(outputs[i].Input + " and " + outputs[j].Input + " would both be written as " +
                           PathInFolder(repack.OutputFolder, outputs[i].Output));
  }
  for (const TNamed& output : outputs) {
    const std::string path = PathInFolder(repack.OutputFolder, output.Output);
    // A link to a folder is replaced like any link; only a folder in the
    // output's own folder is in the way.
    std::vector<TOsEntry> inside;
    if (OsListDirectory(path, inside) == 0 && OutputFolderHolds(FolderOf(folders, output.Output), path))
      problems.push_back(path + ": a folder has the name of an output, which a file cannot replace");
  }
  for (std::size_t i = 1; i < folders.Folders.size(); ++i) {
    const TOutputFolders::TFolder& folder = folders.Folders[i];
    std::vector<TOsEntry> inside;
    if (folder.Output.Exists && OsListDirectory(folder.Path, inside) != 0)
      problems.push_back(folder.Path + ": not a folder, but the layout of the archive needs a folder of that name");
  }
}

// The replacements that could not be read while compared, each listed once
// among the problems however many entries it serves.
struct TUnreadable {
  std::vector<std::string>& Problems;
  std::set<const TReplacement*> Listed;
};

// Asks whether a replacement is the same as a range of the plan's cluster
// file, opened when first asked; each replacement and range is compared once.
// One that cannot be read is not the same, and is listed in unreadable.
class TSameAsOriginal {
 public:
  TSameAsOriginal(const TClusterFile& file, TUnreadable& unreadable) : File(file), Unreadable(unreadable) {}
  bool operator()(const TReplacement& replacement, std::uint64_t offset, std::uint64_t size) {
    const auto key = std::make_pair(&replacement, offset);
    if (const auto known = Known.find(key); known != Known.end()) return known->second;
    if (Original.Handle == kNoHandle)
      if (const TOsError error = OpenForReading(Original, File.Path); error != 0) FailOs("open", File.Path, error);
    std::string problem;
    const TComparison comparison = SameBytes(Original, offset, size, replacement.Path, Blocks, problem);
    if (comparison == TComparison::Unreadable && Unreadable.Listed.insert(&replacement).second)
      Unreadable.Problems.push_back(replacement.Shown + ": " + problem);
    const bool same = comparison == TComparison::Same;
    Known.emplace(key, same);
    return same;
  }

 private:
  const TClusterFile& File;
  TUnreadable& Unreadable;
  TFile Original;
  TCompareBlocks Blocks;
  std::map<std::pair<const TReplacement*, std::uint64_t>, bool> Known;
};

void WriteCluster(const TRepack& repack, const TClusterPlan& plan, TCopyBlock& block) {
  TFile original;
  if (const TOsError error = OpenForReading(original, plan.File.Path); error != 0)
    FailOs("open", plan.File.Path, error);
  WritePlannedFile(plan.Output, original, PathInFolder(repack.OutputFolder, plan.File.OutputName),
                   {!repack.Quiet, plan.File.OutputName}, block);
  CloseInput(original);
}

void WriteIndex(const TRepack& repack, const TOutputLayout& layout, TFile& index, const TRIFInfo& info,
                const std::vector<TClusterPlan>& plans, TCopyBlock& block) {
  TPlannedFile plan;
  WithHandledFile("the plan of " + repack.IndexPath, [&] { plan = PlanIndex(info, FileSize(index), plans); });
  WritePlannedFile(plan, index, PathInFolder(repack.OutputFolder, layout.Index), {}, block);
}

}  // namespace

int RunRepack(const TCommandLine& line) {
  const std::vector<std::string>& operands = line.Operands;
  TRepack repack{operands.front(),
                 {operands.begin() + 1, operands.end() - 2},
                 operands[operands.size() - 2],
                 operands.back(),
                 HasOption(line, "--compact") ? TLayout::Compact : TLayout::Append,
                 HasOption(line, "--quiet") || HasOption(line, "-q"),
                 HasOption(line, "--partial")};

  TFile indexFile;
  TRIFInfo index;
  LoadIndex(repack.IndexPath, indexFile, index);
  std::vector<std::string> problems;
  std::vector<TMissingCluster> missing;
  std::vector<TClusterFile> files = FindClusterFiles(repack, index, missing, problems);
  const TOutputLayout layout = PlanLayout(repack, files, problems);
  TReplacementSet replacements;
  ReadReplacements(repack.ReplacementsPath, replacements, problems);
  std::vector<TClusterPlan> plans;
  TUnreadable unreadable{problems, {}};
  for (const TClusterFile& file : files) {
    TSameAsOriginal same(file, unreadable);
    // Memory that runs out on the plan of a cluster of many entries is named as the plan's.
    WithHandledFile("the plan of " + file.Path, [&] {
      plans.push_back(PlanCluster(index, file, repack.Layout, replacements, problems, std::ref(same)));
    });
  }
  FindUnusedReplacements(replacements, problems);
  const TOutputFolders folders = IdentifyOutputFolders(repack, layout);
  CheckOutsideOutputFolders(repack, folders, files, replacements, problems);
  CheckOutputNames(repack, layout, folders, files, problems);
  if (!problems.empty()) return RefuseForProblems(problems);

  std::vector<std::string> subfolders;
  for (std::size_t i = 1; i < folders.Folders.size(); ++i) subfolders.push_back(folders.Folders[i].Path);
  PrepareOutputFolder(repack.OutputFolder, subfolders, plans.size() + 1);  // the cluster files and the index
  TCopyBlock block;
  for (const TClusterPlan& plan : plans) WriteCluster(repack, plan, block);
  WriteIndex(repack, layout, indexFile, index, plans, block);
  CommitOutputs();
  if (!repack.Quiet) {
    for (const TClusterPlan& plan : plans) {
      PrintPath(PathInFolder(repack.OutputFolder, plan.File.OutputName));
      Print(": " + Counted(plan.Output.Size, "byte", "bytes") + ", " + Counted(plan.Replaced, "entry", "entries") +
            " replaced");
      EndLine();
    }
    std::size_t changed = 0;
    for (const TClusterPlan& plan : plans) changed += plan.Changes.size();
    PrintPath(PathInFolder(repack.OutputFolder, layout.Index));
    Print(": " + Counted(changed, "entry", "entries") + " changed");
    EndLine();
  }
  // Said even with --quiet: the archive written is not whole.
  if (!missing.empty()) {
    Print(Counted(missing.size(), "cluster", "clusters") + " left out, " + (missing.size() == 1 ? "its" : "their") +
          " entries kept as they were");
    EndLine();
  }
  return 0;
}
