// The replacement WAVE files of a speech repack read in blocks, never held
// whole: whether one is the file Tollwen writes for a stored sample; its
// check (wave_scan.h) and the forward pass of its coding (coding_pass.h), in
// one read to its end; and the writing of its stored image from what that
// pass kept, so that its coding is searched once. A replacement's bytes
// must end at the size it had when listed, in every read of it.
// A read belongs to one thread; replacements are checked and coded on
// several threads at once, each with reads of its own, and their stored
// images made at once, each given to a sink of its own.
#pragma once

#include "choice_store.h"
#include "clu_header.h"
#include "coding_pass.h"
#include "file.h"
#include "file_steps.h"
#include "progress.h"
#include "replacements.h"
#include "stored_sample.h"
#include "wave_file.h"

#include <cstdint>
#include <functional>
#include <vector>

// A replacement read from its start, a block at a time.
struct TReplacementRead {
  const TReplacement* File = nullptr;
  TFile Input;
  std::uint64_t Done = 0;  // bytes read
  std::vector<std::uint8_t> Block;
  std::size_t Replay = 0;  // bytes at the start of Block that the next ReadNextBlock gives again
  // The system refused a read: the check lists the replacement among the
  // refusals, where the writing fails.
  bool Unreadable = false;
};

// Opens the replacement through its folder; 0, or why it cannot be opened.
TOsError OpenReplacement(TReplacementRead& read, const TReplacement& file);
// Starts the read of the replacement from opened, a file of it open at its
// start, which the read takes over (opened is left closed).
void StartReplacementRead(TReplacementRead& read, const TReplacement& file, TFile& opened);

// The next block of the replacement, into read.Block (or the one held there
// for a replay), got bytes of it; 0 at its end. Bytes beyond its listed size
// are a failure ("its size is not known" when that was 0, as the size of a
// file the system makes up as it is read, else "the file changed while
// read"), and so is an end before it, or a read the system refuses
// (Unreadable).
[[nodiscard]] TFileStep ReadNextBlock(TReplacementRead& read, std::size_t& got);

// Whether the replacement, from its start, is byte for byte what Tollwen
// writes for the stored sample of entry, which lies inside the cluster file
// and whose header (stored) gives the replacement's size as its decoded
// length. Stops at the first byte that differs. The cluster is read at
// positions, so that several threads may compare at once. same tells.
[[nodiscard]] TFileStep SameAsDecoded(TReplacementRead& read, const TFile& cluster, const TCLUHeader& header,
                                      const TSampleEntry& entry, const TStoredHeader& stored, bool& same);

// Puts the read back to the start of the replacement: a file read in one
// block is given again from the block, another is read anew.
[[nodiscard]] TFileStep RewindReplacement(TReplacementRead& read);
// What the check of a replacement keeps for its writing.
struct TSampleCoding {
  std::uint64_t Length = 0;  // of the file
  std::uint64_t DataStart = 0;
  std::uint32_t DataSize = 0;
  TCodingSize Coded;  // the samples coded and the coding's length
  const TChoiceStore* Choices = nullptr;
  std::uint64_t FirstChoice = 0;  // of its first sample, in Choices
};

// Reads the replacement from its start to its end: what CheckWave finds for
// it, and for a file without faults the forward pass of its coding, whose
// choices go to choices (and are dropped again for a file with a fault).
// pass is started anew for it, so that one pass, and its rings, serve every
// replacement.
[[nodiscard]] TFileStep CheckAndCode(TReplacementRead& read, TCodingPass& pass, TChoiceStore& choices,
                                     TSampleCoding& coding, TWaveCheck& check);

// Takes the bytes of a stored image at a place of it (0: its first byte),
// in as many calls as the writing makes; its failure ends the writing.
using TImageSink = std::function<TFileStep(std::uint64_t at, const std::uint8_t* bytes, std::size_t count)>;

// Gives the stored image of storedSize bytes to sink: the replacement's
// header up to its data, checked again as it is read, with the RIFF size set
// as EncodeSample sets it, then the coding, written backwards from the
// choices kept; what follows the data is left out. The replacement is read
// from input, a file of it open (read at positions, its stream moved), to
// the end of its data once more, and must still end where it did; one whose
// header or sound the coding no longer fits is a failure ("the file changed
// during the repack"). The choices are read from the store, which any
// number of threads may read at once, so images of several replacements
// may be made at once, each from a file of its own.
[[nodiscard]] TFileStep WriteStoredImage(TFile& input, const TReplacement& file, const TSampleCoding& coding,
                                         std::uint64_t storedSize, const TImageSink& sink);
