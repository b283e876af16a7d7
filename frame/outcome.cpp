#include "outcome.h"

std::string_view OutcomeText(const TOutcome& outcome, char* buffer, std::size_t size) {
  if (outcome.Error != 0) return OsErrorText(outcome.Error, buffer, size);
  return outcome.Reason;
}
