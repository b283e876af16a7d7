/*
 * Reads the values of --only into picks and tests resources and samples against them. Parsing
 * settles a pick's kind once, trying a pattern first, then a whole name, then a number; the tests
 * afterwards only look at that kind. They also set Matched on the picks they are given, so the
 * same list must serve the whole listing before a caller asks which picks took nothing.
 */
#include "picked_names.h"

#include "clu_header.h"
#include "replacements.h"
#include "resource_names.h"
#include "speech_replacements.h"
#include "text_format.h"
#include "wildcard.h"

namespace {

bool IsPattern(std::string_view given) {
  return given.find_first_of("*?") != std::string_view::npos;
}

// The names are ASCII: hexadecimal digits, '.', a section number or "wav".
std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Takes 1 to 8 digits, so the shifts never push a bit out of the 32; "2A" gives 2, then 2 * 16 +
// 10 = 42. On failure number is left alone.
bool ParseHex(std::string_view digits, std::uint32_t& number) {
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t value = 0;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  number = value;
  return true;
}

void SetPattern(std::string_view given, TPick& pick) {
  pick.Kind = TPickKind::Pattern;
  pick.Pattern = UpperAscii(given);
}

// Matched is never cleared here, so going over the same entries again does no harm.
bool Takes(TPick& pick, bool takes) {
  pick.Matched = pick.Matched || takes;
  return takes;
}

}  // namespace

bool ParsePickNumber(std::string_view given, std::uint32_t& number) {
  if (given.size() == 8) return ParseHex(given, number);
  if (given.size() > 2 && given[0] == '0' && (given[1] == 'x' || given[1] == 'X'))
    return ParseHex(given.substr(2), number);
  // Ten digits at most keep the sum far below the limit of 64 bits, so the range check after the
  // loop sees the true value: 4294967296 is refused, not wrapped to 0.
  if (given.empty() || given.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char c : given) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFF) return false;
  number = static_cast<std::uint32_t>(value);
  return true;
}

bool ParseResourcePick(std::string_view given, TPick& pick) {
  pick.Given = given;
  // A '*' or '?' alone makes it a pattern, whose other characters are not checked; one that can
  // match no name is still accepted and simply stays unmatched.
  if (IsPattern(given)) {
    SetPattern(given, pick);
    return true;
  }
  if (TResourceKey key; ParseResourceFileName(given, key)) {
    pick.Kind = TPickKind::Name;
    pick.Id = key.Id;
    pick.Section = key.Section;
    return true;
  }
  pick.Kind = TPickKind::Number;
  return ParsePickNumber(given, pick.Id);
}

bool ParseSamplePick(std::string_view given, TPick& pick) {
  pick.Given = given;
  if (IsPattern(given)) {
    SetPattern(given, pick);
    return true;
  }
  if (ParseSampleFileName(given, pick.Id)) {
    pick.Kind = TPickKind::Name;
    return true;
  }
  pick.Kind = TPickKind::Number;
  return ParsePickNumber(given, pick.Id);
}

bool PicksResource(TPicks& picks, std::uint32_t id, std::size_t section) {
  if (picks.empty()) return true;
  bool picked = false;
  for (TPick& pick : picks) {
    switch (pick.Kind) {
      case TPickKind::Name:
        // Takes stands left of the || so that it runs for every pick; the other way round, a pick
        // after the first that matched would never be marked.
        picked = Takes(pick, pick.Id == id && pick.Section == section) || picked;
        break;
      case TPickKind::Number:
        picked = Takes(pick, pick.Id == id) || picked;
        break;
      case TPickKind::Pattern:
        picked = Takes(pick, MatchWildcard(pick.Pattern, ResourceFileName(id, section))) || picked;
        break;
    }
  }
  return picked;
}

bool PicksSample(TPicks& picks, std::uint32_t offset) {
  if (picks.empty()) return true;
  bool picked = false;
  for (TPick& pick : picks) {
    // The pattern was upper-cased when parsed, "*.wav" to "*.WAV", so the name must be too. A name
    // and a number both come down to the offset.
    const bool takes = pick.Kind == TPickKind::Pattern ? MatchWildcard(pick.Pattern, UpperAscii(SampleFileName(offset)))
                                                       : pick.Id == offset;
    picked = Takes(pick, takes) || picked;
  }
  return picked;
}

std::string_view PickVerb(const TPick& pick) {
  return pick.Kind == TPickKind::Pattern ? "matches" : "names";
}
