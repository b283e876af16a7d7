// The resource index ("RIF file") and its reader.
//
// Layout, all numbers 32-bit little-endian, counts signed, other values
// unsigned, read strictly in this order:
//   ClusterCount N | N cluster header values | N cluster records
// Cluster record:
//   Name (32 bytes, up to the first zero byte) | SectionCount S |
//   S section header values | S section records
// Section record:
//   EntryCount E | E ids | E pairs of Offset, Size
// There is no signature; bytes after the last cluster record are not read.
// A file that ends before the last field is not valid, and so is one whose
// count asks for more elements than the rest of the file can hold (a cluster
// takes at least 40 bytes, a section 8, an entry 12): that is found before
// anything is allocated. A negative count, or one whose array cannot be
// allocated although the file holds it, is a failure.
//
// The reader keeps no state between calls: readers on sources of their own
// may run in any number of threads at once, and a TRIFInfo once read may be
// read from any thread.
#pragma once

#include "byte_source.h"
#include "outcome.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kClusterNameSize = 32;

struct TResourceEntry {
  std::uint32_t Id = 0;      // names the extracted file
  std::uint32_t Offset = 0;  // absolute byte position in the cluster file
  std::uint32_t Size = 0;
};

struct TSection {
  std::uint32_t HeaderValue = 0;
  std::int32_t EntryCount = 0;
  std::vector<TResourceEntry> Entries;
};

struct TCLUInfo {
  unsigned char Name[kClusterNameSize] = {};  // as stored, zero bytes included
  std::uint32_t HeaderValue = 0;
  std::int32_t SectionCount = 0;
  std::vector<TSection> Sections;
};

struct TRIFInfo {
  std::int32_t ClusterCount = 0;
  std::vector<TCLUInfo> Clusters;
};

// Why an index is not valid: it ends before its last field, or before the
// fields a count promises.
inline constexpr std::string_view kIndexEndsEarly = "it ends before its last field";

// Reads the whole index from source, at its start. Anything but Valid leaves
// what was read in info, not to be used; a failure names "read", "size" or
// "allocate" (a negative count, or memory that ran out).
TOutcome ReadRIF(TSource& source, TRIFInfo& info);

// The name the cluster is shown by: its Name up to the first zero byte.
std::string ClusterName(const TCLUInfo& cluster);

// Where the fields of an index lie in its file, so that a rewritten index
// can keep every byte but the ones that change; the layout is fixed by the
// counts, no field is found by searching. For each section of cluster k, the
// file position of its first entry's Offset field; entry e's Offset lies
// 8 * e bytes further, its Size 4 after that.
std::vector<std::uint64_t> SectionRangePositions(const TRIFInfo& index, int k);
