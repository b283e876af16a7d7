/*
 * Tells whether a replacement holds the same bytes as a range of an original file, by size first
 * and then piece by piece. Trouble with the replacement is reported through problem and Unreadable
 * with no failure returned, while trouble with the original is returned as the failure, so
 * comparison counts only when none is returned. The blocks are made on first use and serve later
 * calls given the same TCompareBlocks.
 */
#include "same_bytes.h"

#include "file_steps.h"
#include "replacements.h"
#include "text_format.h"

#include <cstring>

namespace {

constexpr std::size_t kCompareBlock = std::size_t{64} << 10;

}  // namespace

TFileStep SameBytes(TFile& original, std::uint64_t offset, std::uint64_t size, const TReplacement& replacement,
                    TCompareBlocks& blocks, std::string& problem, TComparison& comparison) {
  comparison = TComparison::Unreadable;
  if (!blocks.First) {
    blocks.First = std::make_unique<unsigned char[]>(kCompareBlock);
    blocks.Second = std::make_unique<unsigned char[]>(kCompareBlock);
  }
  TFile other;
  std::uint64_t otherSize = 0;
  TOsError error = OpenReplacement(other, replacement);
  if (error != 0) {
    problem = ReplacementFault("cannot be opened", error);
    return std::nullopt;
  }
  if (error = QuerySize(other, otherSize); error != 0) {
    problem = ReplacementFault("its size cannot be read", error);
    return std::nullopt;
  }
  // From here a plain return means Different, so each later fault of the replacement has to set
  // Unreadable again.
  comparison = TComparison::Different;
  if (otherSize != size) return std::nullopt;
  if (auto failed = TrySeekToOffset(original, static_cast<std::int64_t>(offset))) return failed;
  for (std::uint64_t done = 0; done < size;) {
    // A range of 150000 bytes goes in pieces of 65536, 65536 and 18928.
    const std::size_t piece = size - done < kCompareBlock ? static_cast<std::size_t>(size - done) : kCompareBlock;
    if (auto failed = TryReadAll(original, blocks.First.get(), piece)) return failed;
    std::size_t got = 0;
    if (error = ReadUpTo(other, blocks.Second.get(), piece, got); error != 0) {
      problem = ReplacementFault("cannot be read", error);
      comparison = TComparison::Unreadable;
      return std::nullopt;
    }
    if (got != piece) {
      problem = "changed while read: it ended after " + Decimal(done + got) + " of its " + Decimal(size) + " bytes";
      comparison = TComparison::Unreadable;
      return std::nullopt;
    }
    if (std::memcmp(blocks.First.get(), blocks.Second.get(), piece) != 0) return std::nullopt;
    done += piece;
  }
  // The same bytes, and nothing after them.
  std::size_t more = 0;
  // For a size of 0 the loop does not run, and this one-byte read alone decides.
  if (error = ReadUpTo(other, blocks.Second.get(), 1, more); error != 0) {
    problem = ReplacementFault("cannot be read", error);
    comparison = TComparison::Unreadable;
    return std::nullopt;
  }
  if (more != 0) {
    problem = "changed while read: more than its " + Decimal(size) + " bytes came";
    comparison = TComparison::Unreadable;
    return std::nullopt;
  }
  CloseInput(other);
  comparison = TComparison::Same;
  return std::nullopt;
}
