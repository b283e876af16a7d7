// Buffered sequential reading of an input file in exact-size pieces, for
// formats read field by field (the resource index, the speech table).
#pragma once

#include "file.h"

#include <cstddef>
#include <memory>

struct TReader {
  TFile* File = nullptr;
  std::unique_ptr<unsigned char[]> Buffer;
  std::size_t Begin = 0;
  std::size_t End = 0;
  std::uint64_t FileSize = 0;  // as it was when reading started
};

void StartReader(TReader& reader, TFile& file);

// Exactly count bytes; false when the file ends first (what was there is
// consumed). A device error ends the run.
bool ReadExact(TReader& reader, void* buffer, std::size_t count);

// How many bytes the file holds after those read so far, by its size when
// reading started: what a count read from it can be measured against.
std::uint64_t BytesLeft(const TReader& reader);

// A little-endian 32-bit number; false when the file ends first.
bool ReadLE32(TReader& reader, std::uint32_t& value);
