// DecodeSample's output (decoder.h), a piece at a time, from a stored sample
// read a piece at a time: what Tollwen writes for a stored sample, to be
// compared with a file without holding either whole. A stream belongs to
// one thread; streams of their own may run on any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Reads count bytes of the stored sample from position at; all of them are
// there, or false when the read failed.
using TStoredReader = std::function<bool(std::uint64_t at, std::uint8_t* bytes, std::size_t count)>;

struct TDecodingStream {
  TStoredReader Read;
  std::uint64_t StoredSize = 0;
  std::uint64_t Start = 0;  // of the coded data, D: just after the first "data" tag's size field
  std::uint64_t End = 0;    // the decoded length, D + A
  std::uint64_t Out = 0;    // decoded bytes given so far
  std::uint64_t In = 0;     // the next stored byte to decode
  int Stage = 0;
  std::uint64_t Left = 0;            // bytes of the run or the literal block still to give
  std::uint8_t Sample[2] = {};       // of the run
  bool OddOut = false;               // the run has given an odd number of bytes so far
  std::vector<std::uint8_t> Buffer;  // stored bytes BufferAt on
  std::uint64_t BufferAt = 0;
  std::size_t BufferHeld = 0;
  bool Failed = false;  // a read failed: nothing more is read or decoded
};

// Starts the decoding of a stored sample of storedSize bytes whose first
// "data" tag and its size field end at start, declaring end - start bytes
// (as its header says: end is DecodedLength, at most 2^31 - 1).
void StartDecodingStream(TDecodingStream& stream, std::uint64_t storedSize, std::uint64_t start, std::uint64_t end,
                         TStoredReader read, std::size_t buffer = std::size_t{1} << 18);

// The next count decoded bytes, which must not go past the end; false when
// a read of the stored bytes failed, now or before (out is then not to be used).
bool NextDecodedBytes(TDecodingStream& stream, std::uint8_t* out, std::size_t count);
