// The speech cluster file and its reader.
//
// Layout, all numbers 32-bit little-endian and unsigned, no signature:
//   0            DataOffset   end of the sample table, base of sample offsets
//   4            TableOffset  start of the sample table
//   TableOffset  table        (DataOffset - TableOffset) div 8 entries of
//                             Offset, Size; a remainder of 1 to 7 bytes is ignored
// A sample's stored bytes are the Size bytes at DataOffset + Offset (a 32-bit
// sum); Size 0 marks an empty slot.
//
// Not valid: fewer than 8 bytes; a file smaller than DataOffset or than
// TableOffset (compared as signed 32-bit numbers); TableOffset greater than
// DataOffset (compared unsigned). A table that runs past the end of the file
// is unbacked; one that cannot be positioned to, allocated or read is a
// failure.
//
// The reader keeps no state between calls: readers on sources of their own
// may run in any number of threads at once, and a TCLUHeader once read may
// be read from any thread.
#pragma once

#include "byte_source.h"
#include "outcome.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TSampleEntry {
  std::uint32_t Offset = 0;  // counted from DataOffset
  std::uint32_t Size = 0;    // stored length; 0 for an empty slot
};

struct TCLUHeader {
  std::uint32_t DataOffset = 0;
  std::uint32_t TableOffset = 0;
  std::vector<TSampleEntry> Samples;  // in table order
};

// Why a speech cluster is not valid: the Reason of the outcome, one for each
// check of the layout above, in its order.
inline constexpr std::string_view kSpeechShorterThanOffsets = "shorter than its two offsets";
inline constexpr std::string_view kSpeechDataPastEnd = "its data offset lies past its end";
inline constexpr std::string_view kSpeechTableAfterData = "its table offset lies after its data offset";
inline constexpr std::string_view kSpeechTablePastEnd = "its table offset lies past its end";

// Checks the source, at its start, and loads its table into header (the
// table of an earlier file goes).
TOutcome ReadCLUHeader(TSource& source, TCLUHeader& header);

// The name Tollwen gives the output of a slot: HEX8 of its offset and ".wav".
std::string SampleFileName(std::uint32_t offset);
