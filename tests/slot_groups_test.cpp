// The slots of a speech table grouped by offset (slot_groups.h), and the
// matching of replacements against them (speech_replacements.h): several
// slots at one offset, slots out of offset order, empty slots, and
// replacements that no slot takes, before, between and after the offsets.
#include "console.h"
#include "slot_groups.h"
#include "speech_replacements.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TCLUHeader Table(const std::vector<TSampleEntry>& samples) {
  return {static_cast<std::uint32_t>(8 + 8 * samples.size()), 8, samples};
}

// "OFFSET: SLOT SLOT..." for each group, in order.
std::vector<std::string> GroupTexts(const TSlotGroups& groups) {
  std::vector<std::string> texts;
  for (const TSlotGroup& group : groups.Groups) {
    std::string text = std::to_string(group.Offset) + ":";
    for (const std::uint32_t slot : SlotsOf(groups, group)) {
      text += ' ';
      text += std::to_string(slot);
    }
    texts.push_back(text);
  }
  return texts;
}

TEST(GroupSlots, GroupsEachOffsetOnceWithItsSlotsInTableOrder) {
  const struct {
    const char* Name;
    TCLUHeader Header;
    std::vector<std::string> Groups;
  } cases[] = {
      {"no slots", Table({}), {}},
      {"only empty slots", Table({{0, 0}, {7, 0}}), {}},
      {"in offset order", Table({{0, 5}, {5, 5}, {10, 5}}), {"0: 0", "5: 1", "10: 2"}},
      {"out of offset order, an offset three times",
       Table({{60, 20}, {0, 50}, {60, 20}, {50, 10}, {60, 4}}),
       {"0: 1", "50: 3", "60: 0 2 4"}},
      // An empty slot names no file, whatever its offset: it joins no group.
      {"empty slots among them", Table({{9, 0}, {30, 4}, {30, 0}, {9, 2}, {0, 0}}), {"9: 3", "30: 1"}},
      {"the largest offset", Table({{0xFFFFFFFF, 1}, {0, 1}}), {"0: 1", "4294967295: 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSlotGroups groups = GroupSlots(c.Header);
    EXPECT_EQ(GroupTexts(groups), c.Groups);
    ASSERT_EQ(groups.GroupOf.size(), c.Header.Samples.size());
    for (std::size_t slot = 0; slot < c.Header.Samples.size(); ++slot) {
      const std::uint32_t group = groups.GroupOf[slot];
      if (c.Header.Samples[slot].Size == 0) {
        EXPECT_EQ(group, kNoGroup) << "slot " << slot;
        continue;
      }
      ASSERT_LT(group, groups.Groups.size()) << "slot " << slot;
      EXPECT_EQ(groups.Groups[group].Offset, c.Header.Samples[slot].Offset) << "slot " << slot;
      EXPECT_EQ(FindGroup(groups, c.Header.Samples[slot].Offset), &groups.Groups[group]) << "slot " << slot;
    }
  }
}

TEST(GroupSlots, FindsNoGroupForAnOffsetWithoutNonEmptySlots) {
  const TSlotGroups groups = GroupSlots(Table({{20, 5}, {40, 0}, {60, 5}}));
  for (const std::uint32_t offset : {0u, 19u, 21u, 40u, 59u, 61u, 0xFFFFFFFFu})
    EXPECT_EQ(FindGroup(groups, offset), nullptr) << offset;
}

TSampleReplacements Named(const std::vector<std::uint32_t>& offsets) {
  TSampleReplacements set;
  for (const std::uint32_t offset : offsets) set[offset].File.Shown = Hex8(offset) + ".wav";
  return set;
}

TEST(MatchSampleReplacements, TakesEachReplacementByTheGroupOfItsOffset) {
  // Offsets 20 (slots 3, 0), 40 (slot 1), 60 (slot 4); 0 and 30 only empty slots.
  const TCLUHeader header = Table({{20, 5}, {40, 5}, {0, 0}, {20, 9}, {60, 5}, {30, 0}});
  const TSlotGroups groups = GroupSlots(header);
  // Before every offset, one with only an empty slot, between two, at each, after every one.
  TSampleReplacements set = Named({0, 10, 20, 30, 40, 50, 60, 70});
  std::vector<std::string> problems;
  MatchSampleReplacements(groups, "c.clu", set, problems);
  for (const auto& [offset, replacement] : set) {
    SCOPED_TRACE(offset);
    const bool taken = offset == 20 || offset == 40 || offset == 60;
    EXPECT_EQ(replacement.File.Used, taken);
    if (!taken) {
      EXPECT_EQ(replacement.Group, kNoGroup);
      continue;
    }
    ASSERT_LT(replacement.Group, groups.Groups.size());
    EXPECT_EQ(groups.Groups[replacement.Group].Offset, offset);
  }
  const auto slotsOf20 = SlotsOf(groups, groups.Groups[set.at(20).Group]);
  EXPECT_EQ(std::vector<std::uint32_t>(slotsOf20.begin(), slotsOf20.end()), (std::vector<std::uint32_t>{0, 3}));
  std::vector<std::string> expected;
  for (const std::uint32_t offset : {0u, 10u, 30u, 50u, 70u})
    expected.push_back(Hex8(offset) + ".wav: names no sample of c.clu (no slot at offset " + Hex8(offset) +
                       " holds one)");
  EXPECT_EQ(problems, expected);
}

TEST(TakenByGroup, GivesEachGroupItsReplacementUnlessItIsUnchanged) {
  const TSlotGroups groups = GroupSlots(Table({{40, 5}, {20, 5}, {60, 5}, {20, 3}}));  // groups 20, 40, 60
  TSampleReplacements set = Named({5, 20, 40, 70});
  set.at(40).Unchanged = true;
  const std::vector<const TSampleReplacement*> taken = TakenByGroup(groups, set);
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0], &set.at(20));
  EXPECT_EQ(taken[1], nullptr);  // Tollwen's own file: its slots keep their sample
  EXPECT_EQ(taken[2], nullptr);  // no replacement
}

}  // namespace
