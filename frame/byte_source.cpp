/*
 * Gives format readers one set of calls over three kinds of byte source, each chosen by Kind. A
 * stream source keeps no position of its own: reads, seeks and position queries go to the TFile
 * behind it. The other two count in Position, which SourceRead advances by the bytes delivered.
 * Sources hold bare pointers, so the file or the bytes must outlive them.
 */
#include "byte_source.h"

#include <algorithm>
#include <cstring>

TSource StreamSource(TFile& file) {
  TSource source;
  source.Kind = TSourceKind::Stream;
  source.Stream = &file;
  return source;
}

TSource PositionedSource(const TFile& file) {
  TSource source;
  source.Kind = TSourceKind::Positioned;
  source.Shared = &file;
  return source;
}

TSource MemorySource(const void* bytes, std::size_t size) {
  TSource source;
  source.Kind = TSourceKind::Memory;
  source.Bytes = static_cast<const unsigned char*>(bytes);
  source.Size = size;
  return source;
}

TOsError SourceRead(TSource& source, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  switch (source.Kind) {
    case TSourceKind::Stream:
      return ReadUpTo(*source.Stream, buffer, count, got);
    case TSourceKind::Positioned: {
      const TOsError error = ReadAt(*source.Shared, source.Position, buffer, count, got);
      source.Position += got;
      return error;
    }
    case TSourceKind::Memory:
      // A seek may have put Position past Size; this test keeps the unsigned subtraction from
      // wrapping, and such a read gives 0 bytes without an error. With Size 10 and Position 8, a
      // request for 4 copies 2.
      if (source.Position < source.Size) {
        got = static_cast<std::size_t>(std::min<std::uint64_t>(count, source.Size - source.Position));
        std::memcpy(buffer, source.Bytes + source.Position, got);
        source.Position += got;
      }
      return 0;
  }
  return 0;
}

TOsError SourceSeek(TSource& source, std::int64_t position) {
  if (source.Kind == TSourceKind::Stream) return MoveTo(*source.Stream, position);
  // Refused before the cast, which would turn -1 into a huge offset.
  if (position < 0) return kOsInvalidPosition;
  source.Position = static_cast<std::uint64_t>(position);
  return 0;
}

std::uint64_t SourcePosition(const TSource& source) {
  if (source.Kind == TSourceKind::Stream) return static_cast<std::uint64_t>(source.Stream->Position);
  return source.Position;
}

TOsError SourceSize(const TSource& source, std::uint64_t& size) {
  switch (source.Kind) {
    case TSourceKind::Stream:
      return QuerySize(*source.Stream, size);
    case TSourceKind::Positioned:
      return QuerySize(*source.Shared, size);
    case TSourceKind::Memory:
      size = source.Size;
      return 0;
  }
  return 0;
}

const std::string& SourceName(const TSource& source) {
  static const std::string kMemory = "memory";
  if (source.Kind == TSourceKind::Stream) return source.Stream->Path;
  if (source.Kind == TSourceKind::Positioned) return source.Shared->Path;
  return kMemory;
}
