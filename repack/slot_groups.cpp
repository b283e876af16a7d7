#include "slot_groups.h"

#include <algorithm>

TSlotGroups GroupSlots(const TCLUHeader& header) {
  // Each non-empty slot as its offset above its number: sorted, those of one
  // offset come together and in table order.
  std::vector<std::uint64_t> keys;
  keys.reserve(header.Samples.size());
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot)
    if (header.Samples[slot].Size != 0) keys.push_back(std::uint64_t{header.Samples[slot].Offset} << 32 | slot);
  if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());

  TSlotGroups groups;
  groups.Slots.resize(keys.size());
  groups.GroupOf.assign(header.Samples.size(), kNoGroup);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto offset = static_cast<std::uint32_t>(keys[i] >> 32);
    const auto slot = static_cast<std::uint32_t>(keys[i]);
    if (groups.Groups.empty() || groups.Groups.back().Offset != offset)
      groups.Groups.push_back({offset, static_cast<std::uint32_t>(i), 0});
    ++groups.Groups.back().Count;
    groups.Slots[i] = slot;
    groups.GroupOf[slot] = static_cast<std::uint32_t>(groups.Groups.size() - 1);
  }
  return groups;
}

std::span<const std::uint32_t> SlotsOf(const TSlotGroups& groups, const TSlotGroup& group) {
  return std::span<const std::uint32_t>(groups.Slots).subspan(group.First, group.Count);
}

const TSlotGroup* FindGroup(const TSlotGroups& groups, std::uint32_t offset) {
  const auto at = std::lower_bound(groups.Groups.begin(), groups.Groups.end(), offset,
                                   [](const TSlotGroup& group, std::uint32_t value) { return group.Offset < value; });
  return at != groups.Groups.end() && at->Offset == offset ? &*at : nullptr;
}
