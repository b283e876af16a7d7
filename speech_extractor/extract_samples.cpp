#include "extract_samples.h"

#include "console.h"
#include "decoder.h"
#include "fail.h"
#include "file_or_fail.h"
#include "stored_sample.h"

namespace {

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

void ExtractSamples(const TCLUHeader& header, TFile& cluster, const TOpenInputs& inputs) {
  const std::uint64_t fileSize = FileSize(cluster);
  // Both buffers serve every sample of the file in turn, so that a sample
  // costs no allocation once they have grown to its size.
  TBuffer stored;
  TBuffer decoded;
  TSource source = StreamSource(cluster);
  for (const TSampleEntry& entry : header.Samples) {
    if (entry.Size == 0) continue;
    Print("Extracting @");
    PrintHex8(entry.Offset);
    Print(" (");
    PrintDecimal(entry.Size);
    Print(" --> ");
    const TOutcome read = ReadStoredSample(source, header, entry, fileSize, stored);
    if (!IsValid(read)) FailOn(read, cluster.Path);
    Decode(stored, cluster.Path, decoded);
    ReleaseIfLarge(stored);
    PrintDecimal(static_cast<std::uint32_t>(decoded.size()));
    Print(" bytes)");
    EndLine();
    TFile output;
    CreateOutputFile(output, SampleFileName(entry.Offset), inputs);
    WriteAll(output, decoded.data(), decoded.size());
    ReleaseIfLarge(decoded);
    CloseOutput(output);
  }
}
