/*
 * Copies a run of bytes in pieces, trying the system's copy when asked and using the block for a
 * piece it does not finish. The block also remembers that system copying is unsupported, so later
 * pieces skip the attempt. StartCopyBlock must first give it a nonzero size, or the loops would
 * never advance.
 */
#include "copy.h"

void StartCopyBlock(TCopyBlock& block, std::size_t size) {
  if (block.Size != size) {
    block.Bytes = std::make_unique<unsigned char[]>(size);
    block.Size = size;
  }
  block.SystemCopy = true;
}

void CopyBytes(TFile& from, TFile& to, std::uint64_t count, TCopyBlock& block, bool viaSystem) {
  for (std::uint64_t left = count; left > 0;) {
    // With count 150000 and a block of 65536, the pieces are 65536, 65536 and 18928.
    const std::size_t piece = left < block.Size ? static_cast<std::size_t>(left) : block.Size;
    if (viaSystem && block.SystemCopy) {
      const std::int64_t input = from.Position;
      const std::int64_t output = to.Position;
      const TSystemCopy result = CopyInSystem(from, to, piece);
      if (result == TSystemCopy::Done) {
        left -= piece;
        continue;
      }
      // An Incomplete result leaves the flag set, so the next piece tries the system again.
      if (result == TSystemCopy::Unsupported) block.SystemCopy = false;
      SeekToOffset(from, input);
      CutOutputTo(to, static_cast<std::uint64_t>(output));
    }
    ReadAll(from, block.Bytes.get(), piece);
    WriteAll(to, block.Bytes.get(), piece);
    left -= piece;
  }
}

void CopyBytesAt(const TFile& from, std::uint64_t offset, const TFile& to, std::uint64_t position, std::uint64_t count,
                 TCopyBlock& block, bool viaSystem) {
  for (std::uint64_t left = count; left > 0;) {
    const std::size_t piece = left < block.Size ? static_cast<std::size_t>(left) : block.Size;
    // This starting value sends the piece through the block when no system copy is tried.
    TSystemCopy result = TSystemCopy::Incomplete;
    if (viaSystem && block.SystemCopy) {
      result = CopyInSystemAt(from, offset, to, position, piece);
      if (result == TSystemCopy::Unsupported) block.SystemCopy = false;
    }
    if (result != TSystemCopy::Done) {
      ReadAllAt(from, offset, block.Bytes.get(), piece);
      WriteAllAt(to, position, block.Bytes.get(), piece);
    }
    offset += piece;
    position += piece;
    left -= piece;
  }
}
