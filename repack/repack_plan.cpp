#include "repack_plan.h"

#include "console.h"
#include "platform.h"
#include "positions.h"
#include "rif.h"

#include <algorithm>
#include <map>
#include <memory_resource>
#include <unordered_map>
#include <utility>

namespace {

bool InsideFile(const TResourceEntry& entry, std::uint64_t fileSize) {
  return entry.Offset <= kLargestPosition && std::uint64_t{entry.Offset} + entry.Size <= fileSize;
}

TReplacementFolder* OwnFolder(TReplacementSet& set, const TCLUInfo& cluster) {
  std::string name = ClusterName(cluster);
  OsUpperCase(name);
  const auto found = set.FolderOf.find(name);
  if (found == set.FolderOf.end()) return nullptr;
  TReplacementFolder& folder = set.ClusterFolders[found->second];
  folder.Used = true;
  return &folder;
}

// The original ranges that a compact plan has placed, each by offset and
// size in one key, with the position of its one copy. While the keys come
// in rising order, as in an index in file order, they are a list; from the
// first that does not, they are hashed (there may be millions), with nodes
// from one pool given back together.
struct TPlacedRanges {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Rising;  // by key
  std::size_t Expected = 0;                                     // ranges to come at most
  bool InOrder = true;
  std::pmr::monotonic_buffer_resource Pool;
  std::pmr::unordered_map<std::uint64_t, std::uint64_t> Hashed{&Pool};
};

// The position of the range's copy; place() gives it for a range not yet placed.
template <typename TPlace>
std::uint64_t PlaceRange(TPlacedRanges& ranges, std::uint32_t offset, std::uint32_t size, TPlace place) {
  const std::uint64_t key = std::uint64_t{offset} << 32 | size;
  if (ranges.InOrder) {
    if (ranges.Rising.empty() || ranges.Rising.back().first < key) {
      if (ranges.Rising.empty()) ranges.Rising.reserve(ranges.Expected);
      const std::uint64_t at = place();
      ranges.Rising.emplace_back(key, at);
      return at;
    }
    const auto found =
        std::lower_bound(ranges.Rising.begin(), ranges.Rising.end(), std::make_pair(key, std::uint64_t{0}));
    if (found->first == key) return found->second;
    ranges.InOrder = false;
    ranges.Hashed.reserve(ranges.Expected);
    for (const auto& [known, at] : ranges.Rising) ranges.Hashed.emplace(known, at);
    ranges.Rising = {};
  }
  const auto [placed, first] = ranges.Hashed.try_emplace(key, 0);
  if (first) placed->second = place();
  return placed->second;
}

}  // namespace

TClusterPlan PlanCluster(const TRIFInfo& index, const TClusterFile& file, TLayout layout, TReplacementSet& set,
                         std::vector<std::string>& problems, const TSameBytes& same) {
  TClusterPlan plan;
  plan.File = file;
  const TCLUInfo& cluster = index.Clusters[static_cast<std::size_t>(file.Cluster)];
  TReplacementFolder* own = OwnFolder(set, cluster);
  if (layout == TLayout::Append) AppendPiece(plan.Output, OriginalPiece(0, file.Size));
  // Each replacement, and in compact layout each original range, is written
  // once; every entry that names it points at that one copy.
  std::map<const TReplacement*, std::uint64_t> placedReplacements;
  TPlacedRanges placedRanges;
  for (const TSection& section : cluster.Sections) placedRanges.Expected += section.Entries.size();
  for (std::size_t s = 0; s < cluster.Sections.size(); ++s) {
    const std::vector<TResourceEntry>& entries = cluster.Sections[s].Entries;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const TResourceEntry& entry = entries[e];
      const TReplacement* replacement = FindReplacement(set, own, {entry.Id, static_cast<std::uint32_t>(s)});
      // A replacement of the entry's own bytes leaves it as it was.
      if (replacement != nullptr && same && replacement->Size == entry.Size && InsideFile(entry, file.Size) &&
          same(*replacement, entry.Offset, entry.Size))
        replacement = nullptr;
      std::uint64_t at = 0;
      std::uint64_t size = entry.Size;
      if (replacement != nullptr) {
        ++plan.Replaced;
        const auto found = placedReplacements.find(replacement);
        at = found != placedReplacements.end() ? found->second
                                               : AppendPiece(plan.Output, ReplacementPiece(*replacement));
        placedReplacements.emplace(replacement, at);
        size = replacement->Size;
      } else if (!InsideFile(entry, file.Size)) {
        problems.push_back(file.Path + ": " + Hex8(entry.Id) + "." + std::to_string(s) + " (section " +
                           std::to_string(s) + ", entry " + std::to_string(e) + ") at " + std::to_string(entry.Offset) +
                           ", " + std::to_string(entry.Size) + " bytes, lies outside the file of " +
                           std::to_string(file.Size) + " bytes; give it a replacement or mend the archive first");
        continue;
      } else if (layout == TLayout::Append) {
        continue;  // its bytes stay where they are
      } else {
        at = PlaceRange(placedRanges, entry.Offset, entry.Size,
                        [&] { return AppendOriginal(plan.Output, entry.Offset, entry.Size); });
      }
      if (at > kLargestPosition || size > kLargestPosition) continue;  // reported below as too large
      const TEntryChange change{s, e, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size), replacement};
      if (at != entry.Offset || size != entry.Size)
        plan.Changes.push_back(change);
      else if (replacement != nullptr)
        plan.ReplacedInPlace.push_back(change);
    }
  }
  if (plan.Output.Size > kLargestPosition)
    problems.push_back(file.Path + ": the repacked cluster would be " + std::to_string(plan.Output.Size) +
                       " bytes, but positions in a cluster file end below " + Decimal(kPositionLimit) + " (2 GiB)");
  return plan;
}

void FindUnusedReplacements(const TReplacementSet& set, std::vector<std::string>& problems) {
  for (const auto& [key, replacement] : set.Common.Files)
    if (!replacement.Used) problems.push_back(replacement.Shown + ": names no entry of a repacked cluster");
  for (const TReplacementFolder& folder : set.ClusterFolders) {
    if (!folder.Used) {
      problems.push_back(folder.Name + "/: names no repacked cluster");
      continue;
    }
    for (const auto& [key, replacement] : folder.Files)
      if (!replacement.Used) problems.push_back(replacement.Shown + ": names no entry of its cluster");
  }
}

TPlannedFile PlanIndex(const TRIFInfo& index, std::uint64_t indexSize, const std::vector<TClusterPlan>& plans) {
  TPlannedFile file;
  AppendPiece(file, OriginalPiece(0, indexSize));
  for (const TClusterPlan& plan : plans) {
    const std::vector<std::uint64_t> ranges = SectionRangePositions(index, plan.File.Cluster);
    for (const TEntryChange& change : plan.Changes)
      AddRangePatch(file.Patches, ranges[change.Section] + 8 * std::uint64_t{change.Entry}, change.Offset, change.Size);
  }
  return file;
}
