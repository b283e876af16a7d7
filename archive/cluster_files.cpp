#include "cluster_files.h"

#include "archive_layout.h"
#include "platform.h"
#include "resource_names.h"
#include "walker.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>

namespace {

// What tells two matches apart: the identity of the file, links followed;
// the normalized full path when it cannot be looked at (a dangling link).
std::tuple<std::uint64_t, std::uint64_t, std::string> KeyOf(const std::string& path) {
  TOsIdentity identity;
  // A system that gives no identity at all (every field 0) gives the path's.
  if (OsIdentity(path, identity) == 0 && identity != TOsIdentity{}) return {identity.Volume, identity.File, ""};
  // A path that cannot be made absolute (the current folder is gone) is
  // known by its text as given.
  std::string absolute;
  if (OsAbsolutePath(path, absolute) != 0) return {0, 0, path};
  const TPathRules rules = OsPathRules();
  return {0, 0, NormalizedPath(SplitAbsolutePath(absolute, rules), rules)};
}

bool SameClusterName(const TCLUInfo& a, const TCLUInfo& b) {
  std::string nameA = ClusterName(a);
  std::string nameB = ClusterName(b);
  if (nameA.size() != nameB.size()) return false;
  OsUpperCase(nameA);
  OsUpperCase(nameB);
  return nameA == nameB;
}

}  // namespace

bool MeetFile(TMetFiles& met, const std::string& path) {
  return met.Keys.insert(KeyOf(path)).second;
}

TMaskWalk WalkMasks(const std::vector<std::string>& masks, const TRIFInfo& index, bool silent,
                    const TFoundFileHandler& handler) {
  TMaskWalk walk;
  walk.Reached.assign(index.Clusters.size(), false);
  walk.Names = ClusterNamesOf(index);
  TMetFiles met;
  const TWalkMisses& printed = PrintedMisses();
  const TWalkMisses misses{[&](const std::string& mask) {
                             if (!silent) printed.NotFound(mask);
                           },
                           [&](const std::string& path, TOsError error) {
                             if (!silent) printed.NotAccessible(path, error);
                             walk.NotAccessible.push_back(path);
                           }};
  const TMatchFilter walked = [&](const std::string& path) {
    if (!MeetFile(met, path)) return false;
    const int k = FindCluster(walk.Names, path);
    if (k >= 0) walk.Reached[static_cast<std::size_t>(k)] = true;
    return true;
  };
  TOpenInputs inputs;
  for (const std::string& mask : masks) {
    const TWalkSummary summary = WalkClusterFiles(
        mask, inputs, misses,
        [&](const std::string& path, TFile& file) { handler(path, file, FindCluster(walk.Names, path)); }, walked);
    if (summary.NotFound) walk.NotFound.push_back(mask);
  }
  return walk;
}

std::vector<TMissingCluster> MissingClusters(const TRIFInfo& index, const TMaskWalk& walk) {
  std::vector<TMissingCluster> missing;
  for (std::size_t k = 0; k < index.Clusters.size(); ++k) {
    if (walk.Reached[k]) continue;
    const bool shadowed =
        std::any_of(index.Clusters.begin(), index.Clusters.begin() + static_cast<std::ptrdiff_t>(k),
                    [&](const TCLUInfo& earlier) { return SameClusterName(earlier, index.Clusters[k]); });
    missing.push_back({k, shadowed ? TMissingKind::Shadowed : TMissingKind::NotFound});
  }
  return missing;
}

std::string MissingClusterText(const TRIFInfo& index, const std::string& indexPath, const TMissingCluster& missing) {
  const std::string head = indexPath + ": cluster " + ClusterName(index.Clusters[missing.Cluster]) + ": ";
  if (missing.Kind == TMissingKind::Shadowed)
    return head + "no cluster file can be it, since an earlier cluster of the index has its name";
  return head + "no cluster file found by the masks";
}
