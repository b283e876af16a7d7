// Console lines on standard output: fixed texts and numbers printed one after
// another, lines ended with CR LF. Output is flushed after every print when it
// is a console and buffered otherwise; a failed write ends the run.
#pragma once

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

// For the failure path: tries once to write out what is buffered, drops it if
// that fails, and tells whether a line was left open.
bool DiscardOrFlushOutput();

// The escaped form PrintPath prints, one piece at a time: calls emit for
// every run of bytes, without allocating.
template <class TEmit>
void ForEachEscapedPiece(std::string_view path, TEmit emit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte >= 0x20) continue;
    if (i > start) emit(path.substr(start, i - start));
    const char escaped[4] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
    emit(std::string_view(escaped, 4));
    start = i + 1;
  }
  if (start < path.size()) emit(path.substr(start));
}

// Exactly 8 upper-case hexadecimal digits, zero-padded.
std::string Hex8(std::uint32_t value);
std::string Decimal(std::uint32_t value);
