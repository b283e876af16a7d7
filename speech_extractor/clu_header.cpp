#include "clu_header.h"

#include "bytes.h"
#include "reader.h"
#include "text_format.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace {

// The file size as the signed 32-bit number the checks compare with. Sizes
// of 2 GiB and more are held at the largest such number instead of wrapping,
// so a large file never looks smaller than it is.
std::int32_t SignedFileSize(std::uint64_t size) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(size < kMax ? size : kMax);
}

// One of the two offsets: false, with the outcome set, when it is not there.
bool ReadOffset(TSource& source, std::uint32_t& value, TOutcome& outcome) {
  unsigned char field[4];
  std::size_t got = 0;
  if (const TOsError error = SourceRead(source, field, 4, got); error != 0) {
    outcome = SystemFailure("read", error);
    return false;
  }
  if (got != 4) {
    outcome = NotValidOutcome(kSpeechShorterThanOffsets);
    return false;
  }
  value = LoadLE32(field);
  return true;
}

TOutcome ReadTable(TSource& source, TCLUHeader& header, std::uint64_t fileSize) {
  const std::uint32_t count = (header.DataOffset - header.TableOffset) / 8;
  // A table that runs past the end of the file is found before its room is
  // reserved.
  if (std::uint64_t{header.TableOffset} + std::uint64_t{count} * 8 > fileSize) return UnbackedOutcome();
  header.Samples.reserve(count);
  TReader reader;
  if (const TOsError error = StartReader(reader, source); error != 0) return SystemFailure("size", error);
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned char entry[8];
    if (!ReadExact(reader, entry, 8))
      return reader.Error != 0 ? SystemFailure("read", reader.Error) : UnbackedOutcome();
    header.Samples.push_back({LoadLE32(entry), LoadLE32(entry + 4)});
  }
  return ValidOutcome();
}

}  // namespace

TOutcome ReadCLUHeader(TSource& source, TCLUHeader& header) {
  TOutcome outcome;
  if (!ReadOffset(source, header.DataOffset, outcome)) return outcome;
  std::uint64_t fileSize = 0;
  if (const TOsError error = SourceSize(source, fileSize); error != 0) return SystemFailure("size", error);
  const std::int32_t size = SignedFileSize(fileSize);
  if (size < static_cast<std::int32_t>(header.DataOffset)) return NotValidOutcome(kSpeechDataPastEnd);
  if (!ReadOffset(source, header.TableOffset, outcome)) return outcome;
  if (header.TableOffset > header.DataOffset) return NotValidOutcome(kSpeechTableAfterData);
  if (size < static_cast<std::int32_t>(header.TableOffset)) return NotValidOutcome(kSpeechTablePastEnd);

  if (const TOsError error = SourceSeek(source, static_cast<std::int32_t>(header.TableOffset)); error != 0)
    return SystemFailure("seek", error);
  header.Samples = {};  // the previous file's table goes
  try {
    return ReadTable(source, header, fileSize);
  } catch (const std::bad_alloc&) {
    return Failure("allocate", kOutOfMemory);
  } catch (const std::length_error&) {
    return Failure("allocate", kOutOfMemory);
  }
}

std::string SampleFileName(std::uint32_t offset) {
  return Hex8(offset) + ".wav";
}
