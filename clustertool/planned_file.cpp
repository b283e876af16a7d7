#include "planned_file.h"

#include "bytes.h"
#include "fail.h"
#include "output_set.h"
#include "progress.h"

namespace {

void CopyReplacement(const TFilePiece& piece, TFile& output, TProgress& progress) {
  const std::string& path = piece.Replacement->Path;
  TFile replacement;
  if (const TOsError error = OpenReplacement(replacement, *piece.Replacement); error != 0) FailOs("open", path, error);
  TCopyBlock own;  // the system's answer on copying is the replacement's own
  StartCopyBlock(own, kBlockSize);
  CopyWithProgress(replacement, output, piece.Count, own, progress);
  // The file must have kept the size it was planned with: no bytes of it are left out.
  if (FileSize(replacement) != piece.Count) Fail("read", replacement.Path, "the file changed size during the repack");
  CloseInput(replacement);
}

}  // namespace

TFilePiece OriginalPiece(std::uint64_t offset, std::uint64_t count) {
  return {TPieceSource::Original, offset, count, nullptr, nullptr};
}

TFilePiece ReplacementPiece(const TReplacement& replacement) {
  return {TPieceSource::Replacement, 0, replacement.Size, &replacement, nullptr};
}

TFilePiece CodedSamplePiece(const TSampleReplacement& sample) {
  return {TPieceSource::CodedSample, 0, sample.StoredSize, nullptr, &sample};
}

std::uint64_t AppendPiece(TPlannedFile& file, const TFilePiece& piece) {
  const std::uint64_t at = file.Size;
  file.Pieces.push_back(piece);
  file.Size += piece.Count;
  return at;
}

TFilePatch RangePatch(std::uint64_t position, std::uint32_t offset, std::uint32_t size) {
  TFilePatch patch{position, std::vector<unsigned char>(8)};
  StoreLE32(patch.Bytes.data(), offset);
  StoreLE32(patch.Bytes.data() + 4, size);
  return patch;
}

void WritePlannedFile(const TPlannedFile& plan, TFile& original, std::size_t outputNumber, const TProgressShown& shown,
                      TCopyBlock& block) {
  TFile output;
  CreateTemporaryFor(output, outputNumber);
  TProgress progress;
  StartProgress(progress, shown.Shown, shown.Label, plan.Size);
  StartCopyBlock(block, kBlockSize);
  for (const TFilePiece& piece : plan.Pieces) {
    switch (piece.Source) {
      case TPieceSource::Original:
        SeekToOffset(original, static_cast<std::int64_t>(piece.Offset));
        CopyWithProgress(original, output, piece.Count, block, progress);
        break;
      case TPieceSource::Replacement:
        CopyReplacement(piece, output, progress);
        break;
      case TPieceSource::CodedSample:
        WriteStoredImage(piece.Sample->File, piece.Sample->Coding, piece.Count, output, progress);
        break;
    }
  }
  for (const TFilePatch& patch : plan.Patches) {
    SeekToOffset(output, static_cast<std::int64_t>(patch.Position));
    WriteAll(output, patch.Bytes.data(), patch.Bytes.size());
  }
  EndProgress(progress);
  FinishTemporary(output);
}
