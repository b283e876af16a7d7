#include "extract_resources.h"

#include "console.h"
#include "copy.h"
#include "fail.h"

#include <cstring>
#include <memory>

std::string ClusterBaseName(const std::string& path) {
  std::string name = OsFileName(path);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

int FindCluster(const TRIFInfo& index, const std::string& path) {
  std::string base = ClusterBaseName(path);
  OsUpperCase(base);
  std::string name;
  for (std::size_t k = 0; k < index.Clusters.size(); ++k) {
    const unsigned char* stored = index.Clusters[k].Name;
    const auto* end = static_cast<const unsigned char*>(std::memchr(stored, 0, kClusterNameSize));
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - stored) : kClusterNameSize;
    if (length != base.size()) continue;
    name.assign(reinterpret_cast<const char*>(stored), length);
    OsUpperCase(name);
    if (name == base) return static_cast<int>(k);
  }
  return -1;
}

void PrintDoesNotMatch(const std::string& path, const std::string& indexPath) {
  PrintPath(path);
  Print(" does not match ");
  PrintPath(indexPath);
}

std::string ResourceFileName(std::uint32_t id, std::size_t section) {
  return Hex8(id) + "." + std::to_string(section);
}

namespace {

// Resources of at least this size, one whole block or more, are copied
// inside the system. Smaller ones gain next to nothing from it (it breaks
// even at 8 to 16 KiB and saves under 5 % of the copy up to 64 KiB).
constexpr std::uint32_t kSystemCopyThreshold = 65536;

}  // namespace

void ExtractCluster(const TRIFInfo& index, int k, TFile& cluster) {
  // One block for every resource of the cluster file, and one answer of the
  // system on whether it can copy from it.
  TCopyBlock block;
  StartCopyBlock(block, CopyBlockSize);
  const TCLUInfo& info = index.Clusters[static_cast<std::size_t>(k)];
  for (std::size_t s = 0; s < info.Sections.size(); ++s) {
    for (const TResourceEntry& entry : info.Sections[s].Entries) {
      const std::string name = ResourceFileName(entry.Id, s);
      Print("Extracting ");
      Print(name);
      Print(" @ ");
      PrintDecimal(entry.Offset);
      Print(" (");
      PrintDecimal(entry.Size);
      Print(" bytes)");
      EndLine();
      // Positions are signed 32-bit: an offset with its top bit set is refused.
      SeekTo(cluster, static_cast<std::int32_t>(entry.Offset));
      TFile output;
      CreateOutputFile(output, name);
      CopyBytes(cluster, output, entry.Size, block, entry.Size >= kSystemCopyThreshold);
      CloseOutput(output);
    }
  }
}
