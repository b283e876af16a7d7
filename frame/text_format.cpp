/*
 * Converts integers to digit text, and single hexadecimal characters back to values.
 */
#include "text_format.h"

std::string Hex8(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  // Fills from the right, lowest nibble first: 0x1A gives 0000001A.
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xFu];
    value >>= 4;
  }
  return text;
}

std::string Decimal(std::uint64_t value) {
  // Enough for the largest 64-bit value, 18446744073709551615.
  char digits[20];
  std::size_t n = 0;
  // Runs once even for 0, which gives one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string text;
  while (n > 0) text += digits[--n];
  return text;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
