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

// The fewest bytes an element takes in the file: a cluster its header value,
// name and section count; a section its header value and entry count; an
// entry its id, offset and size.
constexpr std::uint64_t kClusterBytes = 4 + kClusterNameSize + 4;
constexpr std::uint64_t kSectionBytes = 4 + 4;
constexpr std::uint64_t kEntryBytes = 4 + 4 + 4;

// Reserves room for count elements once the rest of the file is known to be
// able to hold them; false when it cannot, which is the early end the reads
// would meet, found before anything is allocated. A negative count ends the run.
template <class T>
bool ReserveFromFile(TReader& reader, std::vector<T>& items, std::int32_t count, std::uint64_t elementBytes) {
  if (count >= 0 && static_cast<std::uint64_t>(count) * elementBytes > BytesLeft(reader)) return false;
  ReserveCount(items, count, reader.File->Path);
  return true;
}

bool ReadSection(TReader& reader, TSection& section) {
  if (!ReadCount(reader, section.EntryCount)) return false;
  if (!ReserveFromFile(reader, section.Entries, section.EntryCount, kEntryBytes)) return false;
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
  if (!ReserveFromFile(reader, cluster.Sections, cluster.SectionCount, kSectionBytes)) return false;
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
  if (!ReserveFromFile(reader, info.Clusters, info.ClusterCount, kClusterBytes)) return false;
  for (std::int32_t i = 0; i < info.ClusterCount; ++i) {
    std::uint32_t value = 0;
    if (!ReadLE32(reader, value)) return false;
    info.Clusters.emplace_back().HeaderValue = value;
  }
  for (TCLUInfo& cluster : info.Clusters)
    if (!ReadCluster(reader, cluster)) return false;
  return true;
}
