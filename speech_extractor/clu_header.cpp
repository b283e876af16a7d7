#include "clu_header.h"

#include "alloc.h"
#include "reader.h"

#include <limits>

namespace {

// The file size as the signed 32-bit number the checks compare with. Sizes
// of 2 GiB and more are held at the largest such number instead of wrapping,
// so a large file never looks smaller than it is.
std::int32_t SignedFileSize(std::uint64_t size) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(size < kMax ? size : kMax);
}

}  // namespace

bool ReadCLUHeader(TFile& file, TCLUHeader& header) {
  unsigned char field[4];
  if (!ReadExact(file, field, 4)) return false;
  header.DataOffset = LoadLE32(field);
  const std::uint64_t fileSize = FileSize(file);
  const std::int32_t size = SignedFileSize(fileSize);
  if (size < static_cast<std::int32_t>(header.DataOffset)) return false;
  if (!ReadExact(file, field, 4)) return false;
  header.TableOffset = LoadLE32(field);
  if (header.TableOffset > header.DataOffset) return false;
  if (size < static_cast<std::int32_t>(header.TableOffset)) return false;

  SeekTo(file, static_cast<std::int32_t>(header.TableOffset));
  const std::uint32_t count = (header.DataOffset - header.TableOffset) / 8;
  header.Samples = {};  // the previous file's table goes
  // A table that runs past the end of the file is a short read, found
  // before its room is reserved.
  if (std::uint64_t{header.TableOffset} + std::uint64_t{count} * 8 > fileSize)
    Fail("read", file.Path, kUnexpectedEnd);
  ReserveCount(header.Samples, count, file.Path);
  TReader reader;
  StartReader(reader, file);
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned char entry[8];
    if (!ReadExact(reader, entry, 8)) Fail("read", file.Path, kUnexpectedEnd);
    header.Samples.push_back({LoadLE32(entry), LoadLE32(entry + 4)});
  }
  return true;
}
