// clustertool list and check (also --json, with the file found by two
// masks) on a hostile index, which is also the cluster file they look at;
// the repack plan of every cluster it names, checked against the index
// bytes it would rewrite; and the input taken for a speech cluster by
// speech-list and speech-check.
#include "commands.h"
#include "fuzz_support.h"
#include "repack_plan.h"
#include "rif.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::uint32_t At(const std::uint8_t* data, std::size_t size, std::uint64_t position) {
  if (position + 4 > size) std::abort();  // a field the reader read must lie inside the file
  std::uint32_t value = 0;
  std::memcpy(&value, data + position, 4);
  return value;  // little-endian machines only, as the fuzz build is
}

// The positions SectionRangePositions gives are those of the fields the
// reader read, and a plan's pieces add up to its size.
void CheckLayoutAndPlans(const std::uint8_t* data, std::size_t size, const std::string& path) {
  TFile file;
  TRIFInfo index;
  LoadIndex(path, file, index);
  for (std::size_t k = 0; k < index.Clusters.size() && k < 64; ++k) {
    const std::vector<std::uint64_t> ranges = SectionRangePositions(index, static_cast<int>(k));
    const TCLUInfo& cluster = index.Clusters[k];
    if (ranges.size() != cluster.Sections.size()) std::abort();
    for (std::size_t s = 0; s < ranges.size(); ++s)
      for (std::size_t e = 0; e < cluster.Sections[s].Entries.size(); ++e) {
        const TResourceEntry& entry = cluster.Sections[s].Entries[e];
        if (At(data, size, ranges[s] + 8 * e) != entry.Offset || At(data, size, ranges[s] + 8 * e + 4) != entry.Size)
          std::abort();
      }
    for (const TLayout layout : {TLayout::Append, TLayout::Compact}) {
      TReplacementSet none;
      std::vector<std::string> problems;
      const TClusterPlan plan = PlanCluster(index, {path, "c", static_cast<int>(k), size}, layout, none, problems);
      std::uint64_t total = 0;
      for (const TFilePiece& piece : plan.Output.Pieces) {
        if (piece.Source != TPieceSource::Original || piece.Offset + piece.Count > size) std::abort();
        total += piece.Count;
      }
      if (total != plan.Output.Size || !plan.Output.Patches.empty()) std::abort();
      for (const TEntryChange& change : plan.Changes)
        if (std::uint64_t{change.Offset} + change.Size > plan.Output.Size) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PrepareFuzzProcess();
  const TMemoryFile input(data, size);
  const TAllocationLimit limit(std::size_t{8} << 20);
  for (const TCommandLine& line : {TCommandLine{{}, {input.Path}}, TCommandLine{{"--tsv"}, {input.Path}},
                                   TCommandLine{{"--json"}, {input.Path}}}) {
    try {
      (void)RunList(line);
    } catch (const TRunFailure&) {
    } catch (const std::bad_alloc&) {  // the run frame reports it and ends the run
    }
  }
  for (const auto run : {RunSpeechList, RunSpeechCheck}) {
    try {
      (void)run({{"--json"}, {input.Path}});
    } catch (const TRunFailure&) {
    } catch (const std::bad_alloc&) {
    }
  }
  for (const TCommandLine& line :
       {TCommandLine{{}, {input.Path, input.Path}}, TCommandLine{{"--json"}, {input.Path, input.Path, input.Path}}}) {
    try {
      (void)RunCheck(line);
    } catch (const TRunFailure&) {
    } catch (const std::bad_alloc&) {
    }
  }
  try {
    CheckLayoutAndPlans(data, size, input.Path);
  } catch (const TRunFailure&) {
  } catch (const std::bad_alloc&) {
  }
  EmptyScratchDirectory();
  return 0;
}
