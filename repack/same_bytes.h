// Whether a replacement file holds exactly the bytes of a range of a cluster
// file, compared through two blocks of fixed size: memory stays flat
// whatever the size of the range.
// Blocks of its own for each thread that compares.
#pragma once

#include "file.h"
#include "file_steps.h"
#include "replacements.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct TCompareBlocks {
  std::unique_ptr<unsigned char[]> First;
  std::unique_ptr<unsigned char[]> Second;
};

enum class TComparison {
  Same,
  Different,
  Unreadable,  // the replacement cannot be opened or read, or its bytes are not of its size
};

// Compares the replacement, which must be size bytes long, with size bytes
// of original from offset; a file of the same bytes is read to its end, so
// that one which gives more than its size is no longer the same. For an
// Unreadable replacement, problem gets the text of its problem line after
// its name. A failed read of original is the failure.
[[nodiscard]] TFileStep SameBytes(TFile& original, std::uint64_t offset, std::uint64_t size,
                                  const TReplacement& replacement, TCompareBlocks& blocks, std::string& problem,
                                  TComparison& comparison);
