// The check of wave_file.h on a WAVE file read from its start to its end in
// pieces of any size, never held whole: CheckWave's faults, with the same
// fields, from the file's length (given first) and its bytes in order; and
// which of them are the sound. A scan belongs to one thread; scans of their
// own may run on any number of threads at once.
#pragma once

#include "wave_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TWaveScan {
  // What is found so far.
  TWaveCheck Check;
  // The header up to the sound is taken without fault and the RIFF size is
  // right: the sound, from SoundStart, is the data chunk's SoundSize bytes,
  // and only a fault after the sound (an odd last byte other than 0, bytes
  // after it that are no chunks) can still come.
  bool SoundToCode = false;
  std::uint64_t SoundStart = 0;
  std::uint32_t SoundSize = 0;
  // The walk has come to the end of what it can know: it takes no more bytes.
  bool Done = false;

  // The walk: where it is, the chunk it is in and the one before.
  int Stage = 0;
  std::uint64_t Taken = 0;      // bytes taken so far
  std::uint64_t Chunk = 0;      // position of the chunk whose bytes are being taken
  std::uint64_t Next = 0;       // where the walk goes next: the end of that chunk
  char ChunkId[4] = {};         // of that chunk, once taken
  char PreviousId[4] = {};      // of the chunk before it
  std::uint8_t Bytes[16] = {};  // the bytes being collected: a header, a size field, a format chunk's body
  std::size_t Collected = 0;
  std::size_t Wanted = 0;
  bool FormatChunk = false;  // the first format chunk is taken, whole or short
  std::uint32_t RiffSize = 0;
  std::uint64_t SoundLeft = 0;  // bytes of the data chunk still to come
  std::uint8_t LastSound = 0;   // the last byte of them taken
  // The first bytes "data", where they begin and the id of the chunk that
  // holds them; and the last three bytes taken, for those that span pieces.
  bool FoundData = false;
  std::uint64_t FirstData = 0;
  std::string FirstDataChunk;
  std::uint8_t Tail[3] = {};
  std::size_t TailSize = 0;
};

// Starts the check of a file of length bytes.
void StartWaveScan(TWaveScan& scan, std::uint64_t length);

// The sound among bytes given to ScanWaveBytes: Count of them from First.
struct TSoundPiece {
  std::size_t First = 0;
  std::size_t Count = 0;
};

// Takes the next bytes of the file, in order (none once Done); gives which
// of them are sound, the data chunk's bytes.
TSoundPiece ScanWaveBytes(TWaveScan& scan, const std::uint8_t* bytes, std::size_t count);

// Once every byte of the file has been given: what CheckWave finds for it.
TWaveCheck EndWaveScan(const TWaveScan& scan);
