#include "speech_cluster.h"

#include "text_format.h"

std::string NotValidSpeechReason(const TOutcome& outcome, std::uint64_t fileSize) {
  if (outcome.Kind == TOutcomeKind::Unbacked)
    return "its table runs past the end of the file (" + Decimal(fileSize) + " bytes)";
  return std::string(outcome.Reason);
}

TOutcome ReadStoredHeaderOf(const TFile& cluster, const TCLUHeader& header, const TSampleEntry& entry,
                            TStoredHeader& stored) {
  TSource source = PositionedSource(cluster);
  return ReadStoredHeader(source, header, entry, stored);
}

std::string DescribeFormat(const TWaveFormat& format) {
  return "tag " + Decimal(format.FormatTag) + ", " + Decimal(format.SampleRate) + " Hz, " + Decimal(format.Channels) +
         (format.Channels == 1 ? " channel, " : " channels, ") + Decimal(format.BitsPerSample) + " bits";
}
