// The one buffer of the console lines (console.h) and the calls on it that
// never end the run, which the failure path (fail.h) needs too: a module
// below both, so that the two do not need each other. One buffer for the
// process: for a program's own thread only.
#pragma once

#include "platform.h"

#include <cstddef>
#include <string_view>

inline constexpr std::size_t kConsoleBufferSize = 1 << 16;

struct TConsoleBuffer {
  char Buffer[kConsoleBufferSize];
  std::size_t Used = 0;
  bool LineOpen = false;
  std::string_view LineEnd = "\r\n";
  TOsStream Stream = TOsStream::Output;
  int IsConsole = -1;  // unknown until the first print
};

extern TConsoleBuffer gConsoleBuffer;

// The stream the lines go to: standard output unless a program sends them
// to standard error (SetConsoleStream, console.h).
TOsStream ConsoleStream();

// Writes text to standard error as it stands, unbuffered, without
// allocating; a failure there has nowhere to be told and is ignored.
void WriteStandardError(std::string_view text);

// For the failure path: tries once to write out what is buffered, drops it if
// that fails, and tells whether a line was left open.
bool DiscardOrFlushOutput();
