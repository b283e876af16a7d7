#include "wave_scan.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// What the walk takes next.
enum TStage : int {
  kRiffHeader,   // the 12 bytes of "RIFF", its size and "WAVE"
  kCutField,     // the 4 bytes at a chunk that the file ends within: a cut data chunk or not
  kChunkHeader,  // a chunk's id and size
  kFormatBody,   // the first 16 bytes of the first format chunk
  kSkip,         // the rest of a chunk, up to Next
  kSound,        // the data chunk's bytes
  kAfterHeader,  // the id and size of a chunk after the data
  kAfterSkip,    // the rest of a chunk after the data, or the pad byte, up to Next
  kDone,
};

bool IsDataTag(const std::uint8_t* at) {
  return std::memcmp(at, kDataTag, 4) == 0;
}

void Found(TWaveScan& scan, TWaveFaultFound fault) {
  scan.Check.Faults.push_back(std::move(fault));
}

void Finish(TWaveScan& scan) {
  scan.Done = true;
  scan.Stage = kDone;
}

// A fault that ends the walk.
void WalkFault(TWaveScan& scan, TWaveFaultFound fault) {
  Found(scan, std::move(fault));
  Finish(scan);
}

void Collect(TWaveScan& scan, TStage stage, std::size_t wanted) {
  scan.Stage = stage;
  scan.Collected = 0;
  scan.Wanted = wanted;
}

// The walk comes to a chunk at p: CheckWave's loop, from its top.
void StartChunk(TWaveScan& scan, std::uint64_t p) {
  const std::uint64_t length = scan.Check.Length;
  std::memcpy(scan.PreviousId, scan.ChunkId, 4);
  scan.Chunk = p;
  if (p > length || length - p < 8) {
    if (p <= length && length - p >= 4)
      Collect(scan, kCutField, 4);
    else
      WalkFault(scan, {TWaveFault::NoDataChunk, p});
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

// The walk after the data comes to p: CheckWave's WalkAfterData, from its top.
void StartChunkAfterData(TWaveScan& scan, std::uint64_t p) {
  const std::uint64_t length = scan.Check.Length;
  scan.Chunk = p;
  if (p >= length) return Finish(scan);
  if (length - p < 8) {
    Found(scan, {TWaveFault::BytesAfterData, p, {}, scan.SoundSize, scan.Check.After.Bytes});
    return Finish(scan);
  }
  Collect(scan, kAfterHeader, 8);
}

void SkipAfterData(TWaveScan& scan) {
  if (scan.Next == scan.Taken)
    StartChunkAfterData(scan, scan.Next);
  else
    scan.Stage = kAfterSkip;
}

// Every byte of the data chunk is taken.
void EndSound(TWaveScan& scan) {
  const std::uint64_t end = scan.SoundStart + std::uint64_t{scan.SoundSize};
  if (end > scan.Check.Length) return Finish(scan);  // DataPastEnd: nothing follows
  if (scan.SoundSize % 2 == 1 && scan.LastSound != 0)
    Found(scan, {TWaveFault::OddLastByte, scan.Check.DataChunk, {}, scan.SoundSize, 0, scan.LastSound});
  TAfterData& after = scan.Check.After;
  after.Bytes = scan.Check.Length - end;
  after.PadByte = scan.SoundSize % 2 == 1 && end < scan.Check.Length;
  scan.Next = end + (after.PadByte ? 1 : 0);
  SkipAfterData(scan);
}

// CheckWave from the data chunk's header on.
void FoundDataChunk(TWaveScan& scan) {
  TWaveCheck& check = scan.Check;
  const std::uint64_t p = scan.Chunk;
  if (!scan.FormatChunk) Found(scan, {TWaveFault::NoFormatChunk, p});
  if (scan.FoundData && scan.FirstData < p)
    Found(scan, {TWaveFault::EarlyDataBytes, scan.FirstData, scan.FirstDataChunk});
  const std::uint32_t declared = LoadLE32(scan.Bytes + 4);
  const std::uint64_t start = p + 8;
  const std::uint64_t follows = check.Length - start;
  check.DataChunk = static_cast<std::size_t>(p);
  check.DataStart = static_cast<std::size_t>(start);
  check.DataSize = declared;
  if (declared > follows) Found(scan, {TWaveFault::DataPastEnd, p, {}, declared, follows});
  if (scan.RiffSize != check.Length - 8)
    Found(scan, {TWaveFault::RiffSizeWrong, 4, {}, scan.RiffSize, check.Length - 8});
  scan.SoundStart = start;
  scan.SoundSize = declared;
  scan.SoundToCode = check.Faults.empty();
  scan.SoundLeft = std::min<std::uint64_t>(declared, follows);
  scan.Stage = kSound;
  if (scan.SoundLeft == 0) EndSound(scan);
}

// The bytes being collected are all there.
void TakeCollected(TWaveScan& scan) {
  TWaveCheck& check = scan.Check;
  switch (scan.Stage) {
    case kRiffHeader:
      if (!IsRiffWave(scan.Bytes, 12)) return WalkFault(scan, {TWaveFault::NotRiffWave});
      scan.RiffSize = LoadLE32(scan.Bytes + 4);
      return StartChunk(scan, 12);
    case kCutField:
      return WalkFault(scan, {IsDataTag(scan.Bytes) ? TWaveFault::DataSizeCut : TWaveFault::NoDataChunk, scan.Chunk});
    case kChunkHeader: {
      if (IsDataTag(scan.Bytes)) return FoundDataChunk(scan);
      std::memcpy(scan.ChunkId, scan.Bytes, 4);
      const std::string id(scan.ChunkId, 4);
      const std::uint64_t chunkSize = LoadLE32(scan.Bytes + 4);
      const std::uint64_t body = scan.Chunk + 8;
      if (chunkSize > check.Length - body)
        return WalkFault(scan, {TWaveFault::ChunkPastEnd, scan.Chunk, id, chunkSize, check.Length - body});
      scan.Next = body + chunkSize + (chunkSize & 1);
      if (id == "fmt " && !scan.FormatChunk) {
        scan.FormatChunk = true;
        if (chunkSize >= 16) return Collect(scan, kFormatBody, 16);
        Found(scan, {TWaveFault::ShortFormatChunk, scan.Chunk, id, chunkSize});
      }
      return SkipToNext(scan);
    }
    case kFormatBody:
      check.Format = FormatAt(scan.Bytes);
      check.HasFormat = true;
      return SkipToNext(scan);
    case kAfterHeader: {
      const std::uint64_t p = scan.Chunk;
      if (IsDataTag(scan.Bytes)) {
        Found(scan, {TWaveFault::DataAfterData, p});
        return Finish(scan);
      }
      const std::uint64_t chunkSize = LoadLE32(scan.Bytes + 4);
      if (!IsPrintableId(scan.Bytes) || chunkSize > check.Length - p - 8) {
        Found(scan, {TWaveFault::BytesAfterData, p, {}, scan.SoundSize, check.After.Bytes});
        return Finish(scan);
      }
      AddChunkAfterData(check.After, scan.Bytes);
      scan.Next = std::min<std::uint64_t>(p + 8 + chunkSize + (chunkSize & 1), check.Length);
      return SkipAfterData(scan);
    }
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
  if (length > kLargestPosition) return WalkFault(scan, {TWaveFault::TooLarge});
  if (length < 12) return WalkFault(scan, {TWaveFault::NotRiffWave});
  Collect(scan, kRiffHeader, 12);
}

TSoundPiece ScanWaveBytes(TWaveScan& scan, const std::uint8_t* bytes, std::size_t count) {
  TSoundPiece sound;
  std::size_t used = 0;
  while (!scan.Done && used < count) {
    const std::uint8_t* at = bytes + used;
    std::size_t n = count - used;
    const int stage = scan.Stage;
    if (stage == kSound) {
      n = static_cast<std::size_t>(std::min<std::uint64_t>(n, scan.SoundLeft));
      if (sound.Count == 0) sound.First = used;
      sound.Count += n;
      scan.LastSound = at[n - 1];
      scan.SoundLeft -= n;
    } else if (stage == kSkip || stage == kAfterSkip) {
      n = static_cast<std::size_t>(std::min<std::uint64_t>(n, scan.Next - scan.Taken));
    } else {
      n = std::min(n, scan.Wanted - scan.Collected);
      std::memcpy(scan.Bytes + scan.Collected, at, n);
      scan.Collected += n;
    }
    // Only the header before the sound can hold the decoder's data tag.
    if (stage < kSound) SearchData(scan, at, n);
    scan.Taken += n;
    used += n;
    if (stage == kSound) {
      if (scan.SoundLeft == 0) EndSound(scan);
    } else if (stage == kSkip) {
      if (scan.Taken == scan.Next) StartChunk(scan, scan.Next);
    } else if (stage == kAfterSkip) {
      if (scan.Taken == scan.Next) StartChunkAfterData(scan, scan.Next);
    } else if (scan.Collected == scan.Wanted) {
      TakeCollected(scan);
    }
  }
  return sound;
}

TWaveCheck EndWaveScan(const TWaveScan& scan) {
  TWaveCheck check = scan.Check;
  // A walk that has not come to its end was not given the whole file.
  if (!scan.Done) check.Faults.push_back({TWaveFault::NoDataChunk, scan.Taken});
  SortFaults(check.Faults);
  return check;
}
