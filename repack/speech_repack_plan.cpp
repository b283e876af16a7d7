#include "speech_repack_plan.h"

#include "bytes.h"
#include "console.h"
#include "positions.h"
#include "speech_cluster.h"
#include "speech_slots.h"

#include <algorithm>

namespace {

std::uint64_t EntryPosition(const TCLUHeader& header, std::size_t slot) {
  return std::uint64_t{header.TableOffset} + 8 * std::uint64_t{slot};
}

// In append layout a sample keeps its place, so its bytes must not hold a
// table entry that the repack rewrites (one of patches, in table order).
void FindOverwrittenSamples(const std::string& path, const TCLUHeader& header, const TSlotGroups& groups,
                            const std::vector<const TSampleReplacement*>& taken, std::uint64_t fileSize,
                            const std::vector<TFilePatch>& patches, std::vector<std::string>& problems) {
  if (patches.empty()) return;
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    const TSampleEntry& entry = header.Samples[slot];
    if (entry.Size == 0 || taken[groups.GroupOf[slot]] != nullptr ||
        PlaceOfSample(header, entry, fileSize) != TSamplePlace::Inside)
      continue;
    const std::uint64_t begin = SamplePosition(header, entry);
    const std::uint64_t end = begin + entry.Size;
    // The first rewritten entry that ends after the sample begins.
    const auto endsBefore = [](const TFilePatch& patch, std::uint64_t at) {
      return patch.Position + patch.Bytes.size() <= at;
    };
    const auto first = std::lower_bound(patches.begin(), patches.end(), begin, endsBefore);
    if (first == patches.end() || first->Position >= end) continue;
    problems.push_back(path + ": the stored bytes of " + SlotText(slot, entry) + " hold the table entry of slot " +
                       std::to_string((first->Position - header.TableOffset) / 8) +
                       ", which the repack rewrites; repack with --compact, which moves every sample after the table");
  }
}

// The header's two offsets, DataOffset and TableOffset, are its first 8
// bytes; a table that starts below 8 has its first entry over them. A
// rewritten entry must leave them as they are: a change there moves the
// data area or the table, and Tollwen then reads another table or none.
void FindRewrittenHeader(const std::string& path, const TCLUHeader& header, const std::vector<TFilePatch>& patches,
                         std::vector<std::string>& problems) {
  constexpr std::uint64_t kHeaderSize = 8;
  unsigned char original[kHeaderSize];
  StoreLE32(original, header.DataOffset);
  StoreLE32(original + 4, header.TableOffset);
  for (const TFilePatch& patch : patches) {
    if (patch.Position >= kHeaderSize) break;  // in table order: the later ones lie after the header
    bool changes = false;
    for (std::uint64_t at = patch.Position; at < kHeaderSize && at - patch.Position < patch.Bytes.size(); ++at)
      changes = changes || patch.Bytes[at - patch.Position] != original[at];
    if (!changes) continue;
    const std::size_t slot = static_cast<std::size_t>((patch.Position - header.TableOffset) / 8);
    problems.push_back(path + ": the table entry of " + SlotText(slot, header.Samples[slot]) + " lies over " +
                       (patch.Position == 7 ? "byte 7" : "bytes " + Decimal(patch.Position) + " to 7") +
                       " of the header, its " + (patch.Position < 4 ? "DataOffset and TableOffset" : "TableOffset") +
                       ", which rewriting the entry (offset " + Hex8(LoadLE32(patch.Bytes.data())) + ", " +
                       Decimal(LoadLE32(patch.Bytes.data() + 4)) +
                       " bytes) would change, and Tollwen would read another table; give that sample no replacement "
                       "and repack without --compact, which keeps its entry as it is");
  }
}

// The one patch of the table: its bytes from the first changed entry to the
// last, each entry as it is unless it changes.
TFilePatch TablePatch(const TCLUHeader& header, const std::vector<TFilePatch>& entries) {
  const std::uint64_t first = entries.front().Position;
  const std::uint64_t end = entries.back().Position + 8;
  TFilePatch table{first, std::vector<unsigned char>(static_cast<std::size_t>(end - first))};
  for (std::uint64_t at = first; at < end; at += 8) {
    const TSampleEntry& entry = header.Samples[static_cast<std::size_t>((at - header.TableOffset) / 8)];
    StoreLE32(table.Bytes.data() + (at - first), entry.Offset);
    StoreLE32(table.Bytes.data() + (at - first) + 4, entry.Size);
  }
  for (const TFilePatch& entry : entries)
    std::copy(entry.Bytes.begin(), entry.Bytes.end(),
              table.Bytes.begin() + static_cast<std::ptrdiff_t>(entry.Position - first));
  return table;
}

// Where a group not yet placed is marked.
constexpr std::uint64_t kNotPlaced = ~std::uint64_t{0};

// For compact layout: the longest sample of the group that lies inside the file.
std::uint32_t LongestInside(const TSpeechPlanning& planning, std::uint32_t group) {
  std::uint32_t longest = 0;
  for (const std::uint32_t slot : SlotsOf(*planning.Groups, planning.Groups->Groups[group])) {
    const TSampleEntry& entry = planning.Header->Samples[slot];
    if (PlaceOfSample(*planning.Header, entry, planning.FileSize) == TSamplePlace::Inside)
      longest = std::max(longest, entry.Size);
  }
  return longest;
}

}  // namespace

void StartSpeechPlan(TSpeechPlanning& planning, const std::string& path, const TCLUHeader& header,
                     const TSlotGroups& groups, std::uint64_t fileSize, TLayout layout,
                     const TSampleReplacements& set) {
  planning = {};
  planning.Path = path;
  planning.Header = &header;
  planning.Groups = &groups;
  planning.FileSize = fileSize;
  planning.Layout = layout;
  planning.Replacement = ReplacementByGroup(groups, set);
  planning.Placed.assign(groups.Groups.size(), kNotPlaced);
  AppendPiece(planning.Plan.Output, OriginalPiece(0, layout == TLayout::Append ? fileSize : header.DataOffset));
}

bool PlanNextSlots(TSpeechPlanning& planning, const TCheckedTest& checked) {
  const TCLUHeader& header = *planning.Header;
  const TSlotGroups& groups = *planning.Groups;
  TSpeechPlan& plan = planning.Plan;
  for (; planning.NextSlot < header.Samples.size(); ++planning.NextSlot) {
    const std::size_t slot = planning.NextSlot;
    const TSampleEntry& entry = header.Samples[slot];
    if (entry.Size == 0) continue;  // an empty slot stays as it is
    const std::uint32_t group = groups.GroupOf[slot];
    const TSampleReplacement* given = planning.Replacement[group];
    if (given != nullptr && !checked(*given)) return false;
    // An unchanged replacement leaves the slots their stored samples.
    const TSampleReplacement* replacement = given != nullptr && !given->Unchanged ? given : nullptr;
    std::uint64_t size = entry.Size;
    std::uint64_t at = planning.Placed[group];
    const bool first = at == kNotPlaced;
    if (replacement != nullptr) {
      ++plan.Replaced;
      size = replacement->StoredSize;
      if (first) at = AppendPiece(plan.Output, CodedSamplePiece(*replacement));
    } else if (const TSamplePlace where = PlaceOfSample(header, entry, planning.FileSize);
               where != TSamplePlace::Inside) {
      planning.Problems.push_back(planning.Path + ": " + SlotText(slot, entry) + " " +
                                  SlotPlaceText(where, planning.FileSize) + "; give it a replacement " +
                                  SampleFileName(entry.Offset) + " or mend the cluster first");
      continue;
    } else if (planning.Layout == TLayout::Append) {
      continue;  // its bytes stay where they are
    } else if (first) {
      at = AppendOriginal(plan.Output, SamplePosition(header, entry), LongestInside(planning, group));
    }
    planning.Placed[group] = at;
    if (at > kLargestPosition || size > kLargestPosition) continue;  // reported at the end as too large
    const auto offset = static_cast<std::uint32_t>(at - header.DataOffset);
    if (first && offset != entry.Offset) plan.Renames.push_back({slot, entry.Offset, offset, replacement != nullptr});
    if (offset != entry.Offset || size != entry.Size)
      plan.Entries.push_back(RangePatch(EntryPosition(header, slot), offset, static_cast<std::uint32_t>(size)));
    if (offset != entry.Offset || size != entry.Size || replacement != nullptr)
      plan.Slots.push_back({slot, offset, static_cast<std::uint32_t>(size), replacement});
  }
  return true;
}

TSpeechPlan EndSpeechPlan(TSpeechPlanning& planning, std::vector<std::string>& problems) {
  const TCLUHeader& header = *planning.Header;
  TSpeechPlan plan = std::move(planning.Plan);
  for (std::string& problem : planning.Problems) problems.push_back(std::move(problem));
  FindRewrittenHeader(planning.Path, header, plan.Entries, problems);
  if (planning.Layout == TLayout::Append) {
    std::vector<const TSampleReplacement*> taken = planning.Replacement;
    LeaveOutUnchanged(taken);
    FindOverwrittenSamples(planning.Path, header, *planning.Groups, taken, planning.FileSize, plan.Entries, problems);
  }
  if (!plan.Entries.empty()) plan.Output.Patches.push_back(TablePatch(header, plan.Entries));
  if (plan.Output.Size > kLargestPosition)
    problems.push_back(planning.Path + ": the repacked cluster would be " + std::to_string(plan.Output.Size) +
                       " bytes, but positions in a cluster file end below " + Decimal(kPositionLimit) + " (2 GiB)");
  return plan;
}

TSpeechPlan PlanSpeechCluster(const std::string& path, const TCLUHeader& header, const TSlotGroups& groups,
                              std::uint64_t fileSize, TLayout layout, const TSampleReplacements& set,
                              std::vector<std::string>& problems) {
  TSpeechPlanning planning;
  StartSpeechPlan(planning, path, header, groups, fileSize, layout, set);
  (void)PlanNextSlots(planning, [](const TSampleReplacement&) { return true; });
  return EndSpeechPlan(planning, problems);
}
