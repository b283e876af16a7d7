// A file that a repack writes, planned before anything is written: the
// pieces it is made of, in order, and the patches written over them after;
// and the one writer of such a plan.
// A plan is data that any thread may read; a planned file is written on the
// program's own thread.
#pragma once

#include "copy.h"
#include "file.h"
#include "output_set.h"
#include "progress.h"
#include "replacements.h"
#include "speech_replacements.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TPieceSource {
  Original,     // bytes of the input file the plan is made from
  Replacement,  // a replacement file, whole
  CodedSample,  // the stored image that the encoder makes of a WAVE replacement
};

struct TFilePiece {
  TPieceSource Source = TPieceSource::Original;
  std::uint64_t Offset = 0;                    // in the input file (Original)
  std::uint64_t Count = 0;                     // bytes the piece takes in the new file
  const TReplacement* Replacement = nullptr;   // Replacement
  const TSampleReplacement* Sample = nullptr;  // CodedSample
};

struct TFilePatch {
  std::uint64_t Position = 0;  // in the new file
  std::vector<unsigned char> Bytes;
};

struct TPlannedFile {
  std::vector<TFilePiece> Pieces;   // the new file, in order
  std::vector<TFilePatch> Patches;  // written over the pieces, in order
  std::uint64_t Size = 0;           // the pieces' counts added up
};

TFilePiece OriginalPiece(std::uint64_t offset, std::uint64_t count);
TFilePiece ReplacementPiece(const TReplacement& replacement);   // of its size as read
TFilePiece CodedSamplePiece(const TSampleReplacement& sample);  // of its checked StoredSize

// Appends the piece; gives the position in the new file where it begins.
std::uint64_t AppendPiece(TPlannedFile& file, const TFilePiece& piece);

// Whether next is original bytes that follow on in the input from where
// those of last end, so that the two are one run of the input.
bool FollowsOn(const TFilePiece& last, const TFilePiece& next);

// Appends count bytes of the input from offset, as part of the last piece
// when they follow on from it; gives the position in the new file where
// they begin.
std::uint64_t AppendOriginal(TPlannedFile& file, std::uint64_t offset, std::uint64_t count);

// The 8 bytes of an (offset, size) pair, both 32-bit little-endian, at position.
TFilePatch RangePatch(std::uint64_t position, std::uint32_t offset, std::uint32_t size);

// Adds the RangePatch to patches, as part of the last one when that ends at
// position, so that a run of rewritten pairs is one patch.
void AddRangePatch(std::vector<TFilePatch>& patches, std::uint64_t position, std::uint32_t offset, std::uint32_t size);

// How the writing of a planned file is shown: a progress line with this
// label, or none.
struct TProgressShown {
  bool Shown = false;
  std::string Label;
};

// Writes the plan under a temporary name for the output numbered output of
// the set (output_set.h), and closes it (WritePlanInto); a failure of the
// set's steps is returned. The copies go through block, started anew here,
// so that one block serves every file of a run.
[[nodiscard]] std::optional<TFailure> WritePlannedFile(TOutputSet& set, const TPlannedFile& plan, TFile& original,
                                                       std::size_t output, const TProgressShown& progress,
                                                       TCopyBlock& block);

// Writes the plan's bytes front to back into output, a file just created:
// the original bytes from original (open, and left open), each replacement
// opened and copied; the patches go over the bytes on their way, as if
// written after them in order. Original pieces that follow on in the input
// are read as one run; runs go through block (started; it holds as many
// bytes as are gathered for one write), those of kSystemCopyThreshold bytes
// or more that no patch lies over and that keep their place within a page
// (KeepsPagePlace) are copied inside the system. Every byte is written at
// its place, never through the output's stream. Patches over a replacement,
// or past the pieces, are written last, once all is done. A replacement that
// no longer has its planned size is a failure ("the file changed size during
// the repack"). Coded samples are no pieces of such a plan: a speech
// cluster's plan is written by its own writer (sample_pipeline.h).
[[nodiscard]] TFileStep WritePlanInto(const TPlannedFile& plan, TFile& original, TFile& output, TCopyBlock& block,
                                      TProgress& progress);
