// What a format reader reports instead of ending the run: the file is valid;
// not valid (an expected outcome, with the reason); a count or size the file
// cannot back; or a failure (the system's error, a negative count, memory
// that ran out). The program decides what each becomes. Plain values, safe
// to pass between threads.
#pragma once

#include "platform.h"

#include <string>
#include <string_view>
#include <utility>

inline constexpr std::string_view kUnexpectedEnd = "unexpected end of file";
inline constexpr std::string_view kOutOfMemory = "out of memory";

enum class TOutcomeKind {
  Valid,
  NotValid,  // the file is not one of the format; Reason says why
  Unbacked,  // a count or size asks for more than the file holds
  Failed,    // the system refused an operation, or memory ran out
};

struct TOutcome {
  TOutcomeKind Kind = TOutcomeKind::Valid;
  std::string_view Operation;  // for Unbacked and Failed: "read", "seek", "size", "allocate"
  std::string_view Reason;     // fixed text: why it is not valid, or the failure without a system error
  TOsError Error = 0;          // the system's error, 0 when Reason says it all
};

inline TOutcome ValidOutcome() {
  return {};
}
inline TOutcome NotValidOutcome(std::string_view reason) {
  return {TOutcomeKind::NotValid, {}, reason, 0};
}
inline TOutcome UnbackedOutcome() {
  return {TOutcomeKind::Unbacked, "read", kUnexpectedEnd, 0};
}
inline TOutcome SystemFailure(std::string_view operation, TOsError error) {
  return {TOutcomeKind::Failed, operation, {}, error};
}
inline TOutcome Failure(std::string_view operation, std::string_view reason) {
  return {TOutcomeKind::Failed, operation, reason, 0};
}
inline bool IsValid(const TOutcome& outcome) {
  return outcome.Kind == TOutcomeKind::Valid;
}

// A step that library code could not take, as it reports it to a program's
// step, which turns it into its failure path (fail.h: FailWith): the
// operation, the file, and the reason, or the system's error when there is
// no reason. A plain value, safe to pass between threads.
struct TFailure {
  std::string Operation;  // "read", "create", ...; empty for none
  std::string Path;
  std::string Reason;  // empty: the system's text for Error
  TOsError Error = 0;
};

inline TFailure OsFailureAt(std::string_view operation, std::string path, TOsError error) {
  return {std::string(operation), std::move(path), {}, error};
}
inline TFailure FailureAt(std::string_view operation, std::string path, std::string reason) {
  return {std::string(operation), std::move(path), std::move(reason), 0};
}
// What a reader reported of the file at path, as a failure.
inline TFailure FailureOf(const TOutcome& outcome, std::string path) {
  return {std::string(outcome.Operation), std::move(path), std::string(outcome.Reason), outcome.Error};
}

// The text that says what went wrong: Reason, or the system's text for
// Error, written into buffer when it has to be put together.
std::string_view OutcomeText(const TOutcome& outcome, char* buffer, std::size_t size);

// The same texts, and the system's text for an error, as strings of their
// own, for messages put together from them (not for the failure path, which
// allocates nothing).
std::string OutcomeString(const TOutcome& outcome);
std::string OsErrorString(TOsError error);
