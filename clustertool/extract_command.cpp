// clustertool extract: the resources of the cluster files that the masks
// find and the index names (matched as Varnock matches them), each named and
// holding its bytes as Varnock writes it, in a folder or on standard output
// (extract_output.h); --only picks some of them (picked_names.h).
#include "command_line.h"
#include "command_table.h"
#include "commands.h"
#include "console.h"
#include "copy.h"
#include "entry_problems.h"
#include "extract_output.h"
#include "fail.h"
#include "file_or_fail.h"
#include "picked_names.h"
#include "positions.h"
#include "progress.h"
#include "resource_names.h"
#include "rif.h"
#include "walker.h"

#include <string>
#include <vector>

namespace {

struct TExtract {
  std::string IndexPath;
  TRIFInfo Index;
  TClusterNames Names;  // of Index
  TExtractOutput Output;
  TPicks Picks;        // empty: every resource
  TOpenInputs Inputs;  // the index, and the cluster file being read
  TCopyBlock Block;
  TExtractTally Tally;
};

// An entry outside its file ends the run before its output is made: the
// outputs written before it stay, as with Varnock, but none is left half written.
void CheckInside(const std::string& path, const std::string& name, std::size_t s, std::size_t e,
                 const TResourceEntry& entry, std::uint64_t fileSize) {
  TEntryFault fault = TEntryFault::PastEnd;
  if (!EntryFault(entry, fileSize, fault)) return;
  Fail("read", path,
       name + " (section " + Decimal(s) + ", entry " + Decimal(e) + ") at " + Decimal(entry.Offset) + ", " +
           Counted(entry.Size, "byte", "bytes") + ": " + EntryFaultText(fault, fileSize));
}

// Writes the wanted resources of one cluster file, in index order; counts
// the file when the index names it.
void ExtractCluster(TExtract& run, const std::string& path, TFile& file, std::size_t& clusters) {
  const int k = FindCluster(run.Names, path);
  if (k < 0) {
    if (!run.Output.Quiet) {
      PrintDoesNotMatch(path, run.IndexPath);
      EndLine();
    }
    return;
  }
  ++clusters;
  ++run.Tally.Files;
  const std::uint64_t fileSize = FileSize(file);
  const TCLUInfo& cluster = run.Index.Clusters[static_cast<std::size_t>(k)];
  for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
    const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const TResourceEntry& entry = entries[e];
      if (!PicksResource(run.Picks, entry.Id, s)) continue;
      const std::string name = ResourceFileName(entry.Id, s);
      CheckInside(path, name, s, e, entry, fileSize);
      SeekTo(file, static_cast<std::int32_t>(entry.Offset));
      CopyOut(run.Output, file, entry.Size, name, run.Inputs, run.Block, entry.Size >= kSystemCopyThreshold, run.Tally);
    }
  }
}

}  // namespace

int RunExtract(const TCommandLine& line) {
  TExtract run;
  if (!ReadExtractOutput(line, "extract", run.Output)) return kStatusUsage;
  for (const std::string& given : OptionValues(line, "--only")) {
    if (!ParseResourcePick(given, run.Picks.emplace_back()))
      return UsageError("--only " + given + ": " + std::string(kNotAResourcePick), UsageLine(*FindCommand("extract")));
  }
  run.IndexPath = line.Operands[0];
  // The index stays open for the whole run, so that no output replaces it.
  TFile indexFile;
  LoadIndex(run.IndexPath, indexFile, run.Index);
  run.Names = ClusterNamesOf(run.Index);
  AddOpenInput(run.Inputs, indexFile);
  StartExtractOutput(run.Output);
  StartCopyBlock(run.Block, kBlockSize);
  for (std::size_t m = 1; m < line.Operands.size(); ++m) {
    const std::string& mask = line.Operands[m];
    std::size_t clusters = 0;
    const TWalkSummary walk = WalkClusterFiles(
        mask, run.Inputs, [&](const std::string& path, TFile& file) { ExtractCluster(run, path, file, clusters); });
    CountWalk(walk, run.Tally);
    if (!walk.NotFound && walk.NotAccessible == 0 && clusters == 0)
      ExtractProblem(mask + ": finds no cluster file that the index names", run.Tally);
  }
  for (const TPick& pick : run.Picks)
    if (!pick.Matched)
      ExtractProblem(
          "--only " + pick.Given + ": " + std::string(PickVerb(pick)) + " no resource of the cluster files extracted",
          run.Tally);
  return EndExtract(run.Output, run.Tally, "cluster file", "cluster files", "resource", "resources");
}
