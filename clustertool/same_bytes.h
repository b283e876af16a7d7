// Whether a replacement file holds exactly the bytes of a range of a cluster
// file, compared through two blocks of fixed size: memory stays flat
// whatever the size of the range.
#pragma once

#include "file.h"
#include "replacements.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct TCompareBlocks {
  std::unique_ptr<unsigned char[]> First;
  std::unique_ptr<unsigned char[]> Second;
};

// Compares the replacement, which must be size bytes long, with size bytes
// of original from offset. A file that cannot be opened or read, or that
// ends early, ends the run.
bool SameBytes(TFile& original, std::uint64_t offset, std::uint64_t size, const TReplacement& replacement,
               TCompareBlocks& blocks);
