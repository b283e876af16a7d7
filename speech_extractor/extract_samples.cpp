#include "extract_samples.h"

#include "console.h"
#include "decoder.h"
#include "fail.h"

std::string SampleFileName(std::uint32_t offset) {
  return Hex8(offset) + ".wav";
}

namespace {

void ReadStoredSample(TFile& cluster, std::uint32_t position, std::uint32_t size, std::uint64_t fileSize,
                      TBuffer& stored) {
  // Positions are signed 32-bit: one with its top bit set is refused.
  SeekTo(cluster, static_cast<std::int32_t>(position));
  // The range is checked before the buffer is allocated, so a table entry
  // cannot make us allocate more than the file holds.
  if (std::uint64_t{position} + size > fileSize) Fail("read", cluster.Path, kUnexpectedEnd);
  stored.resize(size);
  ReadAll(cluster, stored.data(), size);
}

void Decode(const TBuffer& stored, const std::string& path, TBuffer& decoded) {
  if (!DecodeSample(stored, decoded)) Fail("allocate", path, "decoded sample size out of range");
}

// Small buffers are kept for the next sample; a large one goes at once, so
// that the peak stays one sample's stored bytes and decoded image.
void ReleaseIfLarge(TBuffer& buffer) {
  constexpr std::size_t kKept = std::size_t{1} << 20;
  if (buffer.capacity() > kKept) TBuffer().swap(buffer);
}

}  // namespace

void ExtractSamples(const TCLUHeader& header, TFile& cluster) {
  const std::uint64_t fileSize = FileSize(cluster);
  // Both buffers serve every sample of the file in turn, so that a sample
  // costs no allocation once they have grown to its size.
  TBuffer stored;
  TBuffer decoded;
  for (const TSampleEntry& entry : header.Samples) {
    if (entry.Size == 0) continue;
    Print("Extracting @");
    PrintHex8(entry.Offset);
    Print(" (");
    PrintDecimal(entry.Size);
    Print(" --> ");
    ReadStoredSample(cluster, header.DataOffset + entry.Offset, entry.Size, fileSize, stored);
    Decode(stored, cluster.Path, decoded);
    ReleaseIfLarge(stored);
    PrintDecimal(static_cast<std::uint32_t>(decoded.size()));
    Print(" bytes)");
    EndLine();
    TFile output;
    CreateOutputFile(output, SampleFileName(entry.Offset));
    WriteAll(output, decoded.data(), decoded.size());
    ReleaseIfLarge(decoded);
    CloseOutput(output);
  }
}
