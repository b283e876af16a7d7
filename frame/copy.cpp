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
    const std::size_t piece = left < block.Size ? static_cast<std::size_t>(left) : block.Size;
    if (viaSystem && block.SystemCopy) {
      const std::int64_t input = from.Position;
      const std::int64_t output = to.Position;
      const TSystemCopy result = CopyInSystem(from, to, piece);
      if (result == TSystemCopy::Done) {
        left -= piece;
        continue;
      }
      if (result == TSystemCopy::Unsupported) block.SystemCopy = false;
      SeekToOffset(from, input);
      CutOutputTo(to, static_cast<std::uint64_t>(output));
    }
    ReadAll(from, block.Bytes.get(), piece);
    WriteAll(to, block.Bytes.get(), piece);
    left -= piece;
  }
}
