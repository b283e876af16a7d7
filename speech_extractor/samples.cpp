#include "samples.h"

#include "console.h"
#include "decoder.h"
#include "fail.h"

#include <new>

std::string SampleFileName(std::uint32_t offset) {
  return Hex8(offset) + ".wav";
}

namespace {

TBuffer ReadStoredSample(TFile& cluster, std::uint32_t position, std::uint32_t size, std::uint64_t fileSize) {
  // Positions are signed 32-bit: one with its top bit set is refused.
  SeekTo(cluster, static_cast<std::int32_t>(position));
  // The range is checked before the buffer is allocated, so a table entry
  // cannot make us allocate more than the file holds.
  if (std::uint64_t{position} + size > fileSize) Fail("read", cluster.Path, kUnexpectedEnd);
  TBuffer stored;
  try {
    stored.resize(size);
  } catch (const std::bad_alloc&) {
    Fail("allocate", cluster.Path, kOutOfMemory);
  }
  ReadAll(cluster, stored.data(), size);
  return stored;
}

TBuffer Decode(const TBuffer& stored, const std::string& path) {
  TBuffer decoded;
  bool fits = false;
  try {
    fits = DecodeSample(stored, decoded);
  } catch (const std::bad_alloc&) {
    Fail("allocate", path, kOutOfMemory);
  }
  if (!fits) Fail("allocate", path, "decoded sample size out of range");
  return decoded;
}

}  // namespace

void ExtractSamples(const TCLUHeader& header, TFile& cluster) {
  const std::uint64_t fileSize = FileSize(cluster);
  for (const TSampleEntry& entry : header.Samples) {
    if (entry.Size == 0) continue;
    Print("Extracting @");
    PrintHex8(entry.Offset);
    Print(" (");
    PrintDecimal(entry.Size);
    Print(" --> ");
    TBuffer decoded;
    {
      const TBuffer stored = ReadStoredSample(cluster, header.DataOffset + entry.Offset, entry.Size, fileSize);
      decoded = Decode(stored, cluster.Path);
    }  // the stored bytes go before the output is written
    PrintDecimal(static_cast<std::uint32_t>(decoded.size()));
    Print(" bytes)");
    EndLine();
    TFile output;
    CreateOutputFile(output, SampleFileName(entry.Offset));
    WriteAll(output, decoded.data(), decoded.size());
    CloseOutput(output);
  }
}
