// The names of replacement files: HHHHHHHH.S for repack (replacements.h)
// and HHHHHHHH.wav for speech-repack (speech_replacements.h), the names
// Varnock and Tollwen give their outputs; which are taken and what they name.
#include "replacements.h"
#include "speech_replacements.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TResourceNameCase {
  std::string Name;
  std::optional<TResourceKey> Key;  // none: refused
};

TEST(ParseResourceFileName, Table) {
  const std::vector<TResourceNameCase> cases{
      {"0000002A.0", TResourceKey{0x2A, 0}},
      {"0000002a.0", TResourceKey{0x2A, 0}},  // hexadecimal digits of either case
      {"DEADBEEF.12", TResourceKey{0xDEADBEEF, 12}},
      {"fFfFfFfF.1", TResourceKey{0xFFFFFFFF, 1}},
      {"01234567.89", TResourceKey{0x01234567, 89}},
      {"89abcdef.3", TResourceKey{0x89ABCDEF, 3}},
      {"00000000.2147483647", TResourceKey{0, 0x7FFFFFFF}},  // the largest section number
      {"00000000.2147483648", std::nullopt},                 // a section count is a signed 32-bit number
      {"00000000.4294967296", std::nullopt},                 // 2^32 does not wrap round to 0
      {"00000000.9999999999", std::nullopt},
      {"00000000.12345678901", std::nullopt},           // 11 digits
      {"00000000.18446744073709551617", std::nullopt},  // 2^64 + 1 does not wrap round to 1
      {"00000000.01", std::nullopt},                    // no leading zeros
      {"00000000.00", std::nullopt},
      {"0000002A.", std::nullopt},  // no section number
      {"0000002A", std::nullopt},
      {"0000002A_0", std::nullopt},
      {"000002A.0", std::nullopt},    // 7 digits
      {"00000002A.0", std::nullopt},  // 9 digits
      {"", std::nullopt},
      // The characters next to the digit ranges are no digits.
      {"0000002G.0", std::nullopt},
      {"0000002g.0", std::nullopt},
      {"0000002/.0", std::nullopt},
      {"0000002:.0", std::nullopt},
      {"0000002@.0", std::nullopt},
      {"0000002`.0", std::nullopt},
      {"0000002A./", std::nullopt},
      {"0000002A.:", std::nullopt},
      {"0000002A.1a", std::nullopt},
      {"0000002A.-1", std::nullopt},
      {"0000002A.+1", std::nullopt},
      {"0000002A. 1", std::nullopt},
      {" 000002A.1", std::nullopt},
      {"0000002A.0.bak", std::nullopt},
      {"0000002A.0 ", std::nullopt},
  };
  for (const TResourceNameCase& c : cases) {
    TResourceKey key{0xBAD, 0xBAD};
    const bool taken = ParseResourceFileName(c.Name, key);
    EXPECT_EQ(taken, c.Key.has_value()) << '"' << c.Name << '"';
    if (taken && c.Key) {
      EXPECT_EQ(key.Id, c.Key->Id) << c.Name;
      EXPECT_EQ(key.Section, c.Key->Section) << c.Name;
    }
  }
}

struct TSampleNameCase {
  std::string Name;
  std::optional<std::uint32_t> Offset;  // none: refused
};

TEST(ParseSampleFileName, Table) {
  const std::vector<TSampleNameCase> cases{
      {"0000B492.wav", 0xB492},
      {"0000b492.WAV", 0xB492},  // digits and extension of either case
      {"0000B492.wAv", 0xB492},
      {"FFFFFFFF.Wav", 0xFFFFFFFF},
      {"01234567.wav", 0x01234567},
      {"89abcdef.wav", 0x89ABCDEF},
      {"00000000.wav", 0},
      {"0000B492.wave", std::nullopt},
      {"0000B492.wa", std::nullopt},
      {"0000B492.wav ", std::nullopt},
      {"0000B492.wav.bak", std::nullopt},
      {"0000B492.mp3", std::nullopt},
      {"0000B492wav", std::nullopt},
      {"0000B492_wav", std::nullopt},
      {"000B492.wav", std::nullopt},    // 7 digits
      {"00000B492.wav", std::nullopt},  // 9 digits
      {"100000000.wav", std::nullopt},  // 9 digits do not wrap round either
      {"0000B49G.wav", std::nullopt},
      {"0000B49/.wav", std::nullopt},
      {"0000B49:.wav", std::nullopt},
      {"0000B49@.wav", std::nullopt},
      {"0000B49`.wav", std::nullopt},
      {"0000B49g.wav", std::nullopt},
      {"0000B492.0", std::nullopt},  // a resource's name
      {"", std::nullopt},
  };
  for (const TSampleNameCase& c : cases) {
    std::uint32_t offset = 0xBAD;
    const bool taken = ParseSampleFileName(c.Name, offset);
    EXPECT_EQ(taken, c.Offset.has_value()) << '"' << c.Name << '"';
    if (taken && c.Offset) {
      EXPECT_EQ(offset, *c.Offset) << c.Name;
    }
  }
}

}  // namespace
