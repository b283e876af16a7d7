// Console lines on standard output: fixed texts and numbers printed one after
// another, lines ended with CR LF. Output is flushed after every print when it
// is a console and buffered otherwise; a failed write ends the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void Print(std::string_view text);
void PrintDecimal(std::uint32_t value);
void PrintHex8(std::uint32_t value);
void EndLine();

// Writes out everything printed so far; a failure ends the run.
void FlushOutput();

// For the failure path: tries once to write out what is buffered, drops it if
// that fails, and tells whether a line was left open.
bool DiscardOrFlushOutput();

// Exactly 8 upper-case hexadecimal digits, zero-padded.
std::string Hex8(std::uint32_t value);
std::string Decimal(std::uint32_t value);
