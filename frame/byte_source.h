// Where a format reader takes its bytes from: an input file read through its
// stream (as the extractors read, one reader at a time), the same kind of
// file read at positions (any number of readers at once, each with a source
// of its own over the one open file), or bytes in memory (tests, fuzzing).
// A source is one reader's: it is not shared between threads, the file or
// the bytes under it may be.
#pragma once

#include "file.h"

#include <cstddef>
#include <cstdint>

enum class TSourceKind { Stream, Positioned, Memory };

struct TSource {
  TSourceKind Kind = TSourceKind::Memory;
  TFile* Stream = nullptr;               // Stream: read and moved through its own position
  const TFile* Shared = nullptr;         // Positioned: read with ReadAt, never moved
  const unsigned char* Bytes = nullptr;  // Memory
  std::uint64_t Size = 0;                // Memory: how many bytes
  std::uint64_t Position = 0;            // Positioned and Memory: where the next read goes
};

TSource StreamSource(TFile& file);
TSource PositionedSource(const TFile& file);
TSource MemorySource(const void* bytes, std::size_t size);

// Reads up to count bytes; fewer only at the end.
TOsError SourceRead(TSource& source, void* buffer, std::size_t count, std::size_t& got);

// Moves to position; a negative one is refused as the system refuses it.
TOsError SourceSeek(TSource& source, std::int64_t position);

// Where the next read goes.
std::uint64_t SourcePosition(const TSource& source);

TOsError SourceSize(const TSource& source, std::uint64_t& size);

// What names the bytes in reports: the file's path, or "memory".
const std::string& SourceName(const TSource& source);
