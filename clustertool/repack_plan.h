// What a repack writes, worked out before anything is written: for every
// cluster file that the mask found and the index names, the pieces its new
// file is made of and the index entries whose range changes. Every reason
// not to repack is collected as a problem line, so that all are shown at once.
#pragma once

#include "replacements.h"
#include "rif.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TLayout {
  Append,   // the original file byte for byte, replacements appended
  Compact,  // only the bytes the entries name, in index order
};

struct TPiece {
  const TReplacement* Replacement = nullptr;  // null: bytes of the original cluster file
  std::uint64_t Offset = 0;                    // in the original file
  std::uint64_t Size = 0;
};

struct TEntryChange {
  std::size_t Section = 0;
  std::size_t Entry = 0;
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
};

struct TClusterFile {
  std::string Path;      // as the mask found it
  std::string FileName;  // its last component: the output's name
  int Cluster = -1;      // in the index
  std::uint64_t Size = 0;
};

struct TClusterPlan {
  TClusterFile File;
  std::vector<TPiece> Pieces;  // the new file, in order
  std::vector<TEntryChange> Changes;
  std::uint64_t NewSize = 0;
  std::size_t Replaced = 0;  // entries that take a replacement
};

// Largest size a cluster may have: positions in it are signed 32-bit numbers.
inline constexpr std::uint64_t kLargestCluster = 0x7FFFFFFF;

// Plans one cluster file; problems get a line for each entry that lies
// outside its file and is not replaced, and for a new size of 2^31 or more.
TClusterPlan PlanCluster(const TRIFInfo& index, const TClusterFile& file, TLayout layout, TReplacementSet& set,
                         std::vector<std::string>& problems);

// After every cluster is planned: lines for replacement files and folders
// that served nothing.
void FindUnusedReplacements(const TReplacementSet& set, std::vector<std::string>& problems);
