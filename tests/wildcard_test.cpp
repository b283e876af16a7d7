// Wildcard matching of directory entries against the last component of a mask.
#include "wildcard.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TWildcardCase {
  std::string Pattern;
  std::string Name;
  bool Matches;
};

TEST(MatchWildcard, Table) {
  const std::vector<TWildcardCase> cases{
      {"maps.clu", "maps.clu", true},             // literal text matches itself
      {"maps.clu", "maps.cl", false},             // but not a shorter name
      {"maps.clu", "maps.clux", false},           // nor a longer one
      {"maps.clu", "MAPS.CLU", false},            // case-sensitive
      {"*.clu", "maps.clu", true},                // star takes a run of characters
      {"*.clu", ".clu", true},                    // also an empty run; dot files are names like others
      {"*.clu", "maps.clu.bak", false},           // the whole name must be matched
      {"*.clu", "maps.CLU", false},               // case-sensitive after a star too
      {"*", "anything at all", true},             // a lone star matches every name
      {"*", "", true},                            // even an empty one
      {"**", "x", true},                          // stars in a row act as one
      {"?", "a", true},                           // question mark takes exactly one character
      {"?", "", false},                           // not none
      {"?", "ab", false},                         // not two
      {"map?.clu", "maps.clu", true},             // one character in the middle
      {"map?.clu", "map.clu", false},             // which must be there
      {"map?.clu", "mapss.clu", false},           // and only one
      {"*?", "", false},                          // a star and one character need at least one
      {"*?*", "x", true},                         // the question mark finds its one character
      {"a*b*c", "aXbYc", true},                   // several stars
      {"a*b*c", "abcabc", true},                  // a later c ends the name
      {"a*b*c", "acb", false},                    // order of the literals matters
      {"*ab", "aab", true},                       // the star must give back a character it took
      {"*aab", "aaab", true},                     // and try again further on
      {"a*a", "a", false},                        // the same character cannot be used twice
      {"*.*", "noext", false},                    // a dot in the pattern needs a dot in the name
      {"[ab]", "a", false},                       // brackets are no character class
      {"[ab]", "[ab]", true},                     // they stand for themselves
      {"\\*", "\\x", true},                       // a backslash escapes nothing: it is literal
      {"\\*", "*", false},                        // so the star after it is still a star
      {"", "", true},                             // the empty pattern matches only the empty name
      {"", "a", false},                           // and no other
      {"\xE9*", "\xE9t\xE9", true},               // bytes above 0x7F compare like others
      {"\xC9*", "\xE9t\xE9", false},              // and without upper-casing
      {"*x", std::string(200, 'a') + "x", true},  // long runs before the literal
  };
  for (const TWildcardCase& c : cases)
    EXPECT_EQ(MatchWildcard(c.Pattern, c.Name), c.Matches)
        << "pattern \"" << c.Pattern << "\", name \"" << c.Name << "\"";
}

// Many stars against a name that almost matches: the answer must come without
// an explosion of backtracking (a naive recursive matcher takes ages here).
TEST(MatchWildcard, ManyStarsOnANearMiss) {
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
  const std::string name(100, 'a');
  EXPECT_FALSE(MatchWildcard(pattern, name));
  EXPECT_TRUE(MatchWildcard(pattern, name + "b"));
}

}  // namespace
