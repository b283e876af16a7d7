#include "speech_cluster.h"

#include <algorithm>

#include "fail.h"
#include "run.h"

void LoadSpeechCluster(const std::string& path, TFile& file, TCLUHeader& header) {
  if (!OpenForReading(file, path)) Fail("open", path, "cannot be opened (missing, no access, or not a regular file)");
  bool valid = false;
  WithHandledFile(path, [&] { valid = ReadCLUHeader(file, header); });
  if (!valid) Fail("read", path, "not a valid speech CLU file: shorter than 8 bytes, or its table lies outside it");
}

std::uint32_t SamplePosition(const TCLUHeader& header, const TSampleEntry& entry) {
  return header.DataOffset + entry.Offset;
}

TSamplePlace PlaceOfSample(const TCLUHeader& header, const TSampleEntry& entry, std::uint64_t fileSize) {
  const std::uint32_t position = SamplePosition(header, entry);
  if (position > 0x7FFFFFFF) return TSamplePlace::BeyondPositions;
  if (std::uint64_t{position} + entry.Size > fileSize) return TSamplePlace::PastEnd;
  return TSamplePlace::Inside;
}

TStoredHeader ReadStoredHeader(TFile& cluster, const TCLUHeader& header, const TSampleEntry& entry) {
  // A header is a few dozen bytes: read a little, and more only while the
  // data tag and its size field are not in what was read.
  constexpr std::size_t kFirstRead = 4096;
  TStoredHeader result;
  TBuffer bytes;
  std::size_t wanted = std::min<std::size_t>(entry.Size, kFirstRead);
  for (;;) {
    SeekTo(cluster, static_cast<std::int32_t>(SamplePosition(header, entry)));
    bytes.resize(wanted);
    ReadAll(cluster, bytes.data(), wanted);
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
  return result;
}

std::string DescribeFormat(const TWaveFormat& format) {
  return "tag " + std::to_string(format.FormatTag) + ", " + std::to_string(format.SampleRate) + " Hz, " +
         std::to_string(format.Channels) + (format.Channels == 1 ? " channel, " : " channels, ") +
         std::to_string(format.BitsPerSample) + " bits";
}
