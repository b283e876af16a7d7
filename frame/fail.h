// The one failure path of every program: flush standard output, write one
// line "<program>: <operation> <path>: <reason>" to standard error (the path
// escaped as the console prints paths), without allocating, and exit with 1.
// Only a program's own step calls it; its settings are the process's, made
// once at the start of main.
#pragma once

#include "outcome.h"
#include "platform.h"

#include <string_view>

// Names the program in failure reports; set once at the start of main.
void SetProgramName(std::string_view name);

// An empty operation leaves "<program>: <path>: <reason>".
[[noreturn]] void Fail(std::string_view operation, std::string_view path, std::string_view reason);

// Fail with the system's text for an error code.
[[noreturn]] void FailOs(std::string_view operation, std::string_view path, TOsError error);

// Ends the run with status as the failure path ends it once its report is
// out (standard output flushed, the cleanup, the ending): for a program's
// step that has reported a usage error of its own while a command runs.
[[noreturn]] void EndRun(int status);

// What happens once the report is out: by default the process ends with
// status 1. A fuzz target sets an ending that unwinds to its input loop
// instead; an ending that returns is followed by the default one.
using TFailureEnding = void (*)();
void SetFailureEnding(TFailureEnding ending);

// Called with its context once the report is out, before the run ends: a program that writes
// temporary files removes them here. It must not allocate or fail.
using TFailureCleanup = void (*)(void* context);
void SetFailureCleanup(TFailureCleanup cleanup, void* context);

// A write to standard output that the system refused: reported and ended as
// any failure; or, once a program has asked for it, a write into a pipe that
// nothing reads any more ends the run quietly, after the cleanup, as a
// closed pipe ends the tools that do not ignore it (OsEndByClosedPipe).
[[noreturn]] void FailStandardOutput(TOsError error);
void SetQuietOnClosedOutput();

// Fail with what a library reported.
[[noreturn]] void FailWith(const TFailure& failure);

// Fail with what a reader reported: its operation, and its reason or the
// system's text for its error. For outcomes that are not valid or not Valid.
[[noreturn]] void FailOn(const TOutcome& outcome, std::string_view path);
