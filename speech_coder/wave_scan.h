// The check of wave_file.h on a WAVE file read from its start to its end in
// pieces of any size, never held whole: CheckWave's faults in CheckWave's
// order, with the same fields, from the file's length (given first), its
// bytes up to the data chunk's size field and its last byte. A scan belongs
// to one thread; scans of their own may run on any number of threads at once.
#pragma once

#include "wave_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TWaveScan {
  // What is found so far: a fault, once one is certain.
  TWaveCheck Check;
  // Every byte before the sound has been taken, or a fault is found: the
  // scan takes no more bytes.
  bool HeaderTaken = false;
  // The header is taken without fault and the RIFF size is right: the rest
  // of the file, from SoundStart, is the data chunk's SoundSize bytes, and
  // only an odd last byte other than 0 can still make a fault.
  bool SoundToCode = false;
  std::uint64_t SoundStart = 0;
  std::uint32_t SoundSize = 0;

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
  bool HaveFormat = false;
  std::uint32_t RiffSize = 0;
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

// Takes the next bytes of the file, in order; gives how many of them it
// took: all of them until HeaderTaken, then none. When SoundToCode, the
// bytes it did not take are sound.
std::size_t ScanWaveBytes(TWaveScan& scan, const std::uint8_t* bytes, std::size_t count);

// Once every byte of the file has been given: what CheckWave finds for it,
// lastByte being its last byte.
TWaveCheck EndWaveScan(const TWaveScan& scan, std::uint8_t lastByte);
