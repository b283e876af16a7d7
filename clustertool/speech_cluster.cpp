/*
 * Reading a table or a sample's header here either fills in the result or ends the run with a
 * message naming the file; the text helpers only build strings, so callers that carry on after a
 * bad file can share them.
 */
#include "speech_cluster.h"

#include "fail.h"
#include "text_format.h"
#include "usage_hints.h"

void LoadSpeechCluster(const std::string& path, TFile& file, TCLUHeader& header) {
  if (const TOsError error = OpenForReading(file, path); error != 0) FailOs("open", path, error);
  TSource source = StreamSource(file);
  const TOutcome outcome = ReadCLUHeader(source, header);
  // An index given to a speech command may read as a header, but its table
  // then names no sample inside the file.
  std::uint64_t size = 0;
  const bool holds = IsValid(outcome) && QuerySize(file, size) == 0 && HoldsItsSamples(header, size);
  // Only a hint: if this returns, a valid header that failed the check above is still accepted. An
  // outcome with an OS error skips it.
  if (!holds && outcome.Error == 0) FailIfResourceIndex(path);
  // For NotValid, size is still 0, as the && above stopped before QuerySize; the reason then does
  // not use it.
  if (outcome.Kind == TOutcomeKind::NotValid)
    Fail("read", path, std::string(kNotValidSpeech) + NotValidSpeechReason(outcome, size));
  if (!IsValid(outcome)) FailOn(outcome, path);
}

std::string NotValidSpeechReason(const TOutcome& outcome, std::uint64_t fileSize) {
  if (outcome.Kind == TOutcomeKind::Unbacked)
    return "its table runs past the end of the file (" + Decimal(fileSize) + " bytes)";
  return std::string(outcome.Reason);
}

TStoredHeader StoredHeaderOf(const TFile& cluster, const TCLUHeader& header, const TSampleEntry& entry) {
  TSource source = PositionedSource(cluster);
  TStoredHeader stored;
  const TOutcome outcome = ReadStoredHeader(source, header, entry, stored);
  if (!IsValid(outcome)) FailOn(outcome, cluster.Path);
  return stored;
}

std::string DescribeFormat(const TWaveFormat& format) {
  // Only exactly 1 takes the singular, so 0 reads "0 channels".
  return "tag " + Decimal(format.FormatTag) + ", " + Decimal(format.SampleRate) + " Hz, " + Decimal(format.Channels) +
         (format.Channels == 1 ? " channel, " : " channels, ") + Decimal(format.BitsPerSample) + " bits";
}
