// Plain WAVE images on their way into a speech cluster: which ones a stored
// sample can give back, and what of them it leaves out. Pure functions, safe
// from any thread.
//
// Layout, numbers little-endian:
//   0   "RIFF"
//   4   RIFF size: the length of the file less 8
//   8   "WAVE"
//   12  chunks, one after another: id (4), size (4), size bytes, and one pad
//       byte after an odd size
// The format chunk "fmt " holds at least 16 bytes: format tag (2), channels
// (2), sample rate (4), byte rate (4), block align (2), bits per sample (2).
// The sound is in the chunk "data".
//
// DecodeSample (decoder.h) keeps a stored image's bytes up to the first
// "data" tag and its size field, writes the RIFF size as the decoded length
// less 8, and decodes the rest in 2-byte samples up to the declared data
// size, zero-filled. So a WAVE file's header and sound come back as they
// are only when:
//   - the first bytes "data" in it are those of its data chunk;
//   - the data chunk holds all the bytes it declares;
//   - with an odd data size, its last byte is 0 (left to the zero fill: no
//     sample may be coded past the declared size);
//   - it is at most 2^31 - 1 bytes long (the decoded length is a signed
//     32-bit number).
// Besides, it must be a RIFF WAVE file whose chunks before the data chunk
// lie inside it, one of them a format chunk, so that its format is known,
// and whose RIFF size is its length less 8.
// What follows the declared data holds no sound and is left out: the pad
// byte of an odd size, and chunks after the data chunk (LIST, id3 and the
// like), each with an id of printable characters, other than "data", lying
// inside the file up to its end (the last one's pad byte may be missing).
// Any other bytes there may be sound beyond a wrong data size, and are a
// fault. The file then comes back up to the end of its data, with the RIFF
// size of that length.
#pragma once

#include "decoder.h"
#include "positions.h"
#include "wave_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The faults of a WAVE file, in the order they are reported: those of its
// format chunk first.
enum class TWaveFault {
  TooLarge,          // longer than kLargestPosition, the longest a stored sample can decode to
  NotRiffWave,       // no "RIFF" at 0 and "WAVE" at 8
  NoFormatChunk,     // none before the data chunk
  ShortFormatChunk,  // the format chunk holds fewer than 16 bytes
  ChunkPastEnd,      // a chunk before the data chunk declares more than the file holds
  NoDataChunk,       // the chunks end without one
  DataSizeCut,       // the data chunk's size field is cut short by the end of the file
  EarlyDataBytes,    // the bytes "data" occur before the data chunk
  DataPastEnd,       // the data chunk declares more bytes than follow it
  OddLastByte,       // odd data size, and the last byte of the data is not 0
  BytesAfterData,    // bytes after the declared data that are not whole chunks
  DataAfterData,     // a second data chunk after the data chunk
  RiffSizeWrong,     // the RIFF size is not the length less 8
};

// The walk through the chunks ends at these: nothing after them is known.
bool EndsTheWalk(TWaveFault fault);

// A fault found, with the fields it names.
struct TWaveFaultFound {
  TWaveFault Fault = TWaveFault::TooLarge;
  std::uint64_t Position = 0;  // of the chunk at fault, of the early bytes "data", of the bytes after the data
  std::string ChunkId = {};    // of the chunk at fault, or of the one that holds the early bytes "data"
  std::uint64_t Declared = 0;  // the size a field gives
  std::uint64_t Actual = 0;    // the size the file has in its place
  std::uint8_t LastByte = 0;   // for OddLastByte
  friend bool operator==(const TWaveFaultFound&, const TWaveFaultFound&) = default;
};

// What follows the declared data, once all of it is in the file: left out
// of the stored image. ChunkIds are those of the whole chunks there, up to
// bytes that are not one.
struct TAfterData {
  static constexpr std::size_t kNamedIds = 4;
  std::uint64_t Bytes = 0;  // all of them: pad byte and chunks
  bool PadByte = false;
  std::vector<std::string> ChunkIds = {};  // of the chunks, each once, in order; the first kNamedIds
  bool MoreChunkIds = false;               // chunks of other ids follow those
  friend bool operator==(const TAfterData&, const TAfterData&) = default;
};

// What CheckWave found.
struct TWaveCheck {
  std::vector<TWaveFaultFound> Faults;  // in the order of TWaveFault; none for a file that can be stored
  std::uint64_t Length = 0;             // of the file
  bool HasFormat = false;               // a format chunk of 16 bytes or more before the data chunk
  TWaveFormat Format;
  std::size_t DataChunk = 0;  // position of the data chunk's id, once found with its size field
  std::size_t DataStart = 0;  // of its sound, just after its size field
  std::uint32_t DataSize = 0;
  TAfterData After;
  friend bool operator==(const TWaveCheck&, const TWaveCheck&) = default;
};

// Whether wave, a whole WAVE file, can be stored so that its header and
// sound come back; every fault found.
TWaveCheck CheckWave(const std::uint8_t* wave, std::size_t size);
inline TWaveCheck CheckWave(const TBuffer& wave) {
  return CheckWave(wave.data(), wave.size());
}

// Whether the 4 bytes of a chunk id are printable characters, as the ids
// of chunks after the data must be.
bool IsPrintableId(const std::uint8_t* id);

// Puts the faults found in the order of TWaveFault.
void SortFaults(std::vector<TWaveFaultFound>& faults);

// Adds id to what follows the data.
void AddChunkAfterData(TAfterData& after, const std::uint8_t* id);
