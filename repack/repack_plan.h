// What a repack writes, worked out before anything is written: for every
// cluster file that the mask found and the index names, the plan of its new
// file and the index entries whose range changes; and the plan of the new
// index. Every reason not to repack is collected as a problem line, so that
// all are shown at once.
// Planning marks the replacements it uses: for one thread at a time.
#pragma once

#include "planned_file.h"
#include "replacements.h"
#include "rif.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TLayout {
  Append,   // the original file byte for byte, replacements appended
  Compact,  // only the bytes the entries name, in index order
};

// An entry's new range, and the replacement it takes (null: its own bytes, moved).
struct TEntryChange {
  std::size_t Section = 0;
  std::size_t Entry = 0;
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
  const TReplacement* Replacement = nullptr;
};

struct TClusterFile {
  std::string Path;        // as the mask found it
  std::string OutputName;  // its path in the output folder, relative to it
  int Cluster = -1;        // in the index
  std::uint64_t Size = 0;
};

struct TClusterPlan {
  TClusterFile File;
  TPlannedFile Output;  // the new cluster file, made from File: no patches
  std::vector<TEntryChange> Changes;
  // The entries that take a replacement placed at their own offset and of
  // their own size: the index keeps their pairs as they are.
  std::vector<TEntryChange> ReplacedInPlace;
  std::size_t Replaced = 0;  // entries that take a replacement
};

// Whether a replacement holds exactly the bytes that the range of the
// cluster file holds, for a range inside the file of the replacement's size.
using TSameBytes = std::function<bool(const TReplacement& replacement, std::uint64_t offset, std::uint64_t size)>;

// Plans one cluster file; problems get a line for each entry that lies
// outside its file and is not replaced, and for a new size of 2^31 or more.
// An entry whose replacement is the same as its own bytes (same, asked only
// for an entry inside the file; none is when same is empty) stays as it
// was: in the append layout where it is, in the compact one as if it had
// no replacement; it is not counted as replaced.
TClusterPlan PlanCluster(const TRIFInfo& index, const TClusterFile& file, TLayout layout, TReplacementSet& set,
                         std::vector<std::string>& problems, const TSameBytes& same = {});

// After every cluster is planned: lines for replacement files and folders
// that served nothing.
void FindUnusedReplacements(const TReplacementSet& set, std::vector<std::string>& problems);

// The new index: the whole original index of indexSize bytes, with the
// (offset, size) pair of every changed entry of the plans patched.
TPlannedFile PlanIndex(const TRIFInfo& index, std::uint64_t indexSize, const std::vector<TClusterPlan>& plans);
