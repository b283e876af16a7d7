#include "wave_file.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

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

// The walk through what follows the declared data, from its end at p: the
// pad byte, then whole chunks up to the end of the file.
void WalkAfterData(const std::uint8_t* wave, std::size_t size, std::uint64_t p, std::uint32_t declared,
                   TWaveCheck& check) {
  TAfterData& after = check.After;
  after.Bytes = size - p;
  after.PadByte = declared % 2 == 1 && p < size;
  if (after.PadByte) ++p;
  while (p < size) {
    const std::uint8_t* header = wave + p;
    if (size - p >= 8 && IsDataTag(header)) {
      check.Faults.push_back({TWaveFault::DataAfterData, p});
      return;
    }
    const std::uint64_t chunkSize = size - p >= 8 ? LoadLE32(header + 4) : 0;
    if (size - p < 8 || !IsPrintableId(header) || chunkSize > size - p - 8) {
      check.Faults.push_back({TWaveFault::BytesAfterData, p, {}, declared, after.Bytes});
      return;
    }
    AddChunkAfterData(after, header);
    // The last chunk's pad byte may be missing.
    p = std::min<std::uint64_t>(p + 8 + chunkSize + (chunkSize & 1), size);
  }
}

}  // namespace

bool EndsTheWalk(TWaveFault fault) {
  return fault == TWaveFault::TooLarge || fault == TWaveFault::NotRiffWave || fault == TWaveFault::ChunkPastEnd ||
         fault == TWaveFault::NoDataChunk || fault == TWaveFault::DataSizeCut;
}

bool IsPrintableId(const std::uint8_t* id) {
  return std::all_of(id, id + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

void SortFaults(std::vector<TWaveFaultFound>& faults) {
  std::stable_sort(faults.begin(), faults.end(),
                   [](const TWaveFaultFound& a, const TWaveFaultFound& b) { return a.Fault < b.Fault; });
}

void AddChunkAfterData(TAfterData& after, const std::uint8_t* id) {
  const std::string name(reinterpret_cast<const char*>(id), 4);
  if (std::find(after.ChunkIds.begin(), after.ChunkIds.end(), name) != after.ChunkIds.end()) return;
  if (after.ChunkIds.size() < TAfterData::kNamedIds)
    after.ChunkIds.push_back(name);
  else
    after.MoreChunkIds = true;
}

TWaveCheck CheckWave(const std::uint8_t* wave, std::size_t size) {
  TWaveCheck check;
  check.Length = size;
  const auto found = [&check](TWaveFaultFound fault) {
    check.Faults.push_back(std::move(fault));
    SortFaults(check.Faults);
    return check;
  };
  if (size > kLargestPosition) return found({TWaveFault::TooLarge});
  if (!IsRiffWave(wave, size)) return found({TWaveFault::NotRiffWave});

  // The chunks up to the data chunk; the first format chunk is the one.
  bool formatChunk = false;
  std::uint64_t p = 12;
  for (;;) {
    if (p > size || size - p < 8) {
      if (p <= size && size - p >= 4 && IsDataTag(wave + p)) return found({TWaveFault::DataSizeCut, p});
      return found({TWaveFault::NoDataChunk, p});
    }
    const std::uint8_t* header = wave + p;
    if (IsDataTag(header)) break;
    const std::string id(reinterpret_cast<const char*>(header), 4);
    const std::uint64_t chunkSize = LoadLE32(header + 4);
    const std::uint64_t body = p + 8;
    if (chunkSize > size - body) return found({TWaveFault::ChunkPastEnd, p, id, chunkSize, size - body});
    if (IdIs(header, "fmt ") && !formatChunk) {
      formatChunk = true;
      if (chunkSize < 16) {
        check.Faults.push_back({TWaveFault::ShortFormatChunk, p, id, chunkSize});
      } else {
        check.Format = FormatAt(wave + body);
        check.HasFormat = true;
      }
    }
    p = body + chunkSize + (chunkSize & 1);
  }
  const auto dataChunk = static_cast<std::size_t>(p);
  if (!formatChunk) check.Faults.push_back({TWaveFault::NoFormatChunk, p});

  // The decoder takes the first bytes "data" for the data chunk.
  const std::size_t first = FirstDataBytes(wave, dataChunk + 4);
  if (first < dataChunk) check.Faults.push_back({TWaveFault::EarlyDataBytes, first, ChunkHolding(wave, first)});

  const std::uint32_t declared = LoadLE32(wave + dataChunk + 4);
  const std::size_t start = dataChunk + 8;
  const std::size_t follows = size - start;
  check.DataChunk = dataChunk;
  check.DataStart = start;
  check.DataSize = declared;
  if (declared > follows) {
    check.Faults.push_back({TWaveFault::DataPastEnd, p, {}, declared, follows});
  } else {
    if (declared % 2 == 1 && wave[start + declared - 1] != 0)
      check.Faults.push_back({TWaveFault::OddLastByte, p, {}, declared, 0, wave[start + declared - 1]});
    WalkAfterData(wave, size, start + std::uint64_t{declared}, declared, check);
  }
  const std::uint32_t riffSize = LoadLE32(wave + 4);
  if (riffSize != size - 8) check.Faults.push_back({TWaveFault::RiffSizeWrong, 4, {}, riffSize, size - 8});
  SortFaults(check.Faults);
  return check;
}
