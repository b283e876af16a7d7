/*
 * Builds the plan of an output file as a row of pieces and writes it out through a temporary file.
 * AppendPiece lays the pieces end to end and keeps the plan's size, which is later the progress
 * total.
 */
#include "planned_file.h"

#include "bytes.h"
#include "fail.h"
#include "output_set.h"
#include "progress.h"

TFilePiece OriginalPiece(std::uint64_t offset, std::uint64_t count) {
  return {TPieceSource::Original, offset, count, nullptr, nullptr};
}

// Keeps the replacement's address, so the replacement must outlive the piece.
TFilePiece ReplacementPiece(const TReplacement& replacement) {
  return {TPieceSource::Replacement, 0, replacement.Size, &replacement, nullptr};
}

TFilePiece CodedSamplePiece(const TSampleReplacement& sample) {
  return {TPieceSource::CodedSample, 0, sample.StoredSize, nullptr, &sample};
}

// Returns where the piece starts in the new file: at Size 100, a piece of 20 gives 100 and leaves
// Size 120.
std::uint64_t AppendPiece(TPlannedFile& file, const TFilePiece& piece) {
  const std::uint64_t at = file.Size;
  file.Pieces.push_back(piece);
  file.Size += piece.Count;
  return at;
}

TFilePatch RangePatch(std::uint64_t position, std::uint32_t offset, std::uint32_t size) {
  TFilePatch patch{position, std::vector<unsigned char>(8)};
  // Little-endian, offset in the first four bytes and size in the last four.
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
  WritePlanInto(plan, original, output, block, progress);
  EndProgress(progress);
  FinishTemporary(output);
}
