// The non-empty slots of a speech table grouped by their offset, found once
// for a repack, so that finding every slot of an offset costs the same
// whatever the number of slots. Built from a loaded table and read only
// after that: one built may be read from any thread.
#pragma once

#include "clu_header.h"

#include <cstdint>
#include <span>
#include <vector>

// The non-empty slots at one offset.
struct TSlotGroup {
  std::uint32_t Offset = 0;
  std::uint32_t First = 0;  // in TSlotGroups::Slots
  std::uint32_t Count = 0;
};

inline constexpr std::uint32_t kNoGroup = 0xFFFFFFFF;

struct TSlotGroups {
  std::vector<std::uint32_t> Slots;    // the non-empty slots, by offset; each offset's in table order
  std::vector<TSlotGroup> Groups;      // by offset, each offset once
  std::vector<std::uint32_t> GroupOf;  // for each slot of the table, its group; kNoGroup for an empty one
};

// Groups the slots of the table: a pass over it, and a sort unless its
// offsets already come in order.
TSlotGroups GroupSlots(const TCLUHeader& header);

// The slots of a group, in table order.
std::span<const std::uint32_t> SlotsOf(const TSlotGroups& groups, const TSlotGroup& group);

// The group of an offset; null when no non-empty slot has it.
const TSlotGroup* FindGroup(const TSlotGroups& groups, std::uint32_t offset);
