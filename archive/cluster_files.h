// The cluster files of an index that a list of masks finds, as check and
// repack walk them: every mask in turn, each match once however many masks
// find it, each matched to the cluster of the index it is (as Varnock
// matches them); and the clusters of the index that no mask reached.
// For the program's own thread: a walk that is not silent prints through the
// console; MissingClusters is a pure function.
#pragma once

#include "file.h"
#include "resource_names.h"
#include "rif.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// The files a walk of several masks has met, each known by its identity
// (links followed) or, where the file cannot be looked at, its full path.
struct TMetFiles {
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> Keys;  // volume, file; or the path
};

// True the first time the file at path is met, false for every later time.
bool MeetFile(TMetFiles& met, const std::string& path);

struct TMaskWalk {
  std::vector<std::string> NotFound;       // the masks that matched nothing
  std::vector<std::string> NotAccessible;  // matches that could not be opened
  // For each cluster of the index: some match, opened or not, has its name.
  std::vector<bool> Reached;
  TClusterNames Names;  // of the index walked for, to look up more paths by
};

// The step for each match that could be opened; cluster is the one of the
// index that its base name names, or -1 for none.
using TFoundFileHandler = std::function<void(const std::string& path, TFile& file, int cluster)>;

// Walks the masks in the order given, each in directory order. A match
// that an earlier one is (the same file: the same identity, links
// followed; or, where the file cannot be looked at, the same full path) is
// passed over without a word. Silent keeps the walker's " not found" and
// " not accessible" lines off standard output, for a caller that reports
// the walk its own way.
TMaskWalk WalkMasks(const std::vector<std::string>& masks, const TRIFInfo& index, bool silent,
                    const TFoundFileHandler& handler);

// What keeps a cluster of the index from every cluster file.
enum class TMissingKind {
  NotFound,  // no match has its name
  Shadowed,  // an earlier cluster has its name, so every file of that name is the earlier one
};

struct TMissingCluster {
  std::size_t Cluster = 0;
  TMissingKind Kind = TMissingKind::NotFound;
};

// The clusters of the index that no match reached, in index order.
std::vector<TMissingCluster> MissingClusters(const TRIFInfo& index, const TMaskWalk& walk);

// The line that says so, without its end: "INDEX: cluster NAME: ...".
std::string MissingClusterText(const TRIFInfo& index, const std::string& indexPath, const TMissingCluster& missing);
