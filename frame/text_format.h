// How numbers and names are written in every message and output name: HEX8,
// decimals, and paths with control bytes escaped. Pure functions, safe from
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Exactly 8 upper-case hexadecimal digits, zero-padded.
std::string Hex8(std::uint32_t value);

// Decimal digits, without padding or separators.
std::string Decimal(std::uint64_t value);

// The value of one hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// The escaped form in which paths and masks are printed, one piece at a
// time: every byte below 0x20 becomes \xHH, so that a name cannot break a
// line or send control sequences to a terminal. Calls emit for every run of
// bytes, without allocating.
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
