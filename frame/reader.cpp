#include "reader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kReaderBufferSize = 1 << 16;
}

void StartReader(TReader& reader, TFile& file) {
  reader.File = &file;
  if (!reader.Buffer) reader.Buffer = std::make_unique<unsigned char[]>(kReaderBufferSize);
  reader.Begin = 0;
  reader.End = 0;
  reader.FileSize = FileSize(file);
}

std::uint64_t BytesLeft(const TReader& reader) {
  const auto consumed = static_cast<std::uint64_t>(reader.File->Position) - (reader.End - reader.Begin);
  return reader.FileSize > consumed ? reader.FileSize - consumed : 0;
}

bool ReadExact(TReader& reader, void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    if (reader.Begin == reader.End) {
      if (count >= kReaderBufferSize) return ReadExact(*reader.File, out, count);
      reader.Begin = 0;
      reader.End = ReadSome(*reader.File, reader.Buffer.get(), kReaderBufferSize);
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
