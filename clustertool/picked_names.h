// What --only picks, as tar and unzip take member names: a whole name as
// Varnock or Tollwen gives its output, a pattern of such names ('*' any run
// of characters, '?' one; letters in either case), or a number alone: a
// resource's id (every section of it) or a sample's offset, as 8
// hexadecimal digits (as the listings show them), 0x and hexadecimal
// digits, or decimal digits. Each pick remembers whether anything matched
// it, for the report of those that matched nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TPickKind {
  Name,     // one resource (Id, Section) or one sample (Id: its offset)
  Number,   // every section of the id Id, or the sample at offset Id
  Pattern,  // the names that Pattern matches
};

struct TPick {
  std::string Given;
  TPickKind Kind = TPickKind::Name;
  std::uint32_t Id = 0;
  std::uint32_t Section = 0;
  std::string Pattern;  // upper-cased, as the names are compared
  bool Matched = false;
};

// Empty: every name is picked.
using TPicks = std::vector<TPick>;

// The number of a pick: exactly 8 hexadecimal digits, 0x (or 0X) and 1 to 8
// of them, or decimal digits up to 4294967295.
bool ParsePickNumber(std::string_view given, std::uint32_t& number);

// A pick of resources: HHHHHHHH.S, a pattern, or an id.
bool ParseResourcePick(std::string_view given, TPick& pick);

// A pick of samples: HHHHHHHH.wav, a pattern, or an offset.
bool ParseSamplePick(std::string_view given, TPick& pick);

// Whether the picks take the resource of that id and section; every pick
// that takes it is marked.
bool PicksResource(TPicks& picks, std::uint32_t id, std::size_t section);

// Whether the picks take the sample at that offset; every pick that takes
// it is marked.
bool PicksSample(TPicks& picks, std::uint32_t offset);

// The usage errors of a value of --only that is none of the forms, after
// "--only VALUE: ".
inline constexpr std::string_view kNotAResourcePick =
    "not a resource name HHHHHHHH.S, a pattern of such names ('0000002A.*'), nor an id (HHHHHHHH, 0x2A or 42)";
inline constexpr std::string_view kNotASamplePick =
    "not a sample name HHHHHHHH.wav, a pattern of such names ('0000B*.wav'), nor an offset (HHHHHHHH, 0xB492 or "
    "46226)";

// "names" for a whole name or a number, "matches" for a pattern: the verb
// of the report of a pick that took nothing.
std::string_view PickVerb(const TPick& pick);
