/*
 * Turns the result of reading a speech cluster's header into a reason people can read, reads one
 * stored sample's header and words a wave format. The reason is picked by comparing the outcome
 * with the known failed checks, and the offsets and file size are then put into its text. Nothing
 * is kept between calls.
 */
#include "speech_cluster.h"

#include "text_format.h"

std::string NotValidSpeechReason(const TOutcome& outcome, const TCLUHeader& header, std::uint64_t fileSize) {
  const std::string pastEnd = ", past the end of the file (" + Decimal(fileSize) + " bytes)";
  if (outcome.Kind == TOutcomeKind::Unbacked) {
    // Whole 8-byte entries only: offsets 0 and 20 give 2 entries, so the reported end is 16, not
    // 20. The unsigned subtraction needs a table that starts no later than the data.
    const std::uint64_t count = (header.DataOffset - header.TableOffset) / 8;
    return "its table would run to offset " + Decimal(std::uint64_t{header.TableOffset} + count * 8) + pastEnd;
  }
  // A file too short for the two offsets is said to be so, whichever check
  // it failed first.
  if (outcome.Reason == kSpeechShorterThanOffsets || fileSize < 8)
    return "the file has " + Decimal(fileSize) + (fileSize == 1 ? " byte" : " bytes") +
           ", fewer than the 8 of its two offsets";
  if (outcome.Reason == kSpeechDataPastEnd)
    return "its table would run to offset " + Decimal(header.DataOffset) + pastEnd;
  if (outcome.Reason == kSpeechTableAfterData)
    return "its table would start at offset " + Decimal(header.TableOffset) + ", after its end at offset " +
           Decimal(header.DataOffset);
  if (outcome.Reason == kSpeechTablePastEnd)
    return "its table would start at offset " + Decimal(header.TableOffset) + pastEnd;
  // Any other reason is passed on as it stands, without numbers.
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
