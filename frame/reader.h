// Buffered sequential reading of a byte source in exact-size pieces, for
// formats read field by field (the resource index, the speech table). A
// reader is one thread's, as its source is.
#pragma once

#include "byte_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct TReader {
  TSource* Source = nullptr;
  std::unique_ptr<unsigned char[]> Buffer;
  std::size_t Begin = 0;
  std::size_t End = 0;
  std::uint64_t FileSize = 0;  // as it was when reading started
  TOsError Error = 0;          // the read that failed, once one has
};

// Starts reading at the source's position; what the size query said.
TOsError StartReader(TReader& reader, TSource& source);

// Exactly count bytes; false when the source ends first (what was there is
// consumed) or a read fails (Error then says why).
bool ReadExact(TReader& reader, void* buffer, std::size_t count);

// How many bytes the source holds after those read so far, by its size when
// reading started: what a count read from it can be measured against.
std::uint64_t BytesLeft(const TReader& reader);

// A little-endian 32-bit number; false when the source ends first or fails.
bool ReadLE32(TReader& reader, std::uint32_t& value);
