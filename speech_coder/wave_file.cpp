#include "wave_file.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

bool IdIs(const std::uint8_t* at, const char* id) {
  return std::memcmp(at, id, 4) == 0;
}

bool IsDataTag(const std::uint8_t* at) {
  return std::memcmp(at, kDataTag, 4) == 0;
}

// Where the first bytes "data" lie in the first size bytes; size when nowhere.
std::size_t FirstDataBytes(const std::uint8_t* image, std::size_t size) {
  const std::optional<std::size_t> end = FindDataTag(image, size);
  return end ? *end - 4 : size;
}

// The id of the chunk whose header, body or pad byte holds position, walking
// the chunks from 12 (which lie inside the file up to there); "RIFF" for the
// file's own header.
std::string ChunkHolding(const std::uint8_t* wave, std::size_t position) {
  std::uint64_t p = 12;
  while (p <= position) {
    const std::uint64_t size = LoadLE32(wave + p + 4);
    const std::uint64_t next = p + 8 + size + (size & 1);
    if (position < next) break;
    p = next;
  }
  if (position < 12) return "RIFF";
  return std::string(reinterpret_cast<const char*>(wave + p), 4);
}

}  // namespace

TWaveCheck CheckWave(const std::uint8_t* wave, std::size_t size) {
  TWaveCheck check;
  check.Length = size;
  const auto fault = [&check](TWaveFault what) {
    check.Fault = what;
    return check;
  };
  if (size > kLargestPosition) return fault(TWaveFault::TooLarge);
  if (!IsRiffWave(wave, size)) return fault(TWaveFault::NotRiffWave);

  // The chunks up to the data chunk.
  bool haveFormat = false;
  std::uint64_t p = 12;
  for (;;) {
    check.Position = p;
    if (p > size || size - p < 8) {
      if (p <= size && size - p >= 4 && IsDataTag(wave + p)) return fault(TWaveFault::DataSizeCut);
      return fault(TWaveFault::NoDataChunk);
    }
    const std::uint8_t* header = wave + p;
    if (IsDataTag(header)) break;
    check.ChunkId.assign(reinterpret_cast<const char*>(header), 4);
    const std::uint64_t chunkSize = LoadLE32(header + 4);
    const std::uint64_t body = p + 8;
    check.Declared = chunkSize;
    check.Actual = size - body;
    if (chunkSize > size - body) return fault(TWaveFault::ChunkPastEnd);
    if (IdIs(header, "fmt ") && !haveFormat) {
      if (chunkSize < 16) return fault(TWaveFault::ShortFormatChunk);
      check.Format = FormatAt(wave + body);
      haveFormat = true;
    }
    p = body + chunkSize + (chunkSize & 1);
  }
  check.ChunkId.clear();
  check.Declared = check.Actual = 0;
  const auto dataChunk = static_cast<std::size_t>(p);
  check.DataChunk = dataChunk;
  if (!haveFormat) return fault(TWaveFault::NoFormatChunk);

  // The decoder takes the first bytes "data" for the data chunk.
  const std::size_t first = FirstDataBytes(wave, dataChunk + 4);
  if (first < dataChunk) {
    check.Position = first;
    check.ChunkId = ChunkHolding(wave, first);
    return fault(TWaveFault::EarlyDataBytes);
  }

  const std::uint32_t declared = LoadLE32(wave + dataChunk + 4);
  const std::size_t start = dataChunk + 8;
  const std::size_t follows = size - start;
  check.Position = dataChunk;
  check.Declared = declared;
  check.Actual = follows;
  if (declared > follows) return fault(TWaveFault::DataPastEnd);
  if (declared < follows)
    return fault(declared % 2 == 1 && follows == std::size_t{declared} + 1 ? TWaveFault::PadByteAfterData
                                                                           : TWaveFault::BytesAfterData);
  if (declared % 2 == 1 && wave[size - 1] != 0) {
    check.LastByte = wave[size - 1];
    return fault(TWaveFault::OddLastByte);
  }
  check.Declared = LoadLE32(wave + 4);
  check.Actual = size - 8;
  if (check.Declared != check.Actual) return fault(TWaveFault::RiffSizeWrong);

  check.Position = 0;
  check.Declared = check.Actual = 0;
  check.DataStart = start;
  check.DataSize = declared;
  return check;
}
