// The directory part of a cluster file mask.
#include "walker.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TPrefixCase {
  std::string Mask;
  std::string Prefix;
};

// The rule with the separators of a platform with drive letters: the last ':'
// or '\' anywhere in the mask ends the prefix.
TEST(DirectoryPrefix, DriveLetterAndBackslashSeparators) {
  const std::vector<TPrefixCase> cases{
      {"C:*.DAT", "C:"},                          // drive letter and colon
      {"data\\speech\\*.DAT", "data\\speech\\"},  // keeps its final backslash
      {"*.DAT", ""},                              // no separator: empty
      {"C:\\data\\*.DAT", "C:\\data\\"},          // drive and directories
      {"a\\b:c*.DAT", "a\\b:"},                   // a colon after the last backslash wins
      {"a:b\\c*.DAT", "a:b\\"},                   // a backslash after the last colon wins
      {"data/speech/*.DAT", ""},                  // '/' is no separator in this rule
      {"data\\", "data\\"},                       // a mask that ends in a separator is all prefix
      {"\\", "\\"},                               // a lone separator
      {"", ""},                                   // an empty mask
      {"data\\*\\x?", "data\\*\\"},               // wildcards before the last separator stay in the prefix
  };
  for (const TPrefixCase& c : cases) EXPECT_EQ(DirectoryPrefix(c.Mask, ":\\"), c.Prefix) << "mask " << c.Mask;
}

#ifndef _WIN32
// This platform's rule: '/' ends the prefix; ':' and '\' are ordinary characters.
TEST(DirectoryPrefix, PlatformSeparators) {
  const std::vector<TPrefixCase> cases{
      {"data/speech/*.DAT", "data/speech/"},  // keeps its final slash
      {"*.DAT", ""},                          // no separator: empty
      {"C:*.DAT", ""},                        // a colon is an ordinary character
      {"data\\speech\\*.DAT", ""},            // so is a backslash
      {"a\\b/c:d/*.clu", "a\\b/c:d/"},        // only the last slash counts
      {"/*.clu", "/"},                        // the root directory
      {"a//b", "a//"},                        // doubled slashes stay as they are
      {"clusters/", "clusters/"},             // a mask that ends in a slash is all prefix
      {"./*.clu", "./"},                      // a dot directory is kept
      {"", ""},                               // an empty mask
  };
  for (const TPrefixCase& c : cases) EXPECT_EQ(DirectoryPrefix(c.Mask), c.Prefix) << "mask " << c.Mask;
}
#else
// This platform's rule is the drive-letter rule: ':' and '\' end the prefix, '/' does not.
TEST(DirectoryPrefix, PlatformSeparators) {
  const std::vector<TPrefixCase> cases{
      {"C:*.DAT", "C:"},                                    // drive letter and colon
      {"data\\speech\\*.DAT", "data\\speech\\"},            // keeps its final backslash
      {"*.DAT", ""},                                        // no separator: empty
      {"data/speech/*.DAT", ""},                            // '/' is no separator, though the system takes it for one
      {"data/speech\\*.DAT", "data/speech\\"},              // a slash before the last backslash stays in the prefix
      {"C:\\data/x*.DAT", "C:\\"},                          // and after it is part of the name
      {"\\\\server\\share\\*.clu", "\\\\server\\share\\"},  // a network path
  };
  for (const TPrefixCase& c : cases) EXPECT_EQ(DirectoryPrefix(c.Mask), c.Prefix) << "mask " << c.Mask;
}
#endif

}  // namespace
