/*
 * Computes field positions in an index file by adding up the sizes its counts imply, and extracts
 * a cluster's printable name. Both work on the index in memory and read no file.
 */
#include "index_layout.h"

#include <cstring>

std::vector<std::uint64_t> SectionRangePositions(const TRIFInfo& index, int k) {
  std::uint64_t position = 4 + 4 * std::uint64_t{index.Clusters.size()};
  std::vector<std::uint64_t> starts;
  for (std::size_t c = 0; c < index.Clusters.size(); ++c) {
    const TCLUInfo& cluster = index.Clusters[c];
    position += kClusterNameSize + 4 + 4 * std::uint64_t{cluster.Sections.size()};
    for (const TSection& section : cluster.Sections) {
      const std::uint64_t entries = section.Entries.size();
      position += 4 + 4 * entries;  // the entry count, then the ids
      // Recorded between the ids and the 8-byte offset and size pairs. For one cluster with one
      // section of 3 entries, this is 8 + (kClusterNameSize + 8) + 16. A k that matches no cluster
      // gives an empty list.
      if (static_cast<int>(c) == k) starts.push_back(position);
      position += 8 * entries;
    }
    if (static_cast<int>(c) == k) break;
  }
  return starts;
}

std::string ClusterName(const TCLUInfo& cluster) {
  const auto* end = static_cast<const unsigned char*>(std::memchr(cluster.Name, 0, kClusterNameSize));
  // A name that fills the whole field has no zero byte, so its length is the field's.
  const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - cluster.Name) : kClusterNameSize;
  return std::string(reinterpret_cast<const char*>(cluster.Name), length);
}
