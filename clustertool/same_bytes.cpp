/*
 * Compares a replacement with a range of the original block by block, stopping at the first
 * difference.
 */
#include "same_bytes.h"

#include "fail.h"
#include "file_or_fail.h"

#include <cstring>

namespace {

constexpr std::size_t kCompareBlock = std::size_t{64} << 10;

}  // namespace

bool SameBytes(TFile& original, std::uint64_t offset, std::uint64_t size, const TReplacement& replacement,
               TCompareBlocks& blocks) {
  const std::string& path = replacement.Path;
  // Allocated on the first call only; the caller's later comparisons reuse both blocks.
  if (!blocks.First) {
    blocks.First = std::make_unique<unsigned char[]>(kCompareBlock);
    blocks.Second = std::make_unique<unsigned char[]>(kCompareBlock);
  }
  TFile other;
  if (const TOsError error = OpenReplacement(other, replacement); error != 0) FailOs("open", path, error);
  // A different length settles the answer before any byte is read.
  if (FileSize(other) != size) return false;
  SeekToOffset(original, static_cast<std::int64_t>(offset));
  for (std::uint64_t left = size; left > 0;) {
    // The last piece may be short: 150000 bytes go as 65536, 65536 and 18928. A size of 0 skips
    // the loop and counts as the same.
    const std::size_t piece = left < kCompareBlock ? static_cast<std::size_t>(left) : kCompareBlock;
    ReadAll(original, blocks.First.get(), piece);
    ReadAll(other, blocks.Second.get(), piece);
    if (std::memcmp(blocks.First.get(), blocks.Second.get(), piece) != 0) return false;
    left -= piece;
  }
  CloseInput(other);
  return true;
}
