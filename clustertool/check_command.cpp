// clustertool check: for every cluster file that the mask finds and the
// index names (matched as Varnock matches them), whether every entry lies
// inside its file and starts below 2^31, where positions end.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "file_or_fail.h"
#include "positions.h"
#include "resource_names.h"
#include "walker.h"

namespace {

struct TCheckTally {
  std::size_t Files = 0;
  std::size_t Entries = 0;
  std::size_t Problems = 0;
};

void ProblemLine(const std::string& path, const std::string& name, std::size_t s, std::size_t e,
                 const TResourceEntry& entry, std::string_view what) {
  PrintPath(path);
  Print(": ");
  Print(name);
  Print(" (section " + Decimal(s) + ", entry " + Decimal(e) + ") at ");
  PrintDecimal(entry.Offset);
  Print(", " + Counted(entry.Size, "byte", "bytes") + ": ");
  Print(what);
  EndLine();
}

void CheckCluster(const TRIFInfo& index, const std::string& indexPath, const std::string& path, TFile& file,
                  TCheckTally& tally) {
  const int k = FindCluster(index, path);
  if (k < 0) {
    PrintDoesNotMatch(path, indexPath);
    EndLine();
    return;
  }
  ++tally.Files;
  const std::uint64_t size = FileSize(file);
  const TCLUInfo& cluster = index.Clusters[static_cast<std::size_t>(k)];
  std::size_t problems = 0;
  std::size_t entries = 0;
  for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
    for (std::size_t e = 0; e < cluster.Sections[s].Entries.size(); ++e) {
      const TResourceEntry& entry = cluster.Sections[s].Entries[e];
      ++entries;
      const std::string name = ResourceFileName(entry.Id, s);
      if (entry.Offset >= kPositionLimit) {
        ProblemLine(path, name, s, e, entry,
                    "starts at " + Decimal(kPositionLimit) + " or beyond, where positions end");
        ++problems;
      } else if (std::uint64_t{entry.Offset} + entry.Size > size) {
        ProblemLine(path, name, s, e, entry, "runs past the end of the file (" + Decimal(size) + " bytes)");
        ++problems;
      }
    }
  }
  if (problems == 0) {
    PrintPath(path);
    Print(": ok, " + Counted(entries, "entry", "entries"));
    EndLine();
  }
  tally.Entries += entries;
  tally.Problems += problems;
}

}  // namespace

int RunCheck(const TCommandLine& line) {
  const std::string& indexPath = line.Operands[0];
  TFile file;
  TRIFInfo index;
  LoadIndex(indexPath, file, index);
  TCheckTally tally;
  const TWalkSummary walk = WalkClusterFiles(line.Operands[1], [&](const std::string& path, TFile& cluster) {
    CheckCluster(index, indexPath, path, cluster, tally);
  });
  // A file that cannot be read, or a mask that finds nothing, leaves the
  // archive unchecked, which counts as a problem.
  const std::size_t problems = tally.Problems + walk.NotAccessible + (walk.NotFound || tally.Files == 0 ? 1 : 0);
  Print(Counted(tally.Files, "cluster file", "cluster files") + ", " + Counted(tally.Entries, "entry", "entries") +
        " checked: ");
  Print(problems == 0 ? "no problems" : Counted(problems, "problem", "problems"));
  EndLine();
  return problems == 0 ? 0 : kStatusProblems;
}
