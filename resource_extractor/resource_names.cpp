/*
 * Matches cluster files to index entries and names what is extracted; table and lookup must
 * upper-case names the same way, or matches are lost.
 */
#include "resource_names.h"

#include "platform.h"
#include "text_format.h"

std::string ClusterBaseName(const std::string& path) {
  std::string name = OsFileName(path);
  const std::size_t dot = name.rfind('.');
  // "a.b.clu" becomes "a.b"; a name without a dot stays whole.
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

TClusterNames ClusterNamesOf(const TRIFInfo& index) {
  TClusterNames names;
  names.First.reserve(index.Clusters.size());
  for (std::size_t k = 0; k < index.Clusters.size(); ++k) {
    std::string name = ClusterName(index.Clusters[k]);
    OsUpperCase(name);
    // An existing key is left alone, so of equal names at 3 and 7, 3 stays.
    names.First.try_emplace(std::move(name), static_cast<int>(k));
  }
  return names;
}

int FindCluster(const TClusterNames& names, const std::string& path) {
  std::string base = ClusterBaseName(path);
  OsUpperCase(base);
  const auto found = names.First.find(base);
  return found == names.First.end() ? -1 : found->second;
}

std::string ResourceFileName(std::uint32_t id, std::size_t section) {
  return Hex8(id) + "." + Decimal(section);
}

std::uint64_t ResourceNameKey(std::uint32_t id, std::size_t section) {
  // Widened before the shift, which a 32-bit size_t could not hold: section 2, id 5 gives
  // 0x200000005.
  return std::uint64_t{section} << 32 | id;
}
