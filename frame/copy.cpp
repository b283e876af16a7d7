#include "copy.h"

#include "fail.h"
#include "file_steps.h"

void StartCopyBlock(TCopyBlock& block, std::size_t size) {
  if (block.Size != size) {
    block.Bytes = std::make_unique<unsigned char[]>(size);
    block.Size = size;
  }
  block.SystemCopy = true;
}

TFileStep TryCopyBytes(TFile& from, TFile& to, std::uint64_t count, TCopyBlock& block, bool viaSystem) {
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
      if (auto failed = TrySeekToOffset(from, input)) return failed;
      if (auto failed = TryCutOutputTo(to, static_cast<std::uint64_t>(output))) return failed;
    }
    if (auto failed = TryReadAll(from, block.Bytes.get(), piece)) return failed;
    if (auto failed = TryWriteAll(to, block.Bytes.get(), piece)) return failed;
    left -= piece;
  }
  return std::nullopt;
}

TFileStep TryCopyBytesAt(const TFile& from, std::uint64_t offset, const TFile& to, std::uint64_t position,
                         std::uint64_t count, TCopyBlock& block, bool viaSystem) {
  for (std::uint64_t left = count; left > 0;) {
    const std::size_t piece = left < block.Size ? static_cast<std::size_t>(left) : block.Size;
    TSystemCopy result = TSystemCopy::Incomplete;
    if (viaSystem && block.SystemCopy) {
      result = CopyInSystemAt(from, offset, to, position, piece);
      if (result == TSystemCopy::Unsupported) block.SystemCopy = false;
    }
    if (result != TSystemCopy::Done) {
      if (auto failed = TryReadAllAt(from, offset, block.Bytes.get(), piece)) return failed;
      if (auto failed = TryWriteAllAt(to, position, block.Bytes.get(), piece)) return failed;
    }
    offset += piece;
    position += piece;
    left -= piece;
  }
  return std::nullopt;
}

void CopyBytes(TFile& from, TFile& to, std::uint64_t count, TCopyBlock& block, bool viaSystem) {
  if (auto failed = TryCopyBytes(from, to, count, block, viaSystem)) FailWith(*failed);
}

void CopyBytesAt(const TFile& from, std::uint64_t offset, const TFile& to, std::uint64_t position, std::uint64_t count,
                 TCopyBlock& block, bool viaSystem) {
  if (auto failed = TryCopyBytesAt(from, offset, to, position, count, block, viaSystem)) FailWith(*failed);
}
