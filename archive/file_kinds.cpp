#include "file_kinds.h"

#include "file.h"
#include "rif.h"

namespace {

// Whether the file at path passes test from its first byte; false when it
// cannot be opened.
template <class TTest>
bool FileReadsAs(const std::string& path, TTest test) {
  TFile file;
  if (OpenForReading(file, path) != 0) return false;
  TSource source = StreamSource(file);
  const bool reads = test(source);
  CloseInput(file);
  return reads;
}

}  // namespace

bool HoldsItsSamples(const TCLUHeader& header, std::uint64_t fileSize) {
  if (header.TableOffset < 8) return false;
  bool any = false;
  for (const TSampleEntry& sample : header.Samples) {
    if (sample.Size == 0) continue;
    const std::uint32_t start = header.DataOffset + sample.Offset;  // a 32-bit sum, as the format has it
    if (std::uint64_t{start} + sample.Size > fileSize) return false;
    any = true;
  }
  return any;
}

bool ReadsAsSpeechCluster(TSource& source) {
  TCLUHeader header;
  std::uint64_t size = 0;
  return IsValid(ReadCLUHeader(source, header)) && SourceSize(source, size) == 0 && HoldsItsSamples(header, size);
}

bool ReadsAsResourceIndex(TSource& source) {
  TRIFInfo index;
  std::uint64_t size = 0;
  if (!IsValid(ReadRIF(source, index)) || index.Clusters.empty() || SourceSize(source, size) != 0) return false;
  // The end of the last field, by the layout of rif.h.
  std::uint64_t end = 4 + 4 * std::uint64_t{index.Clusters.size()};
  for (const TCLUInfo& cluster : index.Clusters) {
    end += kClusterNameSize + 4 + 4 * std::uint64_t{cluster.Sections.size()};
    for (const TSection& section : cluster.Sections) end += 4 + 12 * std::uint64_t{section.Entries.size()};
  }
  return end <= size && size - end < kIndexSlack;
}

bool FileReadsAsSpeechCluster(const std::string& path) {
  return FileReadsAs(path, ReadsAsSpeechCluster);
}

bool FileReadsAsResourceIndex(const std::string& path) {
  return FileReadsAs(path, ReadsAsResourceIndex);
}
