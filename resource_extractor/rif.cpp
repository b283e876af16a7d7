#include "rif.h"

#include "alloc.h"
#include "reader.h"

namespace {

bool ReadCount(TReader& reader, std::int32_t& count) {
  std::uint32_t raw = 0;
  if (!ReadLE32(reader, raw)) return false;
  count = static_cast<std::int32_t>(raw);
  return true;
}

bool ReadSection(TReader& reader, TSection& section) {
  if (!ReadCount(reader, section.EntryCount)) return false;
  ReserveCount(section.Entries, section.EntryCount, reader.File->Path);
  for (std::int32_t i = 0; i < section.EntryCount; ++i) {
    std::uint32_t id = 0;
    if (!ReadLE32(reader, id)) return false;
    section.Entries.push_back({id, 0, 0});
  }
  for (TResourceEntry& entry : section.Entries)
    if (!ReadLE32(reader, entry.Offset) || !ReadLE32(reader, entry.Size)) return false;
  return true;
}

bool ReadCluster(TReader& reader, TCLUInfo& cluster) {
  if (!ReadExact(reader, cluster.Name, kClusterNameSize)) return false;
  if (!ReadCount(reader, cluster.SectionCount)) return false;
  ReserveCount(cluster.Sections, cluster.SectionCount, reader.File->Path);
  for (std::int32_t i = 0; i < cluster.SectionCount; ++i) {
    std::uint32_t value = 0;
    if (!ReadLE32(reader, value)) return false;
    cluster.Sections.emplace_back().HeaderValue = value;
  }
  for (TSection& section : cluster.Sections)
    if (!ReadSection(reader, section)) return false;
  return true;
}

}  // namespace

bool ReadRIF(TFile& file, TRIFInfo& info) {
  TReader reader;
  StartReader(reader, file);
  if (!ReadCount(reader, info.ClusterCount)) return false;
  ReserveCount(info.Clusters, info.ClusterCount, file.Path);
  for (std::int32_t i = 0; i < info.ClusterCount; ++i) {
    std::uint32_t value = 0;
    if (!ReadLE32(reader, value)) return false;
    info.Clusters.emplace_back().HeaderValue = value;
  }
  for (TCLUInfo& cluster : info.Clusters)
    if (!ReadCluster(reader, cluster)) return false;
  return true;
}
