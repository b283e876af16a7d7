// Looking cluster files up in the index, and the names of extracted files.
#include "resource_names.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TBaseNameCase {
  std::string Path;
  std::string BaseName;
};

TEST(ClusterBaseName, Table) {
  const std::vector<TBaseNameCase> cases{
      {"a.b.dat", "a.b"},             // cut before the last dot only
      {"noext", "noext"},             // no dot: the whole name
      {".DAT", ""},                   // a name that is all extension
      {"speech.dat", "speech"},       // case is kept here
      {"a.", "a"},                    // a trailing dot
      {"..x", "."},                   // two leading dots
      {"clusters/maps.clu", "maps"},  // the directory part is dropped
      {"dir.v2/noext", "noext"},      // a dot in a directory does not count
      {"dir.v2/.clu", ""},            // a dot file in a directory
      {"a/b/c/d.e", "d"},             // several directories
      {"./maps.clu", "maps"},         // a dot directory
#ifdef _WIN32
      {"a\\b.clu", "b"},                // a backslash separates directories here
      {"C:maps.clu", "maps"},           // a drive-relative path: the drive's current directory is dropped
      {"C:dir.v2\\.clu", ""},           // a dot file on a drive
      {"dir/sub\\x.y.clu", "x.y"},      // both separators in one path
      {"\\\\server\\share\\a.b", "a"},  // a network path
#else
      {"a\\b.clu", "a\\b"},      // a backslash is part of the name here
      {"C:maps.clu", "C:maps"},  // and so is a colon
#endif
  };
  for (const TBaseNameCase& c : cases) EXPECT_EQ(ClusterBaseName(c.Path), c.BaseName) << c.Path;
}

// An index whose clusters carry the given names, each cut or padded to the 32
// bytes of the record exactly as a file would hold it.
TRIFInfo IndexOf(const std::vector<std::string>& names) {
  TRIFInfo index;
  index.ClusterCount = static_cast<std::int32_t>(names.size());
  for (const std::string& name : names) {
    TCLUInfo& cluster = index.Clusters.emplace_back();
    std::copy_n(name.begin(), std::min(name.size(), kClusterNameSize), cluster.Name);
  }
  return index;
}

struct TFindCase {
  std::vector<std::string> Names;
  std::string Path;
  int Found;
};

using namespace std::string_literals;

TEST(FindCluster, Table) {
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // 32 bytes, no room for a zero
  const std::vector<TFindCase> cases{
      {{"SPEECH"}, "speech.dat", 0},                                       // lower-case file, upper-case name
      {{"speech"}, "SPEECH.DAT", 0},                                       // and the other way round
      {{"MAPS", "SPEECH"}, "clusters/Speech.Dat", 1},                      // mixed case, found past the first
      {{"A", "A.B.DAT", "A.B"}, "a.b.dat", 2},                             // looked up as A.B, not A or A.B.DAT
      {{"DUP", "DUP"}, "dup.clu", 0},                                      // of two equal names the first wins
      {{"X", "dup", "DUP"}, "Dup.clu", 1},                                 // also when they differ in case
      {{"\xC9T\xC9"}, "\xE9t\xE9.clu", 0},                                 // e acute against E acute
      {{"\xE9t\xE9"}, "\xC9T\xC9.clu", 0},                                 // and the other way round
      {{"\x8A\x8C\x8E\x9F"}, "\x9A\x9C\x9E\xFF.clu", 0},                   // letters outside the accented run
      {{"\xD7"}, "\xF7.clu", -1},                                          // division and multiplication signs differ
      {{"\xDF"}, "\xFF.clu", -1},                                          // sharp s is not y diaeresis
      {{full}, "abcdefghijklmnopqrstuvwxyz012345.clu", 0},                 // a 32-byte name with no zero byte
      {{full}, "abcdefghijklmnopqrstuvwxyz01234.clu", -1},                 // one byte short of it
      {{full}, "abcdefghijklmnopqrstuvwxyz0123456.clu", -1},               // one byte more than it
      {{full.substr(0, 31)}, "abcdefghijklmnopqrstuvwxyz01234.clu", 0},    // 31 bytes and one zero
      {{full.substr(0, 31)}, "abcdefghijklmnopqrstuvwxyz012345.clu", -1},  // the zero ends the name
      {{"X", "\0AB"s, ""}, ".DAT", 1},  // an empty base name: first name starting with zero
      {{""}, "x.dat", -1},              // an empty name matches only an empty base name
      {{"AB\0CD"s}, "ab.clu", 0},       // a name ends at its first zero byte
      {{"AB\0CD"s}, "abcd.clu", -1},    // the bytes after it do not count
      {{"MAP"}, "maps.clu", -1},        // a prefix of the base name is not enough
      {{"MAPS"}, "map.clu", -1},        // nor is the base name a prefix of the name
      {{"MAPS"}, "dir.v2/maps", 0},     // dots in directories do not cut the name
      {{"DIR"}, "dir.v2/maps", -1},     // and directories are not looked up
      {{"MAPS"}, "sounds.clu", -1},     // no such name
      {{}, "maps.clu", -1},             // an empty index
  };
  for (const TFindCase& c : cases) EXPECT_EQ(FindCluster(ClusterNamesOf(IndexOf(c.Names)), c.Path), c.Found) << c.Path;
}

struct TOutputNameCase {
  std::uint32_t Id;
  std::size_t Section;
  std::string Name;
};

TEST(ResourceFileName, Table) {
  const std::vector<TOutputNameCase> cases{
      {0x1A2B, 2, "00001A2B.2"},      // padded upper-case id, section number
      {0x2A, 0, "0000002A.0"},        // the first section is 0
      {0, 0, "00000000.0"},           // a zero id
      {0xFFFFFFFF, 1, "FFFFFFFF.1"},  // the largest id
      {0x2A, 10, "0000002A.10"},      // section numbers are not padded
      {0x2A, 123, "0000002A.123"},    // nor cut
  };
  for (const TOutputNameCase& c : cases) EXPECT_EQ(ResourceFileName(c.Id, c.Section), c.Name);
}

}  // namespace
