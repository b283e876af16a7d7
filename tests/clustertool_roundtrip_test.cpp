// The main guarantee of clustertool repack, on a few hundred random archives
// (clustertool_archive.h), in both layouts: Varnock, run on the repacked
// archive, writes under every output name exactly the bytes of the
// replacement that applies, and the original bytes otherwise, a later
// cluster replacing an earlier one as Varnock walks them. Around it: check
// finds exactly the entries outside their files and the clusters without a
// file, and no entry outside its file in a repacked archive; Varnock on the
// original gives what the model says, so that the model is Varnock's; a
// repack refuses an archive with a bad replacement, an entry outside its
// file that takes none, or (without --partial) a cluster without a file,
// lists each and writes nothing; the inputs never change. The outputs keep
// the layout of the inputs below the folder that holds them all. In the
// append layout the new index differs from the old only in the fields of
// entries that take a replacement (one the same as their own bytes leaves
// them as they were) and each cluster file begins with its original bytes;
// in the compact layout every byte of a cluster file belongs to an entry.
//
// Each archive comes from a seed, which every failure message shows; the
// environment entry CLUSTERTOOL_SEED=N runs that one seed alone.
#include "archive_writer.h"
#include "clustertool_archive.h"
#include "clustertool_e2e.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "varnock_e2e.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kShards = 12;
constexpr int kSeedsPerShard = 25;
// Under wine every run takes a good part of a second.
constexpr int kWindowsSeedsPerShard = 2;

enum class TLayoutMode { Append, Compact };

struct TRepackRun {
  TLayoutMode Mode = TLayoutMode::Append;
  std::string Folder;
  bool Quiet = false;
  bool OptionsLast = false;  // the options after the operands
  bool Stale = false;        // the output folder is there already, with files in it
  bool Partial = false;      // --partial
};

// Where a repack puts the index and the cluster files: the index in in/
// beside them puts both in the output folder itself; the index in meta/
// keeps both folders.
std::string OutputIndex(const TRandomArchive& archive, const TRepackRun& run) {
  if (archive.IndexPath.starts_with(std::string(kClusterFolder) + "/")) return run.Folder + "/" + archive.IndexName();
  return run.Folder + "/" + archive.IndexPath;
}
std::string OutputClusterFolder(const TRandomArchive& archive, const TRepackRun& run) {
  if (archive.IndexPath.starts_with(std::string(kClusterFolder) + "/")) return run.Folder;
  return run.Folder + "/" + kClusterFolder;
}

// The line check and repack give a cluster that the mask leaves out.
std::string LeftOutText(const TRandomArchive& archive, std::size_t cluster) {
  return ProgramPath(archive.IndexPath) + ": cluster " + archive.Clusters[cluster].Layout.Name + ": " +
         (Shadowed(archive, cluster) ? "no cluster file can be it, since an earlier cluster of the index has its name"
                                     : "no cluster file found by the masks");
}

// What a stale output folder holds besides the outputs: kept as it is.
const char* const kNotes = "notes.txt";

TTree Without(TTree tree, const std::string& folder) {
  std::erase_if(tree, [&](const auto& item) { return item.first == folder || item.first.starts_with(folder + "/"); });
  return tree;
}

TTree TreeOf(const TNamedBytes& files) {
  TTree tree;
  for (const auto& [name, bytes] : files) tree[name] = FileNode(bytes);
  return tree;
}

std::string ClusterPath(const std::string& name) {
  return ProgramPath(std::string(kClusterFolder) + "/" + name);
}

class RoundTrip : public ClustertoolTest, public ::testing::WithParamInterface<int> {
 protected:
  void ClearWork() const {
    for (const auto& entry : fs::directory_iterator(Work)) fs::remove_all(entry.path());
  }

  void CheckArchive(const TRandomArchive& archive);
  void CheckOriginal(const TRandomArchive& archive, const std::vector<std::string>& inOrder);
  void CheckRepack(const TRandomArchive& archive, const TRepackRun& run, const std::vector<std::string>& inOrder);
  void CheckRepackedArchive(const TRandomArchive& archive, const TRepackRun& run,
                            const std::vector<std::string>& inOrder, std::string& summary);

  // Runs Varnock in a fresh folder x with the index and the mask folder/*,
  // and gives what it wrote.
  TTree ExtractWithVarnock(const std::string& indexPath, const std::string& folder) const {
    const fs::path output = Work / "x";
    fs::remove_all(output);
    fs::create_directory(output);
    TRunOptions options{.WorkingDirectory = output.string(), .Environment = ProgramEnvironment()};
    const TRunResult result =
        RunProgram(Varnock(), {ProgramPath("../" + indexPath), ProgramPath("../" + folder + "/*")}, options);
    EXPECT_TRUE(result.Exited && result.ExitStatus == 0)
        << "Varnock ended with " << DescribeEnd(result) << ": " << result.Stderr;
    EXPECT_EQ(result.Stderr, "");
    TTree tree = ScanTree(output);
    fs::remove_all(output);
    return tree;
  }
};

void RoundTrip::CheckOriginal(const TRandomArchive& archive, const std::vector<std::string>& inOrder) {
  const std::string index = ProgramPath(archive.IndexPath);
  const std::vector<TEntryPlace> pastEnd = EntriesPastTheEnd(archive);
  // check lists every entry outside its file, one line each.
  const TRunResult check = RunTool({"check", index, ClusterPath("*")});
  const std::vector<std::size_t> leftOut = LeftOut(archive);
  CheckToolReport(check, pastEnd.empty() && leftOut.empty() ? 0 : 1, {});
  // ... and every cluster without a file.
  for (const std::size_t c : leftOut)
    EXPECT_EQ(LinesWithAll(check.Stdout, {LeftOutText(archive, c)}), 1u) << check.Stdout;
  std::size_t listed = 0;
  std::set<std::pair<std::size_t, std::string>> seen;
  for (const TEntryPlace& place : pastEnd) {
    const std::string name = OutputName(place, EntryAt(archive, place));
    if (!seen.insert({place.Cluster, name}).second) continue;
    std::size_t entries = 0;
    for (const TEntryPlace& other : pastEnd)
      entries += other.Cluster == place.Cluster && OutputName(other, EntryAt(archive, other)) == name ? 1u : 0u;
    const std::string path = ClusterPath(archive.Clusters[place.Cluster].FileName);
    EXPECT_EQ(LinesWithAll(check.Stdout, {path + ": ", name}), entries)
        << "check lists " << name << " of " << path << " once for each entry outside the file:\n"
        << check.Stdout;
    listed += entries;
  }
  EXPECT_EQ(listed, pastEnd.size());

  // Varnock gives what the model says (when it can extract every entry).
  if (pastEnd.empty()) {
    const std::string differences = DescribeTreeDifferences(TreeOf(ExpectedExtraction(archive, inOrder, false)),
                                                            ExtractWithVarnock(archive.IndexPath, kClusterFolder));
    EXPECT_EQ(differences, "") << "Varnock on the original archive:\n" << differences;
  }
}

void RoundTrip::CheckRepackedArchive(const TRandomArchive& archive, const TRepackRun& run,
                                     const std::vector<std::string>& inOrder, std::string& summary) {
  const TBytes oldIndex = archive.IndexBytes();
  const TBytes newIndex = ReadFile(OutputIndex(archive, run));
  std::vector<TReadCluster> before;
  std::vector<TReadCluster> after;
  ASSERT_TRUE(ReadIndexImage(oldIndex, before));
  ASSERT_TRUE(ReadIndexImage(newIndex, after)) << "the new index is whole";
  ASSERT_EQ(newIndex.size(), oldIndex.size()) << "the new index has the size of the old";
  ASSERT_EQ(after.size(), before.size());

  // Only the fields of entries that may move may differ: in the append
  // layout those of replaced entries, in the compact one those of any entry
  // of a repacked cluster.
  std::vector<bool> mayDiffer(oldIndex.size(), false);
  std::size_t changed = 0;
  for (std::size_t c = 0; c < before.size(); ++c) {
    ASSERT_EQ(after[c].Sections.size(), before[c].Sections.size());
    for (std::size_t s = 0; s < before[c].Sections.size(); ++s) {
      ASSERT_EQ(after[c].Sections[s].Entries.size(), before[c].Sections[s].Entries.size());
      for (std::size_t e = 0; e < before[c].Sections[s].Entries.size(); ++e) {
        const TReadEntry& old = before[c].Sections[s].Entries[e];
        const TReadEntry& now = after[c].Sections[s].Entries[e];
        const bool movable =
            archive.Clusters[c].Repacked && (run.Mode == TLayoutMode::Compact || TakesReplacement(archive, {c, s, e}));
        if (movable)
          for (std::size_t i = 0; i < 8; ++i) mayDiffer[old.FieldsAt + i] = true;
        changed += old.Offset != now.Offset || old.Size != now.Size ? 1u : 0u;
      }
    }
  }
  for (std::size_t i = 0; i < oldIndex.size(); ++i) {
    if (oldIndex[i] == newIndex[i] || mayDiffer[i]) continue;
    ADD_FAILURE() << "the new index differs from the old at byte " << i << ", which belongs to no entry that moves";
    break;
  }

  std::string clusterLines;
  for (const std::string& name : inOrder) {
    for (std::size_t c = 0; c < archive.Clusters.size(); ++c) {
      const TArchiveCluster& cluster = archive.Clusters[c];
      if (!cluster.Repacked || cluster.FileName != name) continue;
      SCOPED_TRACE("cluster file " + name);
      const std::string path = OutputClusterFolder(archive, run) + "/" + name;
      const TBytes bytes = ReadFile(path);
      std::vector<bool> covered(bytes.size(), false);
      std::set<const TReplacementFile*> used;
      std::set<std::pair<std::uint32_t, std::uint32_t>> kept;  // the ranges of entries without replacements
      std::size_t replaced = 0;
      for (std::size_t s = 0; s < cluster.Layout.Sections.size(); ++s) {
        for (std::size_t e = 0; e < cluster.Layout.Sections[s].Entries.size(); ++e) {
          const TReadEntry& now = after[c].Sections[s].Entries[e];
          if (TakesReplacement(archive, {c, s, e})) {
            used.insert(ReplacementOf(archive, {c, s, e}));
            ++replaced;
          } else {
            const TEntryLayout& entry = cluster.Layout.Sections[s].Entries[e];
            kept.insert({entry.Offset, entry.Size});
          }
          ASSERT_LE(std::uint64_t{now.Offset} + now.Size, bytes.size())
              << "section " << s << ", entry " << e << " lies inside the new file";
          EXPECT_EQ(Slice(bytes, now.Offset, now.Size), ExpectedBytes(archive, {c, s, e}))
              << "the bytes of section " << s << ", entry " << e;
          for (std::uint32_t i = 0; i < now.Size; ++i) covered[now.Offset + i] = true;
        }
      }
      std::uint64_t appended = 0;
      for (const TReplacementFile* file : used) appended += file->Bytes.size();
      if (run.Mode == TLayoutMode::Append) {
        EXPECT_EQ(bytes.size(), cluster.Bytes.size() + appended)
            << "the original file, then each replacement it takes once";
        EXPECT_TRUE(bytes.size() >= cluster.Bytes.size() &&
                    std::equal(cluster.Bytes.begin(), cluster.Bytes.end(), bytes.begin()))
            << "the new file begins with the original bytes";
      } else {
        std::uint64_t ranges = 0;
        for (const auto& range : kept) ranges += range.second;
        EXPECT_LE(bytes.size(), ranges + appended) << "each range and each replacement is written once";
        const auto loose = std::find(covered.begin(), covered.end(), false);
        EXPECT_EQ(loose, covered.end()) << "byte " << (loose - covered.begin())
                                        << " of the compact file belongs to no entry";
      }
      clusterLines += ToolLine(ProgramPath(path) + ": " + CountOf(bytes.size(), "byte", "bytes") + ", " +
                               CountOf(replaced, "entry", "entries") + " replaced");
    }
  }
  summary = clusterLines +
            ToolLine(ProgramPath(OutputIndex(archive, run)) + ": " + CountOf(changed, "entry", "entries") + " changed");
}

void RoundTrip::CheckRepack(const TRandomArchive& archive, const TRepackRun& run,
                            const std::vector<std::string>& inOrder) {
  SCOPED_TRACE(std::string(run.Mode == TLayoutMode::Append ? "append layout" : "compact layout") +
               (run.Partial ? ", --partial" : ""));
  const std::string index = ProgramPath(archive.IndexPath);
  const std::string clusterFolder = OutputClusterFolder(archive, run);
  // A stale output folder: an old index and an old cluster file, which are
  // replaced; a note and a file under the first temporary name, which stay.
  TNamedBytes stale;
  std::string firstCluster;
  for (const TArchiveCluster& cluster : archive.Clusters)
    if (cluster.Repacked && firstCluster.empty()) firstCluster = cluster.FileName;
  if (run.Stale) {
    stale = {{run.Folder + "/" + kNotes, Text("kept")},
             {OutputIndex(archive, run), Text("an old index")},
             {clusterFolder + "/" + firstCluster, Text("an old cluster file")},
             {clusterFolder + "/" + firstCluster + ".clustertool-0.tmp", Text("not the program's")}};
    for (const auto& [name, bytes] : stale) WriteFile(name, bytes);
  }
  const TTree before = ScanTree(Work);

  std::vector<std::string> options;
  if (run.Mode == TLayoutMode::Compact) options.push_back("--compact");
  if (run.Quiet) options.push_back(archive.Seed % 2 == 0 ? "--quiet" : "-q");
  if (run.Partial) options.push_back("--partial");
  std::vector<std::string> arguments{"repack"};
  if (!run.OptionsLast) arguments.insert(arguments.end(), options.begin(), options.end());
  for (const std::string& operand : {index, ClusterPath("*"), std::string(kReplacementFolder), run.Folder})
    arguments.push_back(operand);
  if (run.OptionsLast) arguments.insert(arguments.end(), options.begin(), options.end());
  const TRunResult result = RunTool(arguments);

  // What is said before anything is written: the files of no cluster, and
  // with --partial the clusters left out.
  std::string saidFirst;
  const std::vector<std::size_t> leftOut = LeftOut(archive);
  if (!run.Quiet) {
    for (const std::string& name : inOrder)
      if (std::none_of(archive.Clusters.begin(), archive.Clusters.end(),
                       [&](const TArchiveCluster& cluster) { return cluster.Repacked && cluster.FileName == name; }))
        saidFirst += ToolLine(ClusterPath(name) + " does not match " + index + ": not repacked");
    if (run.Partial)
      for (const std::size_t c : leftOut) saidFirst += ToolLine(LeftOutText(archive, c));
  }

  if (MustRefuse(archive) || (!run.Partial && !leftOut.empty())) {
    std::vector<std::string> names = archive.Refusals;
    for (const TEntryPlace& place : EntriesPastTheEnd(archive))
      if (ReplacementOf(archive, place) == nullptr)
        names.push_back(ClusterPath(archive.Clusters[place.Cluster].FileName));
    if (!run.Partial)
      for (const std::size_t c : leftOut) names.push_back(LeftOutText(archive, c));
    CheckToolReport(result, 1, names);
    EXPECT_EQ(result.Stdout, saidFirst);
    // One line for each entry outside its file that takes no replacement.
    for (const TEntryPlace& place : EntriesPastTheEnd(archive)) {
      const std::string name = OutputName(place, EntryAt(archive, place));
      const std::string path = ClusterPath(archive.Clusters[place.Cluster].FileName);
      std::size_t entries = 0;
      for (const TEntryPlace& other : EntriesPastTheEnd(archive))
        entries += other.Cluster == place.Cluster && ReplacementOf(archive, other) == nullptr &&
                           OutputName(other, EntryAt(archive, other)) == name
                       ? 1u
                       : 0u;
      EXPECT_EQ(LinesWithAll(result.Stderr, {path, name}), entries)
          << "the report lists " << name << " of " << path << " once for each entry outside the file "
          << "that takes no replacement:\n"
          << result.Stderr;
    }
    // A replacement that serves its cluster is no problem.
    for (const TReplacementFile& file : archive.Replacements) {
      if (file.Folder.empty()) continue;
      EXPECT_EQ(result.Stderr.find(file.Folder + "/" + file.Name), std::string::npos)
          << file.Folder << "/" << file.Name << " serves its cluster: " << result.Stderr;
    }
    const std::string differences = DescribeTreeDifferences(before, ScanTree(Work));
    EXPECT_EQ(differences, "") << "nothing is written:\n" << differences;
    return;
  }

  CheckToolReport(result, 0, {});
  const std::string differences =
      DescribeTreeDifferences(Without(before, run.Folder), Without(ScanTree(Work), run.Folder));
  EXPECT_EQ(differences, "") << "the inputs stay as they were:\n" << differences;
  if (::testing::Test::HasFailure()) return;

  // The output folder holds the index, every repacked cluster file and what
  // was there besides; no temporary file is left.
  std::set<std::string> expectedNames{OutputIndex(archive, run)};
  std::vector<std::string> outputs{OutputIndex(archive, run)};
  for (const TArchiveCluster& cluster : archive.Clusters) {
    if (!cluster.Repacked) continue;
    expectedNames.insert(clusterFolder + "/" + cluster.FileName);
    outputs.push_back(clusterFolder + "/" + cluster.FileName);
  }
  for (const auto& [name, bytes] : stale) {
    if (expectedNames.insert(name).second) {
      EXPECT_EQ(ReadFile(name), bytes) << name << " is left as it was";
    }
  }
  std::set<std::string> names;
  for (const auto& [name, node] : ScanTree(Work / run.Folder))
    if (node.Kind != TNode::TKind::Directory) names.insert(run.Folder + "/" + name);
  EXPECT_EQ(names, expectedNames) << "the files in the output folder";
  ExpectNewFiles(outputs);

  std::string summary;
  CheckRepackedArchive(archive, run, inOrder, summary);
  if (::testing::Test::HasFatalFailure()) return;
  // Said even with --quiet: the archive written is not whole.
  const std::string leftOutLine =
      leftOut.empty() ? ""
                      : ToolLine(CountOf(leftOut.size(), "cluster", "clusters") + " left out, " +
                                 (leftOut.size() == 1 ? "its" : "their") + " entries kept as they were");
  EXPECT_EQ(result.Stdout, (run.Quiet ? "" : saidFirst + summary) + leftOutLine);

  // What Varnock extracts from the new archive.
  const std::string extracted =
      DescribeTreeDifferences(TreeOf(ExpectedExtraction(archive, DirectoryOrder(clusterFolder), true)),
                              ExtractWithVarnock(OutputIndex(archive, run), clusterFolder));
  EXPECT_EQ(extracted, "") << "Varnock on the repacked archive:\n" << extracted;

  // Every entry of the new archive lies inside its file; what was left out
  // still has no file.
  const TRunResult check =
      RunTool({"check", ProgramPath(OutputIndex(archive, run)), ProgramPath(clusterFolder + "/*")});
  CheckToolReport(check, leftOut.empty() ? 0 : 1, {});
  EXPECT_TRUE(check.Stdout.ends_with(
      ToolLine(leftOut.empty() ? "no problems" : CountOf(leftOut.size(), "problem", "problems"))))
      << check.Stdout;
}

void RoundTrip::CheckArchive(const TRandomArchive& archive) {
  LayOut(archive.Inputs());
  const std::vector<std::string> inOrder = DirectoryOrder(kClusterFolder);
  CheckOriginal(archive, inOrder);
  const std::uint32_t seed = archive.Seed;
  CheckRepack(archive, {TLayoutMode::Append, "outa", seed % 4 == 1, seed % 5 == 2, seed % 3 == 0, seed % 2 == 0},
              inOrder);
  CheckRepack(archive, {TLayoutMode::Compact, "outc", seed % 4 == 2, seed % 5 == 3, seed % 3 == 1, seed % 2 == 1},
              inOrder);
}

TEST_P(RoundTrip, VarnockGetsTheReplacementsAndTheOriginalBytes) {
  std::vector<std::uint32_t> seeds;
  if (const char* only = std::getenv("CLUSTERTOOL_SEED")) {
    if (GetParam() != 0) GTEST_SKIP() << "CLUSTERTOOL_SEED runs one seed, in shard 0";
    seeds.push_back(static_cast<std::uint32_t>(std::strtoul(only, nullptr, 10)));
  } else {
    const int count = WindowsPrograms() ? kWindowsSeedsPerShard : kSeedsPerShard;
    for (int i = 0; i < count; ++i) seeds.push_back(static_cast<std::uint32_t>(GetParam() * 1000 + i));
  }
  for (const std::uint32_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (CLUSTERTOOL_SEED=" + std::to_string(seed) + " runs it alone)");
    ClearWork();
    CheckArchive(RandomArchive(seed));
    if (HasFailure()) break;  // the first archive that fails says enough
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, RoundTrip, ::testing::Range(0, kShards));

// The archives cover what the round trip is about; a generator that lost a
// kind of archive would leave the property unchecked for it.
TEST(RandomArchives, CoverEveryKindOfArchive) {
  std::size_t refused = 0, pastEndReplaced = 0, sharedNames = 0, twins = 0, ownFolders = 0, otherCase = 0, empty = 0,
              bad = 0, shadowed = 0, leftOut = 0, unchanged = 0;
  for (int shard = 0; shard < kShards; ++shard) {
    for (int i = 0; i < kSeedsPerShard; ++i) {
      const TRandomArchive archive = RandomArchive(static_cast<std::uint32_t>(shard * 1000 + i));
      refused += MustRefuse(archive) ? 1u : 0u;
      leftOut += !LeftOut(archive).empty() && !MustRefuse(archive) ? 1u : 0u;
      bad += archive.Refusals.empty() ? 0u : 1u;
      bool replacedPastEnd = false;
      for (const TEntryPlace& place : EntriesPastTheEnd(archive))
        replacedPastEnd = replacedPastEnd || ReplacementOf(archive, place) != nullptr;
      pastEndReplaced += replacedPastEnd && !MustRefuse(archive) ? 1u : 0u;
      std::set<std::string> names;
      bool shared = false;
      for (std::size_t c = 0; c < archive.Clusters.size(); ++c) {
        const TArchiveCluster& cluster = archive.Clusters[c];
        twins += !cluster.Repacked && cluster.FileName.empty() &&
                         std::any_of(archive.Clusters.begin(), archive.Clusters.end(),
                                     [&](const TArchiveCluster& other) {
                                       return other.Repacked && Upper(other.Layout.Name) == Upper(cluster.Layout.Name);
                                     })
                     ? 1u
                     : 0u;
        if (!cluster.Repacked) continue;
        std::set<std::string> own;
        for (std::size_t s = 0; s < cluster.Layout.Sections.size(); ++s)
          for (std::size_t e = 0; e < cluster.Layout.Sections[s].Entries.size(); ++e) {
            const TEntryLayout& entry = cluster.Layout.Sections[s].Entries[e];
            own.insert(OutputName({c, s, e}, entry));
            empty += entry.Size == 0 ? 1u : 0u;
            unchanged +=
                ReplacementOf(archive, {c, s, e}) != nullptr && !TakesReplacement(archive, {c, s, e}) && entry.Size != 0
                    ? 1u
                    : 0u;
          }
        for (const std::string& name : own) shared = !names.insert(name).second || shared;
      }
      sharedNames += shared ? 1u : 0u;
      for (const std::string& folder : archive.Folders) {
        ++ownFolders;
        otherCase += std::none_of(archive.Clusters.begin(), archive.Clusters.end(),
                                  [&](const TArchiveCluster& cluster) { return cluster.Layout.Name == folder; })
                         ? 1u
                         : 0u;
      }
      // A file for every cluster that the own folders override everywhere.
      for (const TReplacementFile& file : archive.Replacements) {
        if (!file.Folder.empty()) continue;
        bool serves = false;
        for (std::size_t c = 0; c < archive.Clusters.size(); ++c)
          for (std::size_t s = 0; s < archive.Clusters[c].Layout.Sections.size(); ++s)
            for (std::size_t e = 0; e < archive.Clusters[c].Layout.Sections[s].Entries.size(); ++e)
              serves = serves || ReplacementOf(archive, {c, s, e}) == &file;
        shadowed += serves ? 0u : 1u;
      }
    }
  }
  const std::size_t total = kShards * kSeedsPerShard;
  EXPECT_GE(refused, total / 20) << "refused archives";
  EXPECT_LE(refused, total / 2) << "refused archives";
  EXPECT_GE(pastEndReplaced, total / 20) << "archives whose entries outside their files all take replacements";
  EXPECT_GE(sharedNames, total / 10) << "archives with an output name in two clusters";
  EXPECT_GE(twins, total / 20) << "second clusters of a name";
  EXPECT_GE(ownFolders, total / 4) << "cluster folders";
  EXPECT_GE(otherCase, ownFolders / 3) << "cluster folders named in another case";
  EXPECT_GE(empty, total / 4) << "empty entries";
  EXPECT_GE(bad, total / 20) << "archives with bad replacements";
  EXPECT_GE(shadowed, 5u) << "files for every cluster that own folders override";
  EXPECT_GE(leftOut, total / 10) << "archives that only --partial repacks";
  EXPECT_GE(unchanged, 10u) << "non-empty entries whose replacement is the same as their own bytes";
}

}  // namespace
