/*
 * Builds the plan of a new file as a list of pieces and patches, then writes it to a temporary
 * output. Each append returns the position its bytes will have, which is the file's Size before
 * the append. Size must therefore stay the sum of the piece counts.
 */
#include "planned_file.h"

#include "bytes.h"
#include "output_set.h"
#include "progress.h"

TFilePiece OriginalPiece(std::uint64_t offset, std::uint64_t count) {
  return {TPieceSource::Original, offset, count, nullptr, nullptr};
}

// The piece keeps a pointer to the replacement, which must stay in place until the plan is
// written.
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

bool FollowsOn(const TFilePiece& last, const TFilePiece& next) {
  return last.Source == TPieceSource::Original && next.Source == TPieceSource::Original &&
         last.Offset + last.Count == next.Offset;
}

// Extends the last piece when the input range continues it: offset 0 count 10, then offset 10
// count 5, leaves one piece of 15, and the second call returns 10.
std::uint64_t AppendOriginal(TPlannedFile& file, std::uint64_t offset, std::uint64_t count) {
  const TFilePiece piece = OriginalPiece(offset, count);
  if (file.Pieces.empty() || !FollowsOn(file.Pieces.back(), piece)) return AppendPiece(file, piece);
  const std::uint64_t at = file.Size;
  file.Pieces.back().Count += count;
  file.Size += count;
  return at;
}

TFilePatch RangePatch(std::uint64_t position, std::uint32_t offset, std::uint32_t size) {
  TFilePatch patch{position, std::vector<unsigned char>(8)};
  StoreLE32(patch.Bytes.data(), offset);
  StoreLE32(patch.Bytes.data() + 4, size);
  return patch;
}

std::optional<TFailure> WritePlannedFile(TOutputSet& set, const TPlannedFile& plan, TFile& original,
                                         std::size_t outputNumber, const TProgressShown& shown, TCopyBlock& block) {
  TFile output;
  if (auto failed = CreateTemporaryFor(set, output, outputNumber)) return failed;
  TProgress progress;
  StartProgress(progress, shown.Shown, shown.Label, plan.Size);
  StartCopyBlock(block, kBlockSize);
  if (auto failed = WritePlanInto(plan, original, output, block, progress)) return failed;
  EndProgress(progress);
  return FinishTemporary(output);
}

// Joins a range to the last patch when it starts where that patch ends, so ranges at 100 and 108
// become one patch of 16 bytes. Only the last patch is looked at, so adding in order of position
// joins the most.
void AddRangePatch(std::vector<TFilePatch>& patches, std::uint64_t position, std::uint32_t offset, std::uint32_t size) {
  if (patches.empty() || patches.back().Position + patches.back().Bytes.size() != position) {
    patches.push_back(RangePatch(position, offset, size));
    return;
  }
  // Growing may move the bytes, so pointers into a patch hold only once no more ranges are added.
  std::vector<unsigned char>& bytes = patches.back().Bytes;
  bytes.resize(bytes.size() + 8);
  StoreLE32(bytes.data() + bytes.size() - 8, offset);
  StoreLE32(bytes.data() + bytes.size() - 4, size);
}
