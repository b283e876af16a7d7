// Plain WAVE images on their way into a speech cluster: which ones a stored
// sample can give back byte for byte. Pure functions, safe from any thread.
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
// size, zero-filled. So a WAVE file comes back as it is only when:
//   - the first bytes "data" in it are those of its data chunk;
//   - the data chunk is the last one and the file ends right after its
//     declared size (an odd size without its pad byte);
//   - its RIFF size is its length less 8;
//   - with an odd data size, its last byte is 0 (left to the zero fill: no
//     sample may be coded past the declared size);
//   - it is at most 2^31 - 1 bytes long (the decoded length is a signed
//     32-bit number).
// Besides, it must be a RIFF WAVE file whose chunks before the data chunk
// lie inside it, one of them a format chunk, so that its format is known.
#pragma once

#include "decoder.h"
#include "positions.h"
#include "wave_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum class TWaveFault {
  None,
  TooLarge,          // longer than kLargestPosition, the longest a stored sample can decode to
  NotRiffWave,       // no "RIFF" at 0 and "WAVE" at 8
  ChunkPastEnd,      // a chunk before the data chunk declares more than the file holds
  NoDataChunk,       // the chunks end without one
  DataSizeCut,       // the data chunk's size field is cut short by the end of the file
  NoFormatChunk,     // none before the data chunk
  ShortFormatChunk,  // the format chunk holds fewer than 16 bytes
  EarlyDataBytes,    // the bytes "data" occur before the data chunk
  DataPastEnd,       // the data chunk declares more bytes than follow it
  PadByteAfterData,  // an odd-sized data chunk is followed by its pad byte
  BytesAfterData,    // other bytes follow the declared data
  OddLastByte,       // odd data size, and the last byte is not 0
  RiffSizeWrong,     // the RIFF size is not the length less 8
};

// What CheckWave found. The fields that a fault names are set for it; for a
// file without fault, everything up to DataSize.
struct TWaveCheck {
  TWaveFault Fault = TWaveFault::None;
  std::uint64_t Length = 0;    // of the file
  std::uint64_t Position = 0;  // of the chunk at fault, or of the early bytes "data"
  std::string ChunkId;         // of the chunk at fault, or of the one that holds the early bytes "data"
  std::uint64_t Declared = 0;  // the size a field gives
  std::uint64_t Actual = 0;    // the size the file has in its place
  std::uint8_t LastByte = 0;   // for OddLastByte
  TWaveFormat Format;
  std::size_t DataChunk = 0;  // position of the data chunk's id
  std::size_t DataStart = 0;  // of its sound, just after its size field
  std::uint32_t DataSize = 0;
};

// Whether wave, a whole WAVE file, can be stored so that it comes back byte
// for byte; the first fault found, in the order of TWaveFault.
TWaveCheck CheckWave(const std::uint8_t* wave, std::size_t size);
inline TWaveCheck CheckWave(const TBuffer& wave) {
  return CheckWave(wave.data(), wave.size());
}
