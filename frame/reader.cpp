/*
 * Buffers sequential reads from a TSource, so that small fields do not each cost a read of the
 * source. StartReader ties a reader to its source and must come first. ReadExact then serves bytes
 * between Begin and End and refills the buffer once it is empty; ReadLE32 builds on it. False with
 * Error 0 means that the data ended early, with another Error that a read failed.
 */
#include "reader.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kReaderBufferSize = 1 << 16;

// Reads exactly count bytes from the source itself; false at its end or on a failure.
bool ReadDirect(TReader& reader, unsigned char* out, std::size_t count) {
  std::size_t got = 0;
  reader.Error = SourceRead(*reader.Source, out, count, got);
  return reader.Error == 0 && got == count;
}

}  // namespace

TOsError StartReader(TReader& reader, TSource& source) {
  reader.Source = &source;
  if (!reader.Buffer) reader.Buffer = std::make_unique<unsigned char[]>(kReaderBufferSize);
  reader.Begin = 0;
  reader.End = 0;
  reader.Error = 0;
  reader.FileSize = 0;
  return SourceSize(source, reader.FileSize);
}

std::uint64_t BytesLeft(const TReader& reader) {
  // The source is ahead of the caller by what is still buffered: at position 65536 with 65000
  // bytes unread, 536 are consumed.
  const std::uint64_t consumed = SourcePosition(*reader.Source) - (reader.End - reader.Begin);
  return reader.FileSize > consumed ? reader.FileSize - consumed : 0;
}

bool ReadExact(TReader& reader, void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    if (reader.Begin == reader.End) {
      // A large request skips the buffer and saves a copy; the buffer is empty here, so no bytes
      // are passed over.
      if (count >= kReaderBufferSize) return ReadDirect(reader, out, count);
      reader.Begin = 0;
      reader.End = 0;
      std::size_t got = 0;
      reader.Error = SourceRead(*reader.Source, reader.Buffer.get(), kReaderBufferSize, got);
      if (reader.Error != 0) return false;
      reader.End = got;
      if (reader.End == 0) return false;
    }
    const std::size_t take = std::min(count, reader.End - reader.Begin);
    std::memcpy(out, reader.Buffer.get() + reader.Begin, take);
    reader.Begin += take;
    out += take;
    count -= take;
  }
  return true;
}

bool ReadLE32(TReader& reader, std::uint32_t& value) {
  unsigned char bytes[4];
  if (!ReadExact(reader, bytes, 4)) return false;
  value = LoadLE32(bytes);
  return true;
}
