// Copying a run of bytes from one open file to another through one block,
// or inside the system where it can (which also shares the blocks on file
// systems that can), with exactly the outcomes of reading and writing.
#pragma once

#include "file_or_fail.h"
#include "file_steps.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Runs of at least this size, one whole block or more, are worth copying
// inside the system. Smaller ones gain next to nothing from it (it breaks
// even at 8 to 16 KiB and saves under 5 % of the copy up to 64 KiB).
inline constexpr std::uint64_t kSystemCopyThreshold = 65536;

// The system copies at full speed (and shares blocks) only bytes that keep
// their place within a page; bytes that a copy shifts within the page go
// faster read into a block and written (about twice as fast as the
// system's copy of them).
inline constexpr std::uint64_t kCopyPage = 4096;
inline bool KeepsPagePlace(std::uint64_t from, std::uint64_t to) {
  return from % kCopyPage == to % kCopyPage;
}

struct TCopyBlock {
  std::unique_ptr<unsigned char[]> Bytes;
  std::size_t Size = 0;
  bool SystemCopy = true;  // until the system says it cannot copy from the input
};

void StartCopyBlock(TCopyBlock& block, std::size_t size);

// Copies count bytes from the position of from to that of to, in pieces of
// the block's size, each read in full and then written in full; a short read
// or a failure ends the run, and the output then holds exactly the whole
// pieces before it. With viaSystem, each piece is copied inside the system
// instead; one that does not go through whole is put back (the input moved
// back, the output cut back to where the piece began) and done again by
// reading and writing, which meets and reports the failure as above.
void CopyBytes(TFile& from, TFile& to, std::uint64_t count, TCopyBlock& block, bool viaSystem);
// The same, reporting the failure instead of ending the run (file_steps.h).
[[nodiscard]] TFileStep TryCopyBytes(TFile& from, TFile& to, std::uint64_t count, TCopyBlock& block, bool viaSystem);

// Copies count bytes from offset of from to position of to as CopyBytes
// does, every read and write at its place, so that other threads may write
// elsewhere in the output meanwhile (WriteAt); neither file's stream is used.
// A piece the system does not copy whole is done again by reading and
// writing at the same places, which meets and reports a failure; nothing is
// cut.
void CopyBytesAt(const TFile& from, std::uint64_t offset, const TFile& to, std::uint64_t position, std::uint64_t count,
                 TCopyBlock& block, bool viaSystem);
[[nodiscard]] TFileStep TryCopyBytesAt(const TFile& from, std::uint64_t offset, const TFile& to, std::uint64_t position,
                                       std::uint64_t count, TCopyBlock& block, bool viaSystem);
