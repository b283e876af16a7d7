#include "commands.h"
#include "fail.h"
#include "usage_hints.h"

void LoadIndex(const std::string& path, TFile& file, TRIFInfo& index) {
  if (const TOsError error = OpenForReading(file, path); error != 0) FailOs("open", path, error);
  TSource source = StreamSource(file);
  const TOutcome outcome = ReadRIF(source, index);
  // Bytes that are no index may be a speech cluster given to the wrong command.
  if (!IsValid(outcome) && outcome.Error == 0) FailIfSpeechCluster(path);
  if (outcome.Kind == TOutcomeKind::NotValid)
    Fail("read", path, "not a valid RIF file: " + std::string(outcome.Reason));
  if (!IsValid(outcome)) FailOn(outcome, path);
}
