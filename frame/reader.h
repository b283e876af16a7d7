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
};

void StartReader(TReader& reader, TFile& file);

// Exactly count bytes; false when the file ends first (what was there is
// consumed). A device error ends the run.
bool ReadExact(TReader& reader, void* buffer, std::size_t count);

// A little-endian 32-bit number; false when the file ends first.
bool ReadLE32(TReader& reader, std::uint32_t& value);
