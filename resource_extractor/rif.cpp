#include "rif.h"

#include "reader.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Reading stops at the first field that is not there; the outcome says why.
struct TIndexReader {
  TReader Reader;
  TOutcome Outcome;
};

// False, with the outcome set, when the field is not there.
bool Field(TIndexReader& in, bool got) {
  if (got) return true;
  in.Outcome = in.Reader.Error != 0 ? SystemFailure("read", in.Reader.Error) : NotValidOutcome(kIndexEndsEarly);
  return false;
}

bool ReadValue(TIndexReader& in, std::uint32_t& value) {
  return Field(in, ReadLE32(in.Reader, value));
}

bool ReadCount(TIndexReader& in, std::int32_t& count) {
  std::uint32_t raw = 0;
  if (!ReadValue(in, raw)) return false;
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
// able to hold them; an index that cannot is not valid, found before
// anything is allocated. A negative count is a failure.
template <class T>
bool ReserveFromFile(TIndexReader& in, std::vector<T>& items, std::int32_t count, std::uint64_t elementBytes) {
  if (count >= 0 && static_cast<std::uint64_t>(count) * elementBytes > BytesLeft(in.Reader)) {
    in.Outcome = NotValidOutcome(kIndexEndsEarly);
    return false;
  }
  if (count < 0) {
    in.Outcome = Failure("allocate", "negative count");
    return false;
  }
  items.reserve(static_cast<std::size_t>(count));
  return true;
}

bool ReadSection(TIndexReader& in, TSection& section) {
  if (!ReadCount(in, section.EntryCount)) return false;
  if (!ReserveFromFile(in, section.Entries, section.EntryCount, kEntryBytes)) return false;
  for (std::int32_t i = 0; i < section.EntryCount; ++i) {
    std::uint32_t id = 0;
    if (!ReadValue(in, id)) return false;
    section.Entries.push_back({id, 0, 0});
  }
  for (TResourceEntry& entry : section.Entries)
    if (!ReadValue(in, entry.Offset) || !ReadValue(in, entry.Size)) return false;
  return true;
}

bool ReadCluster(TIndexReader& in, TCLUInfo& cluster) {
  if (!Field(in, ReadExact(in.Reader, cluster.Name, kClusterNameSize))) return false;
  if (!ReadCount(in, cluster.SectionCount)) return false;
  if (!ReserveFromFile(in, cluster.Sections, cluster.SectionCount, kSectionBytes)) return false;
  for (std::int32_t i = 0; i < cluster.SectionCount; ++i) {
    std::uint32_t value = 0;
    if (!ReadValue(in, value)) return false;
    cluster.Sections.emplace_back().HeaderValue = value;
  }
  for (TSection& section : cluster.Sections)
    if (!ReadSection(in, section)) return false;
  return true;
}

bool ReadIndex(TIndexReader& in, TRIFInfo& info) {
  if (!ReadCount(in, info.ClusterCount)) return false;
  if (!ReserveFromFile(in, info.Clusters, info.ClusterCount, kClusterBytes)) return false;
  for (std::int32_t i = 0; i < info.ClusterCount; ++i) {
    std::uint32_t value = 0;
    if (!ReadValue(in, value)) return false;
    info.Clusters.emplace_back().HeaderValue = value;
  }
  for (TCLUInfo& cluster : info.Clusters)
    if (!ReadCluster(in, cluster)) return false;
  return true;
}

}  // namespace

TOutcome ReadRIF(TSource& source, TRIFInfo& info) {
  TIndexReader in;
  try {
    if (const TOsError error = StartReader(in.Reader, source); error != 0) return SystemFailure("size", error);
    ReadIndex(in, info);
  } catch (const std::bad_alloc&) {
    return Failure("allocate", kOutOfMemory);
  } catch (const std::length_error&) {  // a size beyond what any allocation can have
    return Failure("allocate", kOutOfMemory);
  }
  return in.Outcome;
}

std::string ClusterName(const TCLUInfo& cluster) {
  const auto* end = static_cast<const unsigned char*>(std::memchr(cluster.Name, 0, kClusterNameSize));
  const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - cluster.Name) : kClusterNameSize;
  return std::string(reinterpret_cast<const char*>(cluster.Name), length);
}

std::vector<std::uint64_t> SectionRangePositions(const TRIFInfo& index, int k) {
  std::uint64_t position = 4 + 4 * std::uint64_t{index.Clusters.size()};
  std::vector<std::uint64_t> starts;
  for (std::size_t c = 0; c < index.Clusters.size(); ++c) {
    const TCLUInfo& cluster = index.Clusters[c];
    position += kClusterNameSize + 4 + 4 * std::uint64_t{cluster.Sections.size()};
    for (const TSection& section : cluster.Sections) {
      const std::uint64_t entries = section.Entries.size();
      position += 4 + 4 * entries;  // the entry count, then the ids
      if (static_cast<int>(c) == k) starts.push_back(position);
      position += 8 * entries;
    }
    if (static_cast<int>(c) == k) break;
  }
  return starts;
}
