#include "wave_scan.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// What the walk takes next.
enum TStage : int {
  kRiffHeader,   // the 12 bytes of "RIFF", its size and "WAVE"
  kCutField,     // the 4 bytes at a chunk that the file ends within: a cut data chunk or not
  kChunkHeader,  // a chunk's id and size
  kFormatBody,   // the first 16 bytes of the first format chunk
  kSkip,         // the rest of a chunk, up to Next
  kDone,
};

bool IsDataTag(const std::uint8_t* at) {
  return std::memcmp(at, kDataTag, 4) == 0;
}

void Fault(TWaveScan& scan, TWaveFault fault) {
  scan.Check.Fault = fault;
  scan.HeaderTaken = true;
  scan.Stage = kDone;
}

void Collect(TWaveScan& scan, TStage stage, std::size_t wanted) {
  scan.Stage = stage;
  scan.Collected = 0;
  scan.Wanted = wanted;
}

// The walk comes to a chunk at p: CheckWave's loop, from its top.
void StartChunk(TWaveScan& scan, std::uint64_t p) {
  const std::uint64_t length = scan.Check.Length;
  scan.Check.Position = p;
  std::memcpy(scan.PreviousId, scan.ChunkId, 4);
  scan.Chunk = p;
  if (p > length || length - p < 8) {
    if (p <= length && length - p >= 4)
      Collect(scan, kCutField, 4);
    else
      Fault(scan, TWaveFault::NoDataChunk);
    return;
  }
  Collect(scan, kChunkHeader, 8);
}

// The rest of the chunk is passed over; the walk goes on at its end.
void SkipToNext(TWaveScan& scan) {
  if (scan.Next > scan.Check.Length || scan.Next == scan.Taken)
    StartChunk(scan, scan.Next);
  else
    scan.Stage = kSkip;
}

// CheckWave from the data chunk's header on, but for the last byte.
void FoundDataChunk(TWaveScan& scan) {
  TWaveCheck& check = scan.Check;
  const std::uint64_t p = scan.Chunk;
  check.ChunkId.clear();
  check.Declared = check.Actual = 0;
  check.DataChunk = static_cast<std::size_t>(p);
  if (!scan.HaveFormat) return Fault(scan, TWaveFault::NoFormatChunk);
  if (scan.FoundData && scan.FirstData < p) {
    check.Position = scan.FirstData;
    check.ChunkId = scan.FirstDataChunk;
    return Fault(scan, TWaveFault::EarlyDataBytes);
  }
  const std::uint32_t declared = LoadLE32(scan.Bytes + 4);
  const std::uint64_t start = p + 8;
  const std::uint64_t follows = check.Length - start;
  check.Position = p;
  check.Declared = declared;
  check.Actual = follows;
  if (declared > follows) return Fault(scan, TWaveFault::DataPastEnd);
  if (declared < follows)
    return Fault(scan, declared % 2 == 1 && follows == std::uint64_t{declared} + 1 ? TWaveFault::PadByteAfterData
                                                                                   : TWaveFault::BytesAfterData);
  scan.HeaderTaken = true;
  scan.Stage = kDone;
  scan.SoundStart = start;
  scan.SoundSize = declared;
  scan.SoundToCode = scan.RiffSize == check.Length - 8;
}

// The bytes being collected are all there.
void TakeCollected(TWaveScan& scan) {
  TWaveCheck& check = scan.Check;
  switch (scan.Stage) {
    case kRiffHeader:
      if (!IsRiffWave(scan.Bytes, 12)) return Fault(scan, TWaveFault::NotRiffWave);
      scan.RiffSize = LoadLE32(scan.Bytes + 4);
      return StartChunk(scan, 12);
    case kCutField:
      return Fault(scan, IsDataTag(scan.Bytes) ? TWaveFault::DataSizeCut : TWaveFault::NoDataChunk);
    case kChunkHeader: {
      if (IsDataTag(scan.Bytes)) return FoundDataChunk(scan);
      std::memcpy(scan.ChunkId, scan.Bytes, 4);
      check.ChunkId.assign(scan.ChunkId, 4);
      const std::uint64_t chunkSize = LoadLE32(scan.Bytes + 4);
      const std::uint64_t body = scan.Chunk + 8;
      check.Declared = chunkSize;
      check.Actual = check.Length - body;
      if (chunkSize > check.Length - body) return Fault(scan, TWaveFault::ChunkPastEnd);
      scan.Next = body + chunkSize + (chunkSize & 1);
      if (std::memcmp(scan.ChunkId, "fmt ", 4) == 0 && !scan.HaveFormat) {
        if (chunkSize < 16) return Fault(scan, TWaveFault::ShortFormatChunk);
        return Collect(scan, kFormatBody, 16);
      }
      return SkipToNext(scan);
    }
    case kFormatBody:
      check.Format = FormatAt(scan.Bytes);
      scan.HaveFormat = true;
      return SkipToNext(scan);
    default:
      return;
  }
}

// The id of the chunk whose header, body or pad byte holds position, as
// CheckWave's ChunkHolding walks to it, for the first bytes "data", found
// while the walk takes the bytes of the chunk at scan.Chunk (whose id is
// then taken, when position lies in it, since the bytes "data" end after
// it) or just after the chunk before, which holds every earlier position
// they can begin at: a chunk has at least 8 bytes.
std::string ChunkHolding(const TWaveScan& scan, std::uint64_t position) {
  if (position < 12) return "RIFF";
  if (position < scan.Chunk) return std::string(scan.PreviousId, 4);
  const bool inHeader = scan.Stage == kChunkHeader || scan.Stage == kCutField;
  return std::string(inHeader ? reinterpret_cast<const char*>(scan.Bytes) : scan.ChunkId, 4);
}

// Looks for the first bytes "data" in the next count bytes, which begin at
// scan.Taken, and in those that span them and the bytes before.
void SearchData(TWaveScan& scan, const std::uint8_t* bytes, std::size_t count) {
  if (scan.FoundData || count == 0) return;
  const std::uint64_t position = scan.Taken;
  std::uint8_t window[6];
  const std::size_t head = std::min<std::size_t>(count, 3);
  std::memcpy(window, scan.Tail, scan.TailSize);
  std::memcpy(window + scan.TailSize, bytes, head);
  for (std::size_t s = 0; s < scan.TailSize && !scan.FoundData; ++s) {
    if (s + 4 > scan.TailSize + head || !IsDataTag(window + s)) continue;
    scan.FoundData = true;
    scan.FirstData = position - scan.TailSize + s;
  }
  if (!scan.FoundData) {
    const std::uint8_t* at = std::search(bytes, bytes + count, std::begin(kDataTag), std::end(kDataTag));
    if (at != bytes + count) {
      scan.FoundData = true;
      scan.FirstData = position + static_cast<std::uint64_t>(at - bytes);
    }
  }
  if (scan.FoundData) {
    scan.FirstDataChunk = ChunkHolding(scan, scan.FirstData);
    return;
  }
  // The last three bytes taken.
  const std::size_t all = scan.TailSize + head;
  if (count >= 3) {
    std::memcpy(scan.Tail, bytes + count - 3, 3);
    scan.TailSize = 3;
  } else {
    const std::size_t keep = std::min<std::size_t>(all, 3);
    std::memmove(scan.Tail, window + all - keep, keep);
    scan.TailSize = keep;
  }
}

}  // namespace

void StartWaveScan(TWaveScan& scan, std::uint64_t length) {
  scan = TWaveScan{};
  scan.Check.Length = length;
  if (length > kLargestPosition) return Fault(scan, TWaveFault::TooLarge);
  if (length < 12) return Fault(scan, TWaveFault::NotRiffWave);
  Collect(scan, kRiffHeader, 12);
}

std::size_t ScanWaveBytes(TWaveScan& scan, const std::uint8_t* bytes, std::size_t count) {
  std::size_t used = 0;
  while (!scan.HeaderTaken && used < count) {
    const std::uint8_t* at = bytes + used;
    std::size_t n = count - used;
    if (scan.Stage == kSkip) {
      n = static_cast<std::size_t>(std::min<std::uint64_t>(n, scan.Next - scan.Taken));
    } else {
      n = std::min(n, scan.Wanted - scan.Collected);
      std::memcpy(scan.Bytes + scan.Collected, at, n);
      scan.Collected += n;
    }
    SearchData(scan, at, n);
    scan.Taken += n;
    used += n;
    if (scan.Stage == kSkip) {
      if (scan.Taken == scan.Next) StartChunk(scan, scan.Next);
    } else if (scan.Collected == scan.Wanted) {
      TakeCollected(scan);
    }
  }
  return used;
}

TWaveCheck EndWaveScan(const TWaveScan& scan, std::uint8_t lastByte) {
  TWaveCheck check = scan.Check;
  if (check.Fault != TWaveFault::None) return check;
  // A walk that has not come to its end was not given the whole file.
  if (!scan.HeaderTaken) {
    check.Fault = TWaveFault::NoDataChunk;
    return check;
  }
  if (scan.SoundSize % 2 == 1 && lastByte != 0) {
    check.LastByte = lastByte;
    check.Fault = TWaveFault::OddLastByte;
    return check;
  }
  check.Declared = scan.RiffSize;
  check.Actual = check.Length - 8;
  if (check.Declared != check.Actual) {
    check.Fault = TWaveFault::RiffSizeWrong;
    return check;
  }
  check.Position = 0;
  check.Declared = check.Actual = 0;
  check.DataStart = static_cast<std::size_t>(scan.SoundStart);
  check.DataSize = scan.SoundSize;
  return check;
}
