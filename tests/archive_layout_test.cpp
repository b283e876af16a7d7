// Where repack puts the files of an archive (archive_layout.h), by the
// rules of both systems: absolute paths split into a root and names, "."
// and ".." taken lexically, the deepest folder that holds every file, and
// the folders the outputs below it need.
#include "archive_layout.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

const TPathRules kPosix{"/", false, false};
const TPathRules kWindows{"\\/", true, true};

using TNames = std::vector<std::string>;

struct TSplitCase {
  std::string Path;
  std::string Root;
  TNames Names;
};

TEST(SplitAbsolutePath, Posix) {
  const std::vector<TSplitCase> cases{
      {"/a/b/c.clu", "/", {"a", "b", "c.clu"}},
      {"/a//b/./c.clu", "/", {"a", "b", "c.clu"}},  // empty names and "." drop out
      {"/a/b/../c.clu", "/", {"a", "c.clu"}},       // ".." takes the name before it
      {"/../../c.clu", "/", {"c.clu"}},             // ... but never the root
      {"//a/b", "/", {"a", "b"}},                   // no shares here
      {"/C:/b", "/", {"C:", "b"}},                  // nor drives
      {"/a\\b", "/", {"a\\b"}},                     // a backslash is part of a name
      {"/", "/", {}},
  };
  for (const TSplitCase& c : cases) {
    const TPathParts parts = SplitAbsolutePath(c.Path, kPosix);
    EXPECT_EQ(parts.Root, c.Root) << c.Path;
    EXPECT_EQ(parts.Names, c.Names) << c.Path;
  }
}

TEST(SplitAbsolutePath, Windows) {
  const std::vector<TSplitCase> cases{
      {"C:\\a\\b.clu", "C:", {"a", "b.clu"}},
      {"C:/a\\b/c.clu", "C:", {"a", "b", "c.clu"}},  // either separator
      {"c:\\a\\..\\..\\b.clu", "c:", {"b.clu"}},     // ".." stops at the drive
      {"\\\\server\\share\\a\\b.clu", "\\\\server\\share", {"a", "b.clu"}},
      {"\\\\server\\share\\..\\b.clu", "\\\\server\\share", {"b.clu"}},  // ".." stops at the share
      {"\\a\\b.clu", "\\", {"a", "b.clu"}},                              // the root of the current drive
  };
  for (const TSplitCase& c : cases) {
    const TPathParts parts = SplitAbsolutePath(c.Path, kWindows);
    EXPECT_EQ(parts.Root, c.Root) << c.Path;
    EXPECT_EQ(parts.Names, c.Names) << c.Path;
  }
}

struct TCommonCase {
  std::string Name;
  TPathRules Rules;
  std::vector<std::string> Paths;
  bool Found = true;
  std::vector<TNames> Below;
};

std::vector<TCommonCase> CommonCases() {
  return {
      // The demo: an index and a cluster file beside it, one in a subfolder.
      {"Subfolder",
       kPosix,
       {"/w/archive/demo.rif", "/w/archive/maps.clu", "/w/archive/more/extra.clu"},
       true,
       {{"demo.rif"}, {"maps.clu"}, {"more", "extra.clu"}}},
      // Sibling folders both stay.
      {"Siblings",
       kPosix,
       {"/w/data/x.rif", "/w/clusters/a.clu", "/w/clusters/b.clu"},
       true,
       {{"data", "x.rif"}, {"clusters", "a.clu"}, {"clusters", "b.clu"}}},
      // The index deeper than its clusters.
      {"IndexBelow", kPosix, {"/w/a/meta/x.rif", "/w/a/c.clu"}, true, {{"meta", "x.rif"}, {"c.clu"}}},
      // A folder whose name begins like another's is no common folder.
      {"NamePrefixIsNoFolder",
       kPosix,
       {"/w/arc/x.rif", "/w/archive/c.clu"},
       true,
       {{"arc", "x.rif"}, {"archive", "c.clu"}}},
      // Only the root in common.
      {"RootOnly", kPosix, {"/x.rif", "/w/c.clu"}, true, {{"x.rif"}, {"w", "c.clu"}}},
      // One file alone: its own folder.
      {"OneFile", kPosix, {"/w/a/x.rif"}, true, {{"x.rif"}}},
      // Names differ in case: two folders on POSIX, one on Windows, spelled
      // as each path spells it.
      {"CaseOnPosix", kPosix, {"/w/Arc/x.rif", "/w/arc/c.clu"}, true, {{"Arc", "x.rif"}, {"arc", "c.clu"}}},
      {"CaseOnWindows", kWindows, {"C:\\w\\Arc\\x.rif", "c:/W/arc/more/c.clu"}, true, {{"x.rif"}, {"more", "c.clu"}}},
      // Two drives, or two shares, hold no folder in common.
      {"TwoDrives", kWindows, {"C:\\a\\x.rif", "D:\\a\\c.clu"}, false, {}},
      {"TwoShares", kWindows, {"\\\\s\\one\\x.rif", "\\\\s\\two\\c.clu"}, false, {}},
      {"OneShare", kWindows, {"\\\\s\\one\\x.rif", "\\\\S\\ONE\\m\\c.clu"}, true, {{"x.rif"}, {"m", "c.clu"}}},
  };
}

class BelowCommonFolderCase : public testing::TestWithParam<TCommonCase> {};

std::string CaseName(const testing::TestParamInfo<TCommonCase>& info) {
  return info.param.Name;
}

// A case is shown by its name, in failures and in the tests' listing.
void PrintTo(const TCommonCase& c, std::ostream* os) {
  *os << c.Name;
}

TEST_P(BelowCommonFolderCase, Paths) {
  const TCommonCase& c = GetParam();
  std::vector<TPathParts> files;
  for (const std::string& path : c.Paths) files.push_back(SplitAbsolutePath(path, c.Rules));
  std::vector<TNames> below;
  ASSERT_EQ(BelowCommonFolder(files, c.Rules, below), c.Found);
  if (c.Found) {
    EXPECT_EQ(below, c.Below);
  }
}

INSTANTIATE_TEST_SUITE_P(Layout, BelowCommonFolderCase, testing::ValuesIn(CommonCases()), CaseName);

// Each folder once, every one after those that hold it; on Windows two
// spellings of one folder are one, the first kept.
TEST(FoldersOf, EachFolderOnceParentsFirst) {
  const std::vector<TNames> paths{{"x.rif"}, {"a", "b", "c.clu"}, {"a", "d.clu"}, {"e", "f.clu"}, {"A", "B", "g.clu"}};
  EXPECT_EQ(FoldersOf(paths, kPosix), (std::vector<TNames>{{"a"}, {"a", "b"}, {"e"}, {"A"}, {"A", "B"}}));
  EXPECT_EQ(FoldersOf(paths, kWindows), (std::vector<TNames>{{"a"}, {"a", "b"}, {"e"}}));
}

// One text for one path: on Windows without regard to case or separator.
TEST(NormalizedPath, ComparesAsTheSystemDoes) {
  EXPECT_EQ(NormalizedPath(SplitAbsolutePath("/a/./b/../C", kPosix), kPosix), "/a/C");
  EXPECT_NE(NormalizedPath(SplitAbsolutePath("/a/C", kPosix), kPosix),
            NormalizedPath(SplitAbsolutePath("/a/c", kPosix), kPosix));
  EXPECT_EQ(NormalizedPath(SplitAbsolutePath("c:/A/b/../x.clu", kWindows), kWindows),
            NormalizedPath(SplitAbsolutePath("C:\\a\\X.CLU", kWindows), kWindows));
  EXPECT_NE(NormalizedPath(SplitAbsolutePath("C:\\a\\x.clu", kWindows), kWindows),
            NormalizedPath(SplitAbsolutePath("D:\\a\\x.clu", kWindows), kWindows));
}

}  // namespace
