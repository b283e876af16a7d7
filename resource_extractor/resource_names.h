// The names of the archive: which cluster of the index a cluster file is,
// matched by its base name without regard to case, the name each resource is
// extracted under, and the number that tells which entries share one. Pure functions of their
// arguments (the system's upper-casing aside), safe from any thread.
#pragma once

#include "rif.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

// The name a cluster file is looked up by: the last component of its full
// path name, cut before its last '.'.
std::string ClusterBaseName(const std::string& path);

// The clusters of an index by their upper-cased names, the first of each
// name: made once, so that a walk of many files looks each one up by its
// name instead of going through the index for each.
struct TClusterNames {
  std::unordered_map<std::string, int> First;
};

TClusterNames ClusterNamesOf(const TRIFInfo& index);

// The first cluster of the index whose name equals the base name of path,
// both upper-cased; -1 when there is none.
int FindCluster(const TClusterNames& names, const std::string& path);

// The output name of a resource: its id as 8 hexadecimal digits, '.', and the
// zero-based section number.
std::string ResourceFileName(std::uint32_t id, std::size_t section);

// The output name as a number: two entries write the same name exactly when
// their keys are equal, since the name spells the id in a fixed 8 digits and
// then the section (below 2^31, as section counts are) without padding.
std::uint64_t ResourceNameKey(std::uint32_t id, std::size_t section);
