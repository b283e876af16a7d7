// Where the fields of an index lie in its file, so that a rewritten index
// can keep every byte but the ones that change. The layout is fixed by the
// counts (rif.h): no field is found by searching.
#pragma once

#include "rif.h"

#include <cstdint>
#include <vector>

// For each section of cluster k, the file position of its first entry's
// Offset field; entry e's Offset lies 8 * e bytes further, its Size 4 after that.
std::vector<std::uint64_t> SectionRangePositions(const TRIFInfo& index, int k);

// The name the cluster is shown by: its Name up to the first zero byte.
std::string ClusterName(const TCLUInfo& cluster);
