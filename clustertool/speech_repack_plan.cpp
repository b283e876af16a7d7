/*
 * Plans how a speech cluster is rebuilt, without reading or writing its bytes: the result is a
 * list of pieces to lay end to end, the resulting size, and the table entries whose offset or size
 * changes. Append layout keeps the whole old file and adds replacements at its end; compact layout
 * keeps only what lies before the sample data and lays each sample down again. Slots that share an
 * old offset go on sharing one place. Whatever prevents a repack is added to the caller's problem
 * list, and planning goes on, so one run can report several.
 */
#include "speech_repack_plan.h"

#include <algorithm>
#include <map>

#include "console.h"
#include "speech_cluster.h"

namespace {

std::string SlotText(std::size_t slot, const TSampleEntry& entry) {
  return "slot " + std::to_string(slot) + " (offset " + Hex8(entry.Offset) + ", " + std::to_string(entry.Size) +
         " bytes)";
}

// In append layout a sample keeps its place, so its bytes must not hold a
// table entry that the repack rewrites.
void FindOverwrittenSamples(const std::string& path, const TCLUHeader& header, std::uint64_t fileSize,
                            const TSampleReplacements& set, const std::vector<TSlotChange>& changes,
                            std::vector<std::string>& problems) {
  if (changes.empty()) return;
  const auto entryAt = [&header](std::size_t slot) {
    // Entries are 8 bytes apart, and the sum is made in 64 bits so that it cannot wrap: with the
    // table at 16, slot 5 is at 56.
    return std::uint64_t{header.TableOffset} + 8 * std::uint64_t{slot};
  };
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    const TSampleEntry& entry = header.Samples[slot];
    // A replaced sample's old bytes are no longer referred to, and a sample that is not inside the
    // file has already been reported by the planner.
    if (entry.Size == 0 || set.contains(entry.Offset) || PlaceOfSample(header, entry, fileSize) != TSamplePlace::Inside)
      continue;
    const std::uint64_t begin = SamplePosition(header, entry);
    const std::uint64_t end = begin + entry.Size;
    // The first rewritten entry that ends after the sample begins.
    const auto first =
        std::lower_bound(changes.begin(), changes.end(), begin,
                         [&](const TSlotChange& change, std::uint64_t at) { return entryAt(change.Slot) + 8 <= at; });
    // Both ranges exclude their end. With the table at 16 and slots 1 and 5 rewritten (24 to 32,
    // 56 to 64), a sample from 32 to 56 touches neither, while one from 32 to 57 is reported for
    // slot 5.
    if (first == changes.end() || entryAt(first->Slot) >= end) continue;
    problems.push_back(path + ": the stored bytes of " + SlotText(slot, entry) + " hold the table entry of slot " +
                       std::to_string(first->Slot) +
                       ", which the repack rewrites; repack with --compact, which moves every sample after the table");
  }
}

}  // namespace

TSpeechPlan PlanSpeechCluster(const std::string& path, const TCLUHeader& header, std::uint64_t fileSize, TLayout layout,
                              const TSampleReplacements& set, std::vector<std::string>& problems) {
  TSpeechPlan plan;
  const std::uint64_t kept = layout == TLayout::Append ? fileSize : header.DataOffset;
  plan.Pieces.push_back({nullptr, 0, kept});
  plan.NewSize = kept;
  const auto place = [&plan](const TSampleReplacement* replacement, std::uint64_t position, std::uint64_t size) {
    const std::uint64_t at = plan.NewSize;
    plan.Pieces.push_back({replacement, position, size});
    plan.NewSize += size;
    return at;
  };

  // For compact layout: the longest sample without a replacement at each offset.
  std::map<std::uint32_t, std::uint32_t> longest;
  for (const TSampleEntry& entry : header.Samples)
    if (entry.Size != 0 && !set.contains(entry.Offset) &&
        PlaceOfSample(header, entry, fileSize) == TSamplePlace::Inside)
      longest[entry.Offset] = std::max(longest[entry.Offset], entry.Size);

  std::map<std::uint32_t, std::uint64_t> placed;  // offset in the old table -> position in the new file
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    const TSampleEntry& entry = header.Samples[slot];
    if (entry.Size == 0) continue;  // an empty slot stays as it is
    const auto replacement = set.find(entry.Offset);
    std::uint64_t size = entry.Size;
    const auto found = placed.find(entry.Offset);
    std::uint64_t at = found != placed.end() ? found->second : 0;
    if (replacement != set.end()) {
      // Counts slots, not distinct samples: two slots sharing a replaced offset add two, though
      // the replacement is placed once.
      ++plan.Replaced;
      size = replacement->second.StoredSize;
      if (found == placed.end()) at = place(&replacement->second, 0, size);
    } else if (const TSamplePlace where = PlaceOfSample(header, entry, fileSize); where != TSamplePlace::Inside) {
      problems.push_back(path + ": " + SlotText(slot, entry) +
                         (where == TSamplePlace::PastEnd
                              ? " runs past the end of the file (" + std::to_string(fileSize) + " bytes)"
                              : " starts at 2147483648 or beyond, where positions end") +
                         "; give it a replacement " + Hex8(entry.Offset) + ".wav or mend the cluster first");
      continue;
    } else if (layout == TLayout::Append) {
      continue;  // its bytes stay where they are
    } else if (found == placed.end()) {
      // Shared bytes are copied once at their longest, while size stays the entry's own. With data
      // at 100, entries of 40 and 60 bytes at offset 0 share 100 to 160, and the next sample gets
      // offset 60.
      at = place(nullptr, SamplePosition(header, entry), longest[entry.Offset]);
    }
    placed.emplace(entry.Offset, at);
    if (at > kLargestCluster || size > kLargestCluster) continue;  // reported below as too large
    const auto offset = static_cast<std::uint32_t>(at - header.DataOffset);
    // Slots are visited in ascending order, so Changes is sorted by slot, which the binary search
    // in FindOverwrittenSamples depends on.
    if (offset != entry.Offset || size != entry.Size)
      plan.Changes.push_back({slot, offset, static_cast<std::uint32_t>(size)});
  }
  if (layout == TLayout::Append) FindOverwrittenSamples(path, header, fileSize, set, plan.Changes, problems);
  if (plan.NewSize > kLargestCluster)
    problems.push_back(path + ": the repacked cluster would be " + std::to_string(plan.NewSize) +
                       " bytes, but positions in a cluster file end below 2147483648 (2 GiB)");
  return plan;
}
