#include "commands.h"
#include "fail.h"

void LoadIndex(const std::string& path, TFile& file, TRIFInfo& index) {
  if (const TOsError error = OpenForReading(file, path); error != 0) FailOs("open", path, error);
  TSource source = StreamSource(file);
  const TOutcome outcome = ReadRIF(source, index);
  if (outcome.Kind == TOutcomeKind::NotValid)
    Fail("read", path, "not a valid RIF file: " + std::string(outcome.Reason));
  if (!IsValid(outcome)) FailOn(outcome, path);
}
