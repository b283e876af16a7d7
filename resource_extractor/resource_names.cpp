/*
 * Turns a path into a cluster's position in the index, and an entry's id and section into matching
 * text and numeric names.
 */
#include "resource_names.h"

#include "platform.h"
#include "text_format.h"

std::string ClusterBaseName(const std::string& path) {
  std::string name = OsFileName(path);
  const std::size_t dot = name.rfind('.');
  // "a.b.clu" becomes "a.b"; ".clu" becomes empty.
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

int FindCluster(const TRIFInfo& index, const std::string& path) {
  std::string base = ClusterBaseName(path);
  OsUpperCase(base);
  for (std::size_t k = 0; k < index.Clusters.size(); ++k) {
    std::string name = ClusterName(index.Clusters[k]);
    // Checked before upper-casing name, so a match relies on OsUpperCase keeping lengths.
    if (name.size() != base.size()) continue;
    OsUpperCase(name);
    if (name == base) return static_cast<int>(k);
  }
  return -1;
}

std::string ResourceFileName(std::uint32_t id, std::size_t section) {
  return Hex8(id) + "." + Decimal(section);
}

std::uint64_t ResourceNameKey(std::uint32_t id, std::size_t section) {
  // Widened first, so the shift keeps the section: section 1, id 0x2A gives 0x10000002A.
  return std::uint64_t{section} << 32 | id;
}
