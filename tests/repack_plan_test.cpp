// The plans of repack (repack_plan.h) on indexes built in memory: which
// pieces each layout writes and which entries change, the problems found,
// the replacements that served nothing, and the patches of the new index.
#include "console.h"
#include "plan_text.h"
#include "repack_plan.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

using TSections = std::vector<std::vector<TResourceEntry>>;
using TChange = std::tuple<std::size_t, std::size_t, std::uint32_t, std::uint32_t>;  // section, entry, offset, size

TCLUInfo Cluster(const std::string& name, const TSections& sections) {
  TCLUInfo cluster;
  std::memcpy(cluster.Name, name.data(), std::min(name.size(), kClusterNameSize));
  cluster.SectionCount = static_cast<std::int32_t>(sections.size());
  for (const std::vector<TResourceEntry>& entries : sections)
    cluster.Sections.push_back({0, static_cast<std::int32_t>(entries.size()), entries});
  return cluster;
}

// Cluster 0 has entries of the same names as the planned cluster 1, so a
// plan made from the wrong one shows.
TRIFInfo IndexOf(const TSections& maps) {
  TRIFInfo index;
  index.Clusters.push_back(Cluster("Other", {{{1, 0, 1}, {2, 1, 1}, {5, 2, 1}, {0x2A, 3, 1}}}));
  index.Clusters.push_back(Cluster("Maps", maps));
  index.ClusterCount = 2;
  return index;
}

struct TReplacementFile {
  std::string Folder;  // empty: the replacements folder itself
  TResourceKey Key;
  std::uint64_t Size = 0;
};

// As ReadReplacements makes it from such files.
TReplacementSet MakeSet(const std::vector<TReplacementFile>& files) {
  TReplacementSet set;
  for (const TReplacementFile& file : files) {
    TReplacementFolder* folder = &set.Common;
    if (!file.Folder.empty()) {
      const auto named = [&](const TReplacementFolder& each) { return each.Name == file.Folder; };
      auto at = std::find_if(set.ClusterFolders.begin(), set.ClusterFolders.end(), named);
      if (at == set.ClusterFolders.end()) {
        TReplacementFolder& added = set.ClusterFolders.emplace_back();
        added.Name = file.Folder;
        for (const char c : file.Folder) added.UpperName += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        set.FolderOf.emplace(added.UpperName, set.ClusterFolders.size() - 1);
        at = set.ClusterFolders.end() - 1;
      }
      folder = &*at;
    }
    const std::string name = Hex8(file.Key.Id) + "." + std::to_string(file.Key.Section);
    TReplacement& replacement = folder->Files[file.Key];
    replacement.Shown = file.Folder.empty() ? name : file.Folder + "/" + name;
    replacement.Path = "repl/" + replacement.Shown;
    replacement.Size = file.Size;
  }
  return set;
}

std::vector<TChange> Changes(const TClusterPlan& plan) {
  std::vector<TChange> changes;
  for (const TEntryChange& change : plan.Changes)
    changes.emplace_back(change.Section, change.Entry, change.Offset, change.Size);
  return changes;
}

struct TClusterCase {
  std::string Name;
  TSections Sections;  // of the planned cluster, Maps
  std::uint64_t FileSize;
  TLayout Layout;
  std::vector<TReplacementFile> Replacements;
  std::vector<std::string> Pieces;
  std::vector<TChange> Changes;
  std::size_t Replaced;
  std::vector<std::string> Problems;
};

std::string Outside(const std::string& entry, const std::string& where, const std::string& at, std::uint64_t fileSize) {
  return "in/maps.clu: " + entry + " (" + where + ") at " + at + " bytes, lies outside the file of " +
         std::to_string(fileSize) + " bytes; give it a replacement or mend the archive first";
}

std::string TooLarge(const std::string& size) {
  return "in/maps.clu: the repacked cluster would be " + size +
         " bytes, but positions in a cluster file end below 2147483648 (2 GiB)";
}

const TSections kThreeEntries{{{0x2A, 0, 30}, {0x2B, 30, 16}}, {{0x2A, 46, 54}}};

std::vector<TClusterCase> ClusterCases() {
  return {
      {"AppendKeepsTheFileWhole", kThreeEntries, 100, TLayout::Append, {}, {"original 0 +100"}, {}, 0, {}},
      {"AppendPutsAReplacementAfterTheFile",
       kThreeEntries,
       100,
       TLayout::Append,
       {{"", {0x2B, 0}, 7}},
       {"original 0 +100", "replacement 0000002B.0 +7"},
       {{0, 1, 100, 7}},
       1,
       {}},
      // The section number is part of the name: 00000005.1 is another file.
      {"AppendWritesAReplacementOnceForAllItsEntries",
       {{{5, 0, 10}, {6, 10, 10}, {5, 20, 10}}, {{5, 30, 10}}},
       40,
       TLayout::Append,
       {{"", {5, 0}, 3}, {"", {5, 1}, 4}},
       {"original 0 +40", "replacement 00000005.0 +3", "replacement 00000005.1 +4"},
       {{0, 0, 40, 3}, {0, 2, 40, 3}, {1, 0, 43, 4}},
       3,
       {}},
      // The folder maps/ is the cluster's own (its name is compared upper-cased).
      {"TheClustersOwnReplacementWins",
       {{{0x2A, 0, 30}}},
       30,
       TLayout::Append,
       {{"", {0x2A, 0}, 3}, {"maps", {0x2A, 0}, 9}},
       {"original 0 +30", "replacement maps/0000002A.0 +9"},
       {{0, 0, 30, 9}},
       1,
       {}},
      {"ACommonReplacementServesEveryCluster",
       {{{0x2A, 0, 30}}},
       30,
       TLayout::Append,
       {{"", {0x2A, 0}, 3}, {"other", {0x2A, 0}, 9}},
       {"original 0 +30", "replacement 0000002A.0 +3"},
       {{0, 0, 30, 3}},
       1,
       {}},
      {"CompactWritesEachRangeOnceInIndexOrder",
       {{{1, 50, 10}, {2, 0, 50}}, {{3, 50, 10}}},
       60,
       TLayout::Compact,
       {},
       {"original 50 +10", "original 0 +50"},
       {{0, 0, 0, 10}, {0, 1, 10, 50}, {1, 0, 0, 10}},
       0,
       {}},
      // Ranges that follow on in the file are one piece.
      {"CompactKeepsEntriesThatStayInPlace", kThreeEntries, 100, TLayout::Compact, {}, {"original 0 +100"}, {}, 0, {}},
      // Ranges are shared only when both offset and size are the same; the
      // second and third follow on, but not from the first.
      {"CompactWritesOverlappingRangesApart",
       {{{1, 0, 20}, {2, 0, 10}, {3, 10, 10}}},
       20,
       TLayout::Compact,
       {},
       {"original 0 +20", "original 0 +20"},
       {{0, 1, 20, 10}, {0, 2, 30, 10}},
       0,
       {}},
      {"CompactKeepsAnEmptyEntryAtTheEnd",
       {{{1, 10, 20}, {2, 30, 0}}},
       30,
       TLayout::Compact,
       {},
       {"original 10 +20"},
       {{0, 0, 0, 20}, {0, 1, 20, 0}},
       0,
       {}},
      // An empty range apart from the others is a piece of its own, and the
      // range after it follows on from it; ranges in reverse order are apart;
      // the first range of a section follows on from the last of the one before.
      {"CompactJoinsOnlyWhatFollowsOn",
       {{{1, 50, 0}, {2, 50, 10}, {3, 40, 10}, {4, 10, 10}}, {{5, 20, 5}}},
       60,
       TLayout::Compact,
       {},
       {"original 50 +10", "original 40 +10", "original 10 +15"},
       {{0, 0, 0, 0}, {0, 1, 0, 10}, {0, 2, 10, 10}, {0, 3, 20, 10}, {1, 0, 30, 5}},
       0,
       {}},
      // A range named twice is written once, and the next range follows on
      // from its one copy.
      {"CompactJoinsAcrossASharedRange",
       {{{1, 8, 10}, {2, 8, 10}, {3, 18, 4}}, {{4, 22, 6}}},
       30,
       TLayout::Compact,
       {},
       {"original 8 +20"},
       {{0, 0, 0, 10}, {0, 1, 0, 10}, {0, 2, 10, 4}, {1, 0, 14, 6}},
       0,
       {}},
      // A replacement between two ranges that follow on in the file keeps
      // them apart.
      {"CompactKeepsRangesAroundAReplacementApart",
       {{{1, 0, 10}, {2, 10, 10}, {3, 20, 10}}},
       30,
       TLayout::Compact,
       {{"", {2, 0}, 4}},
       {"original 0 +10", "replacement 00000002.0 +4", "original 20 +10"},
       {{0, 1, 10, 4}, {0, 2, 14, 10}},
       1,
       {}},
      {"CompactPutsAReplacementWhereItsFirstEntryComes",
       {{{1, 0, 10}, {2, 10, 5}, {1, 40, 10}}},
       50,
       TLayout::Compact,
       {{"", {1, 0}, 4}},
       {"replacement 00000001.0 +4", "original 10 +5"},
       {{0, 0, 0, 4}, {0, 1, 4, 5}, {0, 2, 0, 4}},
       2,
       {}},
      // An entry ending at the end of the file lies inside it; one outside
      // it is refused unless it is replaced.
      {"AppendReportsEntriesOutsideTheFile",
       {{{2, 0x80000000, 0}, {3, 200, 5}, {4, 100, 0}}, {{1, 90, 20}}},
       100,
       TLayout::Append,
       {{"", {3, 0}, 6}},
       {"original 0 +100", "replacement 00000003.0 +6"},
       {{0, 1, 100, 6}},
       1,
       {Outside("00000002.0", "section 0, entry 0", "2147483648, 0", 100),
        Outside("00000001.1", "section 1, entry 0", "90, 20", 100)}},
      {"CompactReportsEntriesOutsideTheFile",
       {{{1, 95, 10}, {2, 0, 5}}},
       100,
       TLayout::Compact,
       {},
       {"original 0 +5"},
       {},
       0,
       {Outside("00000001.0", "section 0, entry 0", "95, 10", 100)}},
      // An entry placed at 2^31 or beyond changes nothing: the plan is refused.
      {"AResultOfMoreThan2GiBIsReported",
       {{{1, 0, 10}, {2, 10, 10}}},
       0x7FFFFFFF,
       TLayout::Append,
       {{"", {1, 0}, 1}, {"", {2, 0}, 1}},
       {"original 0 +2147483647", "replacement 00000001.0 +1", "replacement 00000002.0 +1"},
       {{0, 0, 0x7FFFFFFF, 1}},
       2,
       {TooLarge("2147483649")}},
      {"TheLargestResultIsAccepted",
       {{{1, 0, 10}}},
       0x7FFFFFFE,
       TLayout::Append,
       {{"", {1, 0}, 1}},
       {"original 0 +2147483646", "replacement 00000001.0 +1"},
       {{0, 0, 0x7FFFFFFE, 1}},
       1,
       {}},
      {"AReplacementOf2GiBIsReported",
       {{{1, 0, 10}}},
       10,
       TLayout::Compact,
       {{"", {1, 0}, 0x80000000}},
       {"replacement 00000001.0 +2147483648"},
       {},
       1,
       {TooLarge("2147483648")}},
  };
}

class PlanClusterCase : public testing::TestWithParam<TClusterCase> {};

TEST_P(PlanClusterCase, Plan) {
  const TClusterCase& c = GetParam();
  const TRIFInfo index = IndexOf(c.Sections);
  TReplacementSet set = MakeSet(c.Replacements);
  std::vector<std::string> problems;
  const TClusterFile file{"in/maps.clu", "maps.clu", 1, c.FileSize};
  const TClusterPlan plan = PlanCluster(index, file, c.Layout, set, problems);
  EXPECT_EQ(PieceTexts(plan.Output), c.Pieces);
  EXPECT_TRUE(plan.Output.Patches.empty()) << "the index takes the changes";
  EXPECT_EQ(Changes(plan), c.Changes);
  EXPECT_EQ(plan.Replaced, c.Replaced);
  EXPECT_EQ(problems, c.Problems);
}

std::string CaseName(const testing::TestParamInfo<TClusterCase>& info) {
  return info.param.Name;
}

// A failure names its case rather than dumping its bytes.
void PrintTo(const TClusterCase& c, std::ostream* out) {
  *out << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanClusterCase, testing::ValuesIn(ClusterCases()), CaseName);

// A replacement that holds the entry's own bytes leaves the entry as it
// was: where it is in the append layout, as an original range (shared with
// the entries of that range) in the compact one; it is not counted as
// replaced, and it served its entry. Only an entry inside the file whose
// replacement has its size is compared.
TEST(PlanCluster, AReplacementOfTheEntrysOwnBytesChangesNothing) {
  // In a file of 100 bytes: 0000002C.1 runs past its end.
  const TRIFInfo index = IndexOf({{{0x2A, 0, 30}, {0x2B, 30, 16}, {0x2A, 60, 30}}, {{0x2C, 95, 10}, {0x2D, 0, 30}}});
  struct TAsked {
    std::string Shown;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    bool operator==(const TAsked&) const = default;
  };
  struct TLayoutCase {
    TLayout Layout;
    std::vector<std::string> Pieces;
    std::vector<TChange> Changes;
  };
  const std::vector<TLayoutCase> layouts{
      {TLayout::Append,
       {"original 0 +100", "replacement 0000002B.0 +5", "replacement 0000002A.0 +30", "replacement 0000002C.1 +10"},
       {{0, 1, 100, 5}, {0, 2, 105, 30}, {1, 0, 135, 10}}},
      {TLayout::Compact,
       {"original 0 +30", "replacement 0000002B.0 +5", "replacement 0000002A.0 +30", "replacement 0000002C.1 +10"},
       {{0, 1, 30, 5}, {0, 2, 35, 30}, {1, 0, 65, 10}}},
  };
  for (const TLayoutCase& c : layouts) {
    SCOPED_TRACE(c.Layout == TLayout::Append ? "append" : "compact");
    TReplacementSet set = MakeSet({{"", {0x2A, 0}, 30}, {"", {0x2B, 0}, 5}, {"", {0x2C, 1}, 10}});
    std::vector<TAsked> asked;
    // The bytes at 0 are the replacement's, those at 60 are not.
    const TSameBytes same = [&](const TReplacement& replacement, std::uint64_t offset, std::uint64_t size) {
      asked.push_back({replacement.Shown, offset, size});
      return offset == 0;
    };
    std::vector<std::string> problems;
    const TClusterPlan plan = PlanCluster(index, {"in/maps.clu", "maps.clu", 1, 100}, c.Layout, set, problems, same);
    EXPECT_EQ(asked, (std::vector<TAsked>{{"0000002A.0", 0, 30}, {"0000002A.0", 60, 30}}));
    EXPECT_EQ(PieceTexts(plan.Output), c.Pieces);
    EXPECT_EQ(Changes(plan), c.Changes);
    EXPECT_EQ(plan.Replaced, 3u);
    FindUnusedReplacements(set, problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
  }
}

// A common file that the cluster's own file overrides is no mistake; files
// and folders that serve no entry of a repacked cluster are.
TEST(FindUnusedReplacements, ReportsWhatServedNothing) {
  const TRIFInfo index = IndexOf({{{0x2A, 0, 30}}});
  TReplacementSet set = MakeSet({{"", {0x2A, 0}, 3},
                                 {"", {0x99, 0}, 3},
                                 {"maps", {0x2A, 0}, 9},
                                 {"maps", {0x77, 0}, 9},
                                 {"other", {0x2A, 0}, 5}});
  std::vector<std::string> problems;
  (void)PlanCluster(index, {"in/maps.clu", "maps.clu", 1, 30}, TLayout::Append, set, problems);
  EXPECT_EQ(problems, std::vector<std::string>{});
  FindUnusedReplacements(set, problems);
  EXPECT_EQ(problems, (std::vector<std::string>{"00000099.0: names no entry of a repacked cluster",
                                                "maps/00000077.0: names no entry of its cluster",
                                                "other/: names no repacked cluster"}));
}

// The index of two clusters: Other with one section of two entries, Maps
// with sections of one and two. Its (offset, size) pairs lie at 64 and 72
// (Other), 132, and 152 and 160 (Maps); it ends at 168.
TEST(PlanIndex, PatchesThePairsOfTheChangedEntries) {
  TRIFInfo index;
  index.Clusters.push_back(Cluster("Other", {{{1, 0, 1}, {2, 1, 1}}}));
  index.Clusters.push_back(Cluster("Maps", {{{3, 0, 1}}, {{4, 1, 1}, {5, 2, 1}}}));
  index.ClusterCount = 2;
  std::vector<TClusterPlan> plans(2);
  plans[0].File.Cluster = 1;
  plans[0].Changes = {{1, 1, 500, 7}, {0, 0, 300, 2}};
  plans[1].File.Cluster = 0;
  plans[1].Changes = {{0, 1, 0x01020304, 0xA0B0C0D0}};
  const TPlannedFile file = PlanIndex(index, 168, plans);
  EXPECT_EQ(PieceTexts(file), std::vector<std::string>{"original 0 +168"});
  EXPECT_EQ(RangePatchFields(file),
            (std::vector<TRangePatchFields>{{160, 500, 7}, {132, 300, 2}, {72, 0x01020304, 0xA0B0C0D0}}));
  ASSERT_EQ(file.Patches.size(), 3u);
  EXPECT_EQ(file.Patches[2].Bytes, (std::vector<unsigned char>{0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0}));
}

// Pairs rewritten one after another in the index are one patch, within a
// cluster and from one cluster's plan to the next, but not across a pair
// that stays.
TEST(PlanIndex, JoinsThePatchesOfPairsThatFollowOn) {
  TRIFInfo index;
  index.Clusters.push_back(Cluster("Other", {{{1, 0, 1}, {2, 1, 1}}}));
  index.Clusters.push_back(Cluster("Maps", {{{3, 0, 1}}, {{4, 1, 1}, {5, 2, 1}}}));
  index.ClusterCount = 2;
  std::vector<TClusterPlan> plans(2);
  plans[0].File.Cluster = 0;
  plans[0].Changes = {{0, 0, 10, 1}, {0, 1, 11, 2}};
  plans[1].File.Cluster = 1;
  plans[1].Changes = {{0, 0, 12, 3}, {1, 0, 13, 4}, {1, 1, 14, 5}};
  const TPlannedFile file = PlanIndex(index, 168, plans);
  EXPECT_EQ(PieceTexts(file), std::vector<std::string>{"original 0 +168"});
  const auto pairs = [](const std::vector<std::uint32_t>& values) {
    std::vector<unsigned char> bytes;
    for (const std::uint32_t value : values)
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
    return bytes;
  };
  ASSERT_EQ(file.Patches.size(), 3u);
  EXPECT_EQ(file.Patches[0].Position, 64u);
  EXPECT_EQ(file.Patches[0].Bytes, pairs({10, 1, 11, 2}));
  EXPECT_EQ(file.Patches[1].Position, 132u);
  EXPECT_EQ(file.Patches[1].Bytes, pairs({12, 3}));
  EXPECT_EQ(file.Patches[2].Position, 152u);
  EXPECT_EQ(file.Patches[2].Bytes, pairs({13, 4, 14, 5}));
}

TEST(PlanIndex, WithoutChangesCopiesTheIndex) {
  const TRIFInfo index = IndexOf({{{0x2A, 0, 30}}});
  std::vector<TClusterPlan> plans(1);
  plans[0].File.Cluster = 1;
  const TPlannedFile file = PlanIndex(index, 90, plans);
  EXPECT_EQ(PieceTexts(file), std::vector<std::string>{"original 0 +90"});
  EXPECT_TRUE(file.Patches.empty());
}

}  // namespace
