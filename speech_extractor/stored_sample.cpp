#include "stored_sample.h"

#include "positions.h"
#include "wave_format.h"

#include <algorithm>
#include <new>
#include <stdexcept>

std::uint32_t SamplePosition(const TCLUHeader& header, const TSampleEntry& entry) {
  return header.DataOffset + entry.Offset;
}

TSamplePlace PlaceOfSample(const TCLUHeader& header, const TSampleEntry& entry, std::uint64_t fileSize) {
  const std::uint32_t position = SamplePosition(header, entry);
  if (position >= kPositionLimit) return TSamplePlace::BeyondPositions;
  if (std::uint64_t{position} + entry.Size > fileSize) return TSamplePlace::PastEnd;
  return TSamplePlace::Inside;
}

namespace {

// Reads exactly count bytes of a stored sample at position into bytes.
TOutcome ReadBytes(TSource& source, std::uint32_t position, std::size_t count, TBuffer& bytes) {
  // Positions are signed 32-bit: one with its top bit set is refused.
  if (const TOsError error = SourceSeek(source, static_cast<std::int32_t>(position)); error != 0)
    return SystemFailure("seek", error);
  try {
    bytes.resize(count);
  } catch (const std::bad_alloc&) {
    return Failure("allocate", kOutOfMemory);
  } catch (const std::length_error&) {
    return Failure("allocate", kOutOfMemory);
  }
  std::size_t got = 0;
  if (const TOsError error = SourceRead(source, bytes.data(), count, got); error != 0)
    return SystemFailure("read", error);
  return got == count ? ValidOutcome() : UnbackedOutcome();
}

}  // namespace

TOutcome ReadStoredSample(TSource& source, const TCLUHeader& header, const TSampleEntry& entry, std::uint64_t fileSize,
                          TBuffer& stored) {
  const std::uint32_t position = SamplePosition(header, entry);
  if (const TOsError error = SourceSeek(source, static_cast<std::int32_t>(position)); error != 0)
    return SystemFailure("seek", error);
  // The range is checked before the buffer grows, so a table entry cannot
  // make us allocate more than the file holds.
  if (std::uint64_t{position} + entry.Size > fileSize) return UnbackedOutcome();
  return ReadBytes(source, position, entry.Size, stored);
}

TOutcome ReadStoredHeader(TSource& source, const TCLUHeader& header, const TSampleEntry& entry, TStoredHeader& result) {
  // A header is a few dozen bytes: read a little, and more only while the
  // data tag and its size field are not in what was read.
  constexpr std::size_t kFirstRead = 4096;
  result = {};
  TBuffer bytes;
  std::size_t wanted = std::min<std::size_t>(entry.Size, kFirstRead);
  for (;;) {
    if (const TOutcome read = ReadBytes(source, SamplePosition(header, entry), wanted, bytes); !IsValid(read))
      return read;
    const std::uint64_t decoded = DecodedLength(bytes);
    if (decoded != 0 || wanted == entry.Size) {
      result.HasDataSize = decoded != 0;
      result.Decoded = decoded;
      if (decoded != 0) result.DataSize = static_cast<std::uint32_t>(decoded - (*FindDataTag(bytes) + 4));
      break;
    }
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(entry.Size, std::uint64_t{wanted} * 4));
  }
  result.HasFormat = ReadWaveFormat(bytes.data(), bytes.size(), result.Format);
  return ValidOutcome();
}
