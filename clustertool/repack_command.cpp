// clustertool repack: writes a whole archive (the index and every cluster
// file that the masks find and the index names, each at its path below the
// deepest folder that holds them all) into a folder, with the entries that
// have a replacement file taking its bytes; or with --dry-run the plan of
// that, with the same refusals, and nothing written.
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
#include "program_run.h"
#include "recovery.h"
#include "recovery_plan.h"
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
  bool DryRun = false;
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

// The output's folder (its number among the output folders: 0 for OUTDIR,
// i for layout.Folders[i - 1]) and its name there.
TOutputName OutputNameOf(const TOutputLayout& layout, const std::string& relative) {
  const TPathRules rules = OsPathRules();
  std::vector<std::string> names = SplitAbsolutePath(relative, rules).Names;
  TOutputName output{0, names.back()};
  names.pop_back();
  for (std::size_t i = 0; i < layout.Folders.size(); ++i) {
    const std::vector<std::string>& folder = layout.Folders[i];
    if (folder.size() != names.size()) continue;
    bool same = true;
    for (std::size_t j = 0; j < names.size(); ++j) same = same && SameName(folder[j], names[j], rules);
    if (same) output.Folder = i + 1;
  }
  return output;
}

// The folders that no output folder may be, also through links: a repack
// never writes over what it reads.
std::vector<TKeptFolder> KeptFolders(const TRepack& repack, const std::vector<TClusterFile>& files,
                                     const TReplacementSet& replacements) {
  std::vector<TKeptFolder> kept;
  KeepHolderOf(kept, repack.IndexPath, "holds the index " + repack.IndexPath);
  for (const TClusterFile& file : files) KeepHolderOf(kept, file.Path, "holds the cluster file " + file.Path);
  KeepFolder(kept, repack.ReplacementsPath, "is the replacements folder");
  for (const TReplacementFolder& own : replacements.ClusterFolders)
    KeepFolder(kept, PathInFolder(repack.ReplacementsPath, own.Name), "is the replacements folder " + own.Name + "/");
  const auto keepFiles = [&](const TReplacementFolder& from) {
    for (const auto& [key, replacement] : from.Files)
      KeepHolderOfReplacement(kept, replacement, "holds the replacement " + replacement.Path);
  };
  keepFiles(replacements.Common);
  for (const TReplacementFolder& own : replacements.ClusterFolders) keepFiles(own);
  return kept;
}

// Every output can take its name: no two share one (compared without
// regard to case, as some file systems compare them), none has the name of
// the journal, no folder holds one (a file cannot replace a folder), and
// every folder the outputs need is a folder or can be made. Found now,
// since a rename that failed after others were made would leave part of an
// archive in place.
void CheckOutputNames(const TOutputSet& set, const TRepack& repack, const TOutputLayout& layout,
                      const std::vector<TOutputFolder>& folders, const std::vector<TClusterFile>& files,
                      std::vector<std::string>& problems) {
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
    const TOutputName name = OutputNameOf(layout, output.Output);
    if (IsReservedName(name.Name))
      problems.push_back(path + ": the name of the journal that a repack keeps in its folder; rename " + output.Input);
    else if (!IsPlainName(name.Name, kOsPathStyle))
      problems.push_back(path + ": " + kUnrecordableName + output.Input);
    // A link to a folder is replaced like any link; only a folder in the
    // output's own folder is in the way.
    if (FolderHoldsName(set, name.Folder, name.Name))
      problems.push_back(path + ": a folder has the name of an output, which a file cannot replace");
  }
  if (folders.front().State == TFolderState::NotFolder)
    problems.push_back(folders.front().Path + ": not a folder that the archive can be written into");
  for (std::size_t i = 1; i < folders.size(); ++i)
    if (folders[i].State == TFolderState::NotFolder)
      problems.push_back(folders[i].Path + ": not a folder, but the layout of the archive needs a folder of that name");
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
    TComparison comparison = TComparison::Unreadable;
    if (auto failed = SameBytes(Original, offset, size, replacement, Blocks, problem, comparison)) FailWith(*failed);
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

// The cluster file of plan, output number.
void WriteCluster(TOutputSet& set, const TRepack& repack, const TClusterPlan& plan, std::size_t number,
                  TCopyBlock& block) {
  TFile original;
  if (const TOsError error = OpenForReading(original, plan.File.Path); error != 0)
    FailOs("open", plan.File.Path, error);
  if (auto failed = WritePlannedFile(set, plan.Output, original, number, {!repack.Quiet, plan.File.OutputName}, block))
    FailWith(*failed);
  CloseInput(original);
}

void WriteIndex(TOutputSet& set, const TRepack& repack, TFile& index, const TRIFInfo& info,
                const std::vector<TClusterPlan>& plans, TCopyBlock& block) {
  TPlannedFile plan;
  WithHandledFile("the plan of " + repack.IndexPath, [&] { plan = PlanIndex(info, FileSize(index), plans); });
  if (auto failed = WritePlannedFile(set, plan, index, plans.size(), {}, block)) FailWith(*failed);
}

// "  NAME (section S, entry E): OLD bytes at O -> NEW bytes at N, replaced by
// PATH" (or ", moved") for an entry of the plan.
void PrintEntryChange(const TCLUInfo& cluster, const TEntryChange& change) {
  const TResourceEntry& entry = cluster.Sections[change.Section].Entries[change.Entry];
  Print("  " + ResourceFileName(entry.Id, change.Section) + " (section " + Decimal(change.Section) + ", entry " +
        Decimal(change.Entry) + "): " + Counted(entry.Size, "byte", "bytes") + " at " + Decimal(entry.Offset) + " -> " +
        Counted(change.Size, "byte", "bytes") + " at " + Decimal(change.Offset));
  if (change.Replacement != nullptr) {
    Print(", replaced by ");
    PrintPath(change.Replacement->Path);
  } else {
    Print(", moved");
  }
  EndLine();
}

// The plan of a run with --dry-run: each folder that would be made; each
// file that would be written, in the line the run prints for it, and what
// it replaces; under each cluster file every entry it replaces or moves,
// in index order.
void PrintPlan(const TOutputSet& set, const TRepack& repack, const TOutputLayout& layout,
               const std::vector<TOutputFolder>& folders, const TRIFInfo& index,
               const std::vector<TClusterPlan>& plans) {
  for (const TOutputFolder& folder : folders) {
    if (folder.State != TFolderState::Missing) continue;
    PrintPath(folder.Path);
    Print(": a new folder");
    EndLine();
  }
  const auto holder = [&](const std::string& relative) {
    const TOutputName name = OutputNameOf(layout, relative);
    return HolderText(WhatHoldsName(set, name.Folder, name.Name));
  };
  std::size_t changed = 0;
  for (const TClusterPlan& plan : plans) {
    PrintPath(PathInFolder(repack.OutputFolder, plan.File.OutputName));
    Print(": " + Counted(plan.Output.Size, "byte", "bytes") + ", " + Counted(plan.Replaced, "entry", "entries") +
          " replaced" + std::string(holder(plan.File.OutputName)));
    EndLine();
    // Both lists are in index order; merged, each entry once.
    const TCLUInfo& cluster = index.Clusters[static_cast<std::size_t>(plan.File.Cluster)];
    const auto before = [](const TEntryChange& a, const TEntryChange& b) {
      return a.Section != b.Section ? a.Section < b.Section : a.Entry < b.Entry;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < plan.Changes.size() || j < plan.ReplacedInPlace.size()) {
      const bool fromChanges = j == plan.ReplacedInPlace.size() ||
                               (i < plan.Changes.size() && before(plan.Changes[i], plan.ReplacedInPlace[j]));
      PrintEntryChange(cluster, fromChanges ? plan.Changes[i++] : plan.ReplacedInPlace[j++]);
    }
    changed += plan.Changes.size();
  }
  // The index keeps its size: only the pairs of the changed entries are rewritten.
  PrintPath(PathInFolder(repack.OutputFolder, layout.Index));
  Print(": " + Counted(changed, "entry", "entries") + " changed" + std::string(holder(layout.Index)));
  EndLine();
}

// "N clusters left out, ...": said even with --quiet, since the archive
// written is not whole.
void PrintLeftOut(const std::vector<TMissingCluster>& missing) {
  if (missing.empty()) return;
  Print(Counted(missing.size(), "cluster", "clusters") + " left out, " + (missing.size() == 1 ? "its" : "their") +
        " entries kept as they were");
  EndLine();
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
                 HasOption(line, "--partial"),
                 HasOption(line, "--dry-run")};
  // What a repack stopped midway left in the output folder comes first.
  if (repack.DryRun)
    PreviewRecoveryOrFail(repack.OutputFolder, false);
  else
    RecoverOrFail(repack.OutputFolder, false);

  TFile indexFile;
  TRIFInfo index;
  LoadIndex(repack.IndexPath, indexFile, index);
  std::vector<std::string> problems;
  std::vector<TMissingCluster> missing;
  std::vector<TClusterFile> files = FindClusterFiles(repack, index, missing, problems);
  const TOutputLayout layout = PlanLayout(repack, files, problems);
  TReplacementSet replacements;
  if (auto failed = ReadReplacements(repack.ReplacementsPath, replacements, problems)) FailWith(*failed);
  std::vector<TClusterPlan> plans;
  TUnreadable unreadable{problems, {}};
  for (const TClusterFile& file : files) {
    TSameAsOriginal same(file, unreadable);
    // Memory that runs out on the plan of a cluster of many entries is named as the plan's.
    WithHandledFile("the plan of " + file.Path, [&] {
      plans.push_back(PlanCluster(index, file, repack.Layout, replacements, problems, std::ref(same)));
    });
  }
  // Masks that find no cluster file leave every replacement unused: that
  // follows from their problem, which says it all.
  if (!files.empty()) FindUnusedReplacements(replacements, problems);
  // Outlives the run: the failure path and the interruption handler reach it.
  static TOutputSet& set = *new TOutputSet;
  set.FlushToDisk = FlushesToDisk();
  const std::vector<TOutputFolder>& folders = OpenOutputFolders(set, repack.OutputFolder, layout.Folders);
  const std::vector<TKeptFolder> kept = KeptFolders(repack, files, replacements);
  CheckOutputFolders(set, kept, problems);
  CheckOutputNames(set, repack, layout, folders, files, problems);
  if (!problems.empty()) return RefuseForProblems(problems);
  if (repack.DryRun) {
    if (auto failed = CheckOutputFolderCanBeMade(set)) FailWith(*failed);
    PrintPlan(set, repack, layout, folders, index, plans);
    PrintLeftOut(missing);
    PrintNothingWritten();
    return 0;
  }

  // The cluster files, then the index.
  std::vector<TOutputName> outputs;
  for (const TClusterPlan& plan : plans) outputs.push_back(OutputNameOf(layout, plan.File.OutputName));
  outputs.push_back(OutputNameOf(layout, layout.Index));
  if (auto failed = PrepareOutputFolder(set, outputs, kept)) FailWith(*failed);
  TCopyBlock block;
  for (std::size_t i = 0; i < plans.size(); ++i) WriteCluster(set, repack, plans[i], i, block);
  WriteIndex(set, repack, indexFile, index, plans, block);
  std::vector<std::string> leftOver;
  if (auto failed = CommitOutputs(set, leftOver)) FailWith(*failed);
  for (const std::string& each : leftOver) ReportProblem(each);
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
  PrintLeftOut(missing);
  return 0;
}
