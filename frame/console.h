// Console lines on standard output (or standard error, for a program whose
// standard output carries bytes): fixed texts and numbers printed one after
// another, each line ended as the program set (SetLineEnd; CR LF unless it
// says otherwise). Output is flushed after every print when it is a console
// and buffered otherwise; a failed write ends the run. One buffer for the
// process: for a program's own thread only.
#pragma once

#include "console_buffer.h"
#include "platform.h"
#include "text_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

void Print(std::string_view text);
// Prints a path or a mask with every byte below 0x20 written as \xHH, so
// that a name cannot break a line or send control sequences to a terminal.
void PrintPath(std::string_view path);
void PrintDecimal(std::uint32_t value);
void PrintHex8(std::uint32_t value);
void EndLine();

// The end of every line from now on: CR LF unless a program sets its
// platform's own (kOsLineEnd).
void SetLineEnd(std::string_view end);

// Writes out everything printed so far; a failure ends the run.
void FlushOutput();

// Sends the lines to standard error, or back to standard output (what is
// printed so far is written out first); ConsoleStream tells which.
void SetConsoleStream(TOsStream stream);

// Writes bytes to standard output as they stand, after everything printed
// so far has been written out; a failure ends the run.
void WriteOutputBytes(const void* bytes, std::size_t count);
