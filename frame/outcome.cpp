/*
 * Turns outcomes and system errors into text; a nonzero Error takes precedence over Reason.
 */
#include "outcome.h"

std::string_view OutcomeText(const TOutcome& outcome, char* buffer, std::size_t size) {
  if (outcome.Error != 0) return OsErrorText(outcome.Error, buffer, size);
  return outcome.Reason;
}

std::string OutcomeString(const TOutcome& outcome) {
  char buffer[512];
  // Copied into a string because the view may point into the local buffer.
  return std::string(OutcomeText(outcome, buffer, sizeof buffer));
}

std::string OsErrorString(TOsError error) {
  char buffer[512];
  return std::string(OsErrorText(error, buffer, sizeof buffer));
}
