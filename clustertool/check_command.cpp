// clustertool check: for every cluster file that the masks find and the
// index names (matched as Varnock matches them), whether every entry lies
// inside its file and starts below 2^31, where positions end; and whether
// every cluster of the index has a file. Lines as it goes, or with --json
// one document at the end.
#include "cluster_files.h"
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "entry_problems.h"
#include "file_or_fail.h"
#include "json.h"
#include "positions.h"
#include "recovery.h"
#include "resource_names.h"
#include "walker.h"

namespace {

// A cluster file the masks found for a cluster: checked when it could be
// opened.
struct TFoundFile {
  std::string Path;
  bool Checked = false;
  std::uint64_t Size = 0;
  std::vector<TEntryProblem> Problems;
};

struct TCheck {
  std::string IndexPath;
  bool Json = false;
  std::vector<std::vector<TFoundFile>> Files;  // for each cluster of the index
  std::vector<std::string> NotInIndex;         // files whose base name is no cluster
  std::size_t Checked = 0;                     // cluster files checked
  std::size_t Entries = 0;                     // their entries
  std::size_t EntryProblems = 0;
};

void PrintProblemLine(const std::string& path, const TEntryProblem& problem, std::uint64_t fileSize) {
  PrintPath(path);
  Print(": " + ResourceFileName(problem.Fields.Id, problem.Section));
  Print(" (section " + Decimal(problem.Section) + ", entry " + Decimal(problem.Entry) + ") at ");
  PrintDecimal(problem.Fields.Offset);
  Print(", " + Counted(problem.Fields.Size, "byte", "bytes") + ": " + EntryFaultText(problem.Fault, fileSize));
  EndLine();
}

void CheckFile(TCheck& check, const TCLUInfo& cluster, TFoundFile& found, TFile& file) {
  found.Checked = true;
  found.Size = FileSize(file);
  found.Problems = EntryProblems(cluster, found.Size);
  ++check.Checked;
  check.Entries += EntryCount(cluster);
  check.EntryProblems += found.Problems.size();
  if (check.Json) return;
  for (const TEntryProblem& problem : found.Problems) PrintProblemLine(found.Path, problem, found.Size);
  if (found.Problems.empty()) {
    PrintPath(found.Path);
    Print(": ok, " + Counted(EntryCount(cluster), "entry", "entries"));
    EndLine();
  }
}

// One object for each file found for a cluster, and one whose file is null
// for a cluster that has none.
void JsonCluster(TJsonWriter& json, const TCLUInfo& cluster, const TFoundFile* found) {
  JsonBeginObject(json);
  JsonKey(json, "name");
  JsonText(json, ClusterName(cluster));
  JsonKey(json, "file");
  if (found != nullptr)
    JsonText(json, found->Path);
  else
    JsonNull(json);
  JsonKey(json, "checked");
  JsonBool(json, found != nullptr && found->Checked);
  JsonKey(json, "file_size");
  if (found != nullptr && found->Checked)
    JsonNumber(json, found->Size);
  else
    JsonNull(json);
  JsonKey(json, "entries");
  JsonNumber(json, EntryCount(cluster));
  JsonKey(json, "problems");
  JsonBeginArray(json);
  if (found != nullptr)
    for (const TEntryProblem& problem : found->Problems) JsonEntryProblem(json, problem);
  JsonEndArray(json);
  JsonEndObject(json);
}

void PrintDocument(const TCheck& check, const TRIFInfo& index, const TMaskWalk& walk,
                   const std::vector<TFoundJournal>& journals, std::size_t problems) {
  TJsonWriter json = TJsonWriter::ToConsole();
  JsonBeginObject(json);
  JsonKey(json, "index");
  JsonText(json, check.IndexPath);
  JsonKey(json, "clusters");
  JsonBeginArray(json);
  for (std::size_t k = 0; k < index.Clusters.size(); ++k) {
    if (check.Files[k].empty()) JsonCluster(json, index.Clusters[k], nullptr);
    for (const TFoundFile& found : check.Files[k]) JsonCluster(json, index.Clusters[k], &found);
  }
  JsonEndArray(json);
  JsonTexts(json, "files_not_in_index", check.NotInIndex);
  JsonTexts(json, "files_not_accessible", walk.NotAccessible);
  JsonTexts(json, "masks_not_found", walk.NotFound);
  std::vector<std::string> paths;
  for (const TFoundJournal& journal : journals) paths.push_back(journal.Path);
  JsonTexts(json, "interrupted_repacks", paths);
  // Those that the next repack would refuse to follow, and why.
  JsonKey(json, "refused_journals");
  JsonBeginArray(json);
  for (const TFoundJournal& journal : journals) {
    if (journal.Refusal.empty()) continue;
    JsonBeginObject(json);
    JsonKey(json, "journal");
    JsonText(json, journal.Path);
    JsonKey(json, "reason");
    JsonText(json, journal.Refusal);
    JsonEndObject(json);
  }
  JsonEndArray(json);
  JsonKey(json, "summary");
  JsonBeginObject(json);
  JsonKey(json, "cluster_files");
  JsonNumber(json, check.Checked);
  JsonKey(json, "entries");
  JsonNumber(json, check.Entries);
  JsonKey(json, "problems");
  JsonNumber(json, problems);
  JsonEndObject(json);
  JsonEndObject(json);
  JsonEnd(json);
}

}  // namespace

int RunCheck(const TCommandLine& line) {
  TCheck check;
  check.IndexPath = line.Operands[0];
  check.Json = HasOption(line, "--json");
  const std::vector<std::string> masks(line.Operands.begin() + 1, line.Operands.end());
  TFile indexFile;
  TRIFInfo index;
  LoadIndex(check.IndexPath, indexFile, index);
  check.Files.resize(index.Clusters.size());
  const TMaskWalk walk = WalkMasks(masks, index, check.Json, [&](const std::string& path, TFile& file, int k) {
    if (k < 0) {
      check.NotInIndex.push_back(path);
      if (check.Json) return;
      PrintDoesNotMatch(path, check.IndexPath);
      EndLine();
      return;
    }
    const TCLUInfo& cluster = index.Clusters[static_cast<std::size_t>(k)];
    TFoundFile& found = check.Files[static_cast<std::size_t>(k)].emplace_back();
    found.Path = path;
    CheckFile(check, cluster, found, file);
  });
  // A match that could not be opened is one of its cluster's files, unchecked.
  for (const std::string& path : walk.NotAccessible)
    if (const int k = FindCluster(walk.Names, path); k >= 0)
      check.Files[static_cast<std::size_t>(k)].push_back({path, false, 0, {}});
  const std::vector<TMissingCluster> missing = MissingClusters(index, walk);
  if (!check.Json) {
    for (const TMissingCluster& cluster : missing) {
      PrintPath(MissingClusterText(index, check.IndexPath, cluster));
      EndLine();
    }
  }
  // A file that cannot be read, a mask that finds nothing and a cluster
  // without a file each leave part of the archive unchecked; so does a run
  // that checked nothing at all.
  // A repack stopped midway may have left the folder of the index, or one
  // above it, half written: the next repack into it finishes it first.
  const std::vector<TFoundJournal> journals = JournalsAround(check.IndexPath);
  if (!check.Json) {
    for (const TFoundJournal& journal : journals) {
      PrintPath(journal.Path + (journal.Refusal.empty()
                                    ? ": a repack into this folder was interrupted; the next repack into it "
                                      "finishes or rolls it back first"
                                    : ": a repack into this folder was interrupted, but the next repack into it "
                                      "will not follow this journal: " +
                                          journal.Refusal));
      EndLine();
    }
  }
  std::size_t problems =
      check.EntryProblems + walk.NotAccessible.size() + walk.NotFound.size() + missing.size() + journals.size();
  if (problems == 0 && check.Checked == 0) problems = 1;
  if (check.Json) {
    PrintDocument(check, index, walk, journals, problems);
  } else {
    Print(Counted(check.Checked, "cluster file", "cluster files") + ", " + Counted(check.Entries, "entry", "entries") +
          " checked: ");
    Print(problems == 0 ? "no problems" : Counted(problems, "problem", "problems"));
    EndLine();
  }
  return problems == 0 ? 0 : kStatusProblems;
}
