// The plans of speech-repack (speech_repack_plan.h) on tables built in
// memory: the pieces each layout writes, the table entries it patches, the
// problems found, and the samples it names anew.
#include "bytes.h"
#include "console.h"
#include "plan_text.h"
#include "speech_repack_plan.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// A table right after the two offsets, TableOffset 8, and the data after it.
TCLUHeader Table(const std::vector<TSampleEntry>& samples) {
  return {static_cast<std::uint32_t>(8 + 8 * samples.size()), 8, samples};
}

// Replacements by offset, with the size of their stored images.
TSampleReplacements MakeSet(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& replacements) {
  TSampleReplacements set;
  for (const auto& [offset, stored] : replacements) {
    TSampleReplacement& replacement = set[offset];
    replacement.File.Shown = Hex8(offset) + ".wav";
    replacement.File.Path = "edits/" + replacement.File.Shown;
    replacement.File.Used = true;
    replacement.StoredSize = stored;
  }
  return set;
}

struct TSpeechCase {
  std::string Name;
  TCLUHeader Header;
  std::uint64_t FileSize;
  TLayout Layout;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> Replacements;  // offset, stored size
  std::vector<std::string> Pieces;
  std::vector<TRangePatchFields> Patches;  // the table entries rewritten
  std::size_t Replaced;
  std::vector<std::string> Problems;
};

std::string Problem(const std::string& text) {
  return "sp/voices.clu: " + text;
}

std::string TooLarge(const std::string& size) {
  return Problem("the repacked cluster would be " + size +
                 " bytes, but positions in a cluster file end below 2147483648 (2 GiB)");
}

// Slot 0's stored bytes, at 24 + FFFFFFF0 = 8 (a 32-bit sum), cover the
// table; of 16 bytes they hold both entries, of 8 its own alone.
const TCLUHeader kOverTheTable{24, 8, {{0xFFFFFFF0, 16}, {0, 10}}};
const TCLUHeader kOverItsOwnEntry{24, 8, {{0xFFFFFFF0, 8}, {0, 10}}};

// The bytes of the file before its data area, header and table, with the patches written over them.
std::vector<unsigned char> Patched(const TCLUHeader& header, const std::vector<TFilePatch>& patches) {
  std::vector<unsigned char> bytes(header.DataOffset, 0);
  StoreLE32(bytes.data(), header.DataOffset);
  StoreLE32(bytes.data() + 4, header.TableOffset);
  for (std::size_t slot = 0; slot < header.Samples.size(); ++slot) {
    StoreLE32(bytes.data() + header.TableOffset + 8 * slot, header.Samples[slot].Offset);
    StoreLE32(bytes.data() + header.TableOffset + 8 * slot + 4, header.Samples[slot].Size);
  }
  for (const TFilePatch& patch : patches) {
    EXPECT_LE(patch.Position + patch.Bytes.size(), bytes.size()) << "a patch at " << patch.Position;
    for (std::size_t i = 0; i < patch.Bytes.size() && patch.Position + i < bytes.size(); ++i)
      bytes[patch.Position + i] = patch.Bytes[i];
  }
  return bytes;
}

std::vector<TSpeechCase> SpeechCases() {
  return {
      {"AppendKeepsTheFileWhole",
       Table({{0, 100}, {100, 50}, {0, 0}}),
       182,
       TLayout::Append,
       {},
       {"original 0 +182"},
       {},
       0,
       {}},
      {"AppendPutsACodedSampleAfterTheFile",
       Table({{0, 100}, {100, 50}, {0, 0}}),
       182,
       TLayout::Append,
       {{100, 70}},
       {"original 0 +182", "coded 00000064.wav +70"},
       {{16, 150, 70}},
       1,
       {}},
      {"AppendCodesASampleOnceForEverySlotAtItsOffset",
       Table({{0, 100}, {0, 100}, {0, 60}, {100, 10}}),
       150,
       TLayout::Append,
       {{0, 70}},
       {"original 0 +150", "coded 00000000.wav +70"},
       {{8, 110, 70}, {16, 110, 70}, {24, 110, 70}},
       3,
       {}},
      // Empty slots take nothing and are never outside the file, whatever their offset.
      {"AppendLeavesEmptySlotsAsTheyAre",
       Table({{0, 40}, {0xFFFFFFF0, 0}, {0, 0}}),
       72,
       TLayout::Append,
       {{0, 7}},
       {"original 0 +72", "coded 00000000.wav +7"},
       {{8, 40, 7}},
       1,
       {}},
      {"CompactLeavesEmptySlotsAsTheyAre",
       Table({{10, 30}, {0xFFFFFFF0, 0}, {0, 0}}),
       72,
       TLayout::Compact,
       {},
       {"original 0 +32", "original 42 +30"},
       {{8, 0, 30}},
       0,
       {}},
      {"CompactLaysSamplesOutInTableOrder",
       Table({{50, 10}, {0, 50}, {60, 20}}),
       112,
       TLayout::Compact,
       {},
       {"original 0 +32", "original 82 +10", "original 32 +50", "original 92 +20"},
       {{8, 0, 10}, {16, 10, 50}},
       0,
       {}},
      // The slots at one offset share its longest sample; the others are its first bytes.
      {"CompactWritesTheLongestSampleAtAnOffsetOnce",
       Table({{40, 5}, {0, 10}, {0, 30}}),
       77,
       TLayout::Compact,
       {},
       {"original 0 +32", "original 72 +5", "original 32 +30"},
       {{8, 0, 5}, {16, 5, 10}, {24, 5, 30}},
       0,
       {}},
      {"CompactCodesAReplacementWhereItsFirstSlotComes",
       Table({{0, 10}, {20, 30}, {0, 10}}),
       82,
       TLayout::Compact,
       {{0, 7}},
       {"original 0 +32", "coded 00000000.wav +7", "original 52 +30"},
       {{8, 0, 7}, {16, 7, 30}, {24, 0, 7}},
       2,
       {}},
      {"AppendReportsASampleHoldingARewrittenEntry",
       kOverTheTable,
       34,
       TLayout::Append,
       {{0, 7}},
       {"original 0 +34", "coded 00000000.wav +7"},
       {{16, 10, 7}},
       1,
       {Problem("the stored bytes of slot 0 (offset FFFFFFF0, 16 bytes) hold the table entry of slot 1, which the "
                "repack rewrites; repack with --compact, which moves every sample after the table")}},
      {"AppendTakesASampleHoldingNoRewrittenEntry",
       kOverItsOwnEntry,
       34,
       TLayout::Append,
       {{0, 7}},
       {"original 0 +34", "coded 00000000.wav +7"},
       {{16, 10, 7}},
       1,
       {}},
      // Slot 1's stored bytes, at 24 + FFFFFFF8 = 16, begin where the rewritten entry of slot 0 ends.
      {"AppendTakesASampleRightAfterARewrittenEntry",
       {24, 8, {{0, 10}, {0xFFFFFFF8, 8}}},
       34,
       TLayout::Append,
       {{0, 7}},
       {"original 0 +34", "coded 00000000.wav +7"},
       {{8, 10, 7}},
       1,
       {}},
      {"CompactMovesASampleOffTheTable",
       kOverTheTable,
       34,
       TLayout::Compact,
       {{0, 7}},
       {"original 0 +24", "original 8 +16", "coded 00000000.wav +7"},
       {{8, 0, 16}, {16, 16, 7}},
       1,
       {}},
      // Slot 1 ends past the file, slot 2 begins at 40 + 7FFFFFF0; slot 3 lies
      // outside too but is replaced.
      {"ReportsSamplesOutsideTheFile",
       Table({{0, 10}, {100, 50}, {0x7FFFFFF0, 4}, {200, 5}}),
       120,
       TLayout::Append,
       {{200, 6}},
       {"original 0 +120", "coded 000000C8.wav +6"},
       {{32, 80, 6}},
       1,
       {Problem("slot 1 (offset 00000064, 50 bytes) runs past the end of the file (120 bytes); give it a "
                "replacement 00000064.wav or mend the cluster first"),
        Problem("slot 2 (offset 7FFFFFF0, 4 bytes) starts at 2147483648 or beyond, where positions end; give it a "
                "replacement 7FFFFFF0.wav or mend the cluster first")}},
      // Slot 0's sample follows the table in both files: one piece with it.
      {"CompactReportsSamplesOutsideTheFile",
       Table({{0, 10}, {100, 50}}),
       34,
       TLayout::Compact,
       {},
       {"original 0 +34"},
       {},
       0,
       {Problem("slot 1 (offset 00000064, 50 bytes) runs past the end of the file (34 bytes); give it a "
                "replacement 00000064.wav or mend the cluster first")}},
      // Slots 0 and 2 share offset 60, out of offset order with the others.
      {"AppendGivesEverySlotOfAnOffsetItsReplacement",
       Table({{60, 20}, {0, 50}, {60, 20}, {50, 10}, {0, 50}}),
       128,
       TLayout::Append,
       {{60, 9}},
       {"original 0 +128", "coded 0000003C.wav +9"},
       {{8, 80, 9}, {24, 80, 9}},
       2,
       {}},
      // An offset of empty slots alone, one between two offsets, one after them all.
      {"AppendLeavesReplacementsThatNoSlotTakes",
       Table({{20, 5}, {0, 0}, {40, 5}}),
       77,
       TLayout::Append,
       {{0, 3}, {30, 3}, {99, 3}},
       {"original 0 +77"},
       {},
       0,
       {}},
      {"AppendReplacesOnlyTheNonEmptySlotsOfAnOffset",
       Table({{0, 0}, {0, 10}, {0, 0}}),
       42,
       TLayout::Append,
       {{0, 4}},
       {"original 0 +42", "coded 00000000.wav +4"},
       {{16, 10, 4}},
       1,
       {}},
      // Slots 0 and 1 follow the table and each other in both files: one piece;
      // slot 2 does not follow slot 1 in the original.
      {"CompactCopiesSamplesThatFollowEachOtherAsOnePiece",
       Table({{0, 10}, {10, 20}, {40, 5}}),
       77,
       TLayout::Compact,
       {},
       {"original 0 +62", "original 72 +5"},
       {{24, 30, 5}},
       0,
       {}},
      {"CompactJoinsNoPieceAcrossAReplacement",
       Table({{0, 10}, {10, 20}, {30, 5}}),
       67,
       TLayout::Compact,
       {{10, 4}},
       {"original 0 +42", "coded 0000000A.wav +4", "original 62 +5"},
       {{16, 10, 4}, {24, 14, 5}},
       1,
       {}},
      {"AResultOf2GiBIsReported",
       Table({{0, 10}}),
       0x7FFFFFFF,
       TLayout::Append,
       {{0, 1}},
       {"original 0 +2147483647", "coded 00000000.wav +1"},
       {{8, 0x7FFFFFEF, 1}},
       1,
       {TooLarge("2147483648")}},
      {"TheLargestResultIsAccepted",
       Table({{0, 10}}),
       0x7FFFFFFE,
       TLayout::Append,
       {{0, 1}},
       {"original 0 +2147483646", "coded 00000000.wav +1"},
       {{8, 0x7FFFFFEE, 1}},
       1,
       {}},
      // A slot placed at 2^31 or beyond changes nothing: the plan is refused.
      {"ASlotPlacedBeyondPositionsIsLeft",
       Table({{0, 10}, {20, 5}}),
       0x7FFFFFFF,
       TLayout::Append,
       {{0, 1}, {20, 1}},
       {"original 0 +2147483647", "coded 00000000.wav +1", "coded 00000014.wav +1"},
       {{8, 0x7FFFFFE7, 1}},
       2,
       {TooLarge("2147483649")}},
  };
}

class PlanSpeechClusterCase : public testing::TestWithParam<TSpeechCase> {};

TEST_P(PlanSpeechClusterCase, Plan) {
  const TSpeechCase& c = GetParam();
  const TSampleReplacements set = MakeSet(c.Replacements);
  std::vector<std::string> problems;
  const TSpeechPlan plan =
      PlanSpeechCluster("sp/voices.clu", c.Header, GroupSlots(c.Header), c.FileSize, c.Layout, set, problems);
  EXPECT_EQ(PieceTexts(plan.Output), c.Pieces);
  EXPECT_EQ(RangePatchFields(plan.Entries), c.Patches);
  EXPECT_EQ(plan.Replaced, c.Replaced);
  EXPECT_EQ(problems, c.Problems);
  // The changed entries are written as one patch of the table, which gives
  // the bytes that writing each of them would give.
  EXPECT_EQ(plan.Output.Patches.size(), plan.Entries.empty() ? 0u : 1u);
  EXPECT_EQ(Patched(c.Header, plan.Output.Patches), Patched(c.Header, plan.Entries));
}

std::string CaseName(const testing::TestParamInfo<TSpeechCase>& info) {
  return info.param.Name;
}

// A failure names its case rather than dumping its bytes.
void PrintTo(const TSpeechCase& c, std::ostream* out) {
  *out << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanSpeechClusterCase, testing::ValuesIn(SpeechCases()), CaseName);

// Replacements that are the files Tollwen writes (Unchanged) leave their
// slots as if they had none; the renames are the old offsets that move, each
// once, at its first slot, in table order.
struct TRenameCase {
  std::string Name;
  TCLUHeader Header;
  std::uint64_t FileSize;
  TLayout Layout;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> Replacements;  // offset, stored size
  std::vector<std::uint32_t> Unchanged;                               // offsets of replacements Tollwen wrote
  std::vector<std::string> Pieces;
  std::size_t Replaced;
  std::vector<std::string> Renames;  // "SLOT: OLD -> NEW, replaced" or ", moved"
};

std::vector<TRenameCase> RenameCases() {
  return {
      {"AppendCodesOnlyTheEditedReplacement",
       Table({{0, 100}, {100, 50}, {0, 100}}),
       182,
       TLayout::Append,
       {{0, 70}, {100, 40}},
       {0},
       {"original 0 +182", "coded 00000064.wav +40"},
       1,
       {"1: 00000064 -> 00000096, replaced"}},
      {"AppendOfUnchangedReplacementsIsTheOriginal",
       Table({{0, 100}, {100, 50}, {0, 100}}),
       182,
       TLayout::Append,
       {{0, 70}, {100, 40}},
       {0, 100},
       {"original 0 +182"},
       0,
       {}},
      {"CompactLaysOutAnUnchangedSampleAsAnOriginal",
       Table({{50, 10}, {0, 50}, {60, 20}}),
       112,
       TLayout::Compact,
       {{0, 30}},
       {0},
       {"original 0 +32", "original 82 +10", "original 32 +50", "original 92 +20"},
       0,
       {"0: 00000032 -> 00000000, moved", "1: 00000000 -> 0000000A, moved"}},
      // Slot 2 shares slot 0's offset: one rename; slot 0's replacement lands where its sample was.
      {"CompactRenamesAnOffsetOnce",
       Table({{20, 30}, {0, 10}, {20, 30}}),
       82,
       TLayout::Compact,
       {{0, 7}},
       {},
       {"original 0 +32", "original 52 +30", "coded 00000000.wav +7"},
       1,
       {"0: 00000014 -> 00000000, moved", "1: 00000000 -> 0000001E, replaced"}},
      {"CompactKeepsTheNameOfAReplacementThatStaysInPlace",
       Table({{0, 10}, {10, 30}}),
       80,
       TLayout::Compact,
       {{0, 12}},
       {},
       {"original 0 +24", "coded 00000000.wav +12", "original 34 +30"},
       1,
       {"1: 0000000A -> 0000000C, moved"}},
  };
}

class PlanSpeechRenamesCase : public testing::TestWithParam<TRenameCase> {};

TEST_P(PlanSpeechRenamesCase, Plan) {
  const TRenameCase& c = GetParam();
  TSampleReplacements set = MakeSet(c.Replacements);
  for (const std::uint32_t offset : c.Unchanged) set.at(offset).Unchanged = true;
  std::vector<std::string> problems;
  const TSpeechPlan plan =
      PlanSpeechCluster("sp/voices.clu", c.Header, GroupSlots(c.Header), c.FileSize, c.Layout, set, problems);
  EXPECT_EQ(PieceTexts(plan.Output), c.Pieces);
  EXPECT_EQ(plan.Replaced, c.Replaced);
  std::vector<std::string> renames;
  for (const TSampleRename& rename : plan.Renames)
    renames.push_back(std::to_string(rename.Slot) + ": " + Hex8(rename.OldOffset) + " -> " + Hex8(rename.NewOffset) +
                      (rename.Replaced ? ", replaced" : ", moved"));
  EXPECT_EQ(renames, c.Renames);
  EXPECT_EQ(problems, std::vector<std::string>{});
}

void PrintTo(const TRenameCase& c, std::ostream* out) {
  *out << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanSpeechRenamesCase, testing::ValuesIn(RenameCases()),
                         [](const testing::TestParamInfo<TRenameCase>& param) { return param.param.Name; });

}  // namespace
