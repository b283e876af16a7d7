// The number formats of names and messages.
#include "console.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TNumberCase {
  std::uint32_t Value;
  std::string Hex8;
  std::string Decimal;
};

TEST(NumberFormat, Hex8AndDecimal) {
  const std::vector<TNumberCase> cases{
      {0, "00000000", "0"},                    // zero: padded in hex, one digit in decimal
      {7, "00000007", "7"},                    // one digit
      {10, "0000000A", "10"},                  // first letter digit; two decimal digits
      {0x2A, "0000002A", "42"},                // a letter digit after a zero
      {0x1A2B, "00001A2B", "6699"},            // upper-case letters
      {0xABCDEF, "00ABCDEF", "11259375"},      // every letter digit
      {65536, "00010000", "65536"},            // the copy block size
      {0x7FFFFFFF, "7FFFFFFF", "2147483647"},  // largest signed value
      {0x80000000, "80000000", "2147483648"},  // top bit set: still unsigned
      {0xDEADBEEF, "DEADBEEF", "3735928559"},  // eight significant digits
      {0xFFFFFFFF, "FFFFFFFF", "4294967295"},  // largest value: ten decimal digits
      {1000000000, "3B9ACA00", "1000000000"},  // inner zeros are kept
  };
  for (const TNumberCase& c : cases) {
    EXPECT_EQ(Hex8(c.Value), c.Hex8) << c.Value;
    EXPECT_EQ(Decimal(c.Value), c.Decimal) << c.Value;
  }
}

}  // namespace
