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
// allocated although the file holds it, ends the run.
#pragma once

#include "file.h"

#include <cstdint>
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

// Reads the whole index from file, positioned at its start. False when the
// file ends early; what was read stays in info but is not to be used.
bool ReadRIF(TFile& file, TRIFInfo& info);
