// Varnock from end to end: every case lays out its index and cluster files,
// runs the built program in a fresh working directory and checks the exit
// status, the exact standard output, the files written and, after a failure,
// the report on standard error. The same cases check a Windows build under
// wine (programs.h): those that do not carry over say why, and paths across
// directories are written with the programs' own separator (ProgramPath).
// The cases come in groups, a function each; what only Windows builds have
// is in varnock_windows_e2e_test.cpp.
#include "archive_writer.h"
#include "expected_lines.h"
#include "programs.h"
#include "run_program.h"
#include "tool_case.h"
#include "varnock_e2e.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// Byte positions in an index of one cluster with one section.
constexpr std::size_t kSectionCountAt = 4 + 4 + 32;
constexpr std::size_t kEntryCountAt = kSectionCountAt + 4 + 4;

// ---- The command line
std::vector<TToolCase> CommandLineCases() {
  const TMaps maps = MakeMaps();
  const TInputs mapsInputs = maps.Inputs();
  std::vector<TToolCase> cases;
  // No arguments at all.
  cases.push_back({.Name = "NoArguments", .Inputs = mapsInputs, .Arguments = {}, .Stdout = IncorrectLine()});
  // The index alone.
  cases.push_back({.Name = "OneArgument", .Inputs = mapsInputs, .Arguments = {"idx.rif"}, .Stdout = IncorrectLine()});
  // One argument too many, although the first two would do.
  cases.push_back({.Name = "ThreeArguments",
                   .Inputs = mapsInputs,
                   .Arguments = {"idx.rif", "maps.clu", "maps.clu"},
                   .Stdout = IncorrectLine()});
  // An empty argument is dropped before counting: this is index and mask.
  cases.push_back({.Name = "EmptyArgumentIsDropped",
                   .Inputs = mapsInputs,
                   .Arguments = {"idx.rif", "", "maps.clu"},
                   .Stdout = maps.Stdout("maps.clu"),
                   .Outputs = maps.Outputs});
  // Empty arguments around one argument leave one.
  cases.push_back({.Name = "EmptyArgumentsAroundOne",
                   .Inputs = mapsInputs,
                   .Arguments = {"", "idx.rif", ""},
                   .Stdout = IncorrectLine()});
  return cases;
}

// ---- Opening the index; the mask is never looked at when that fails
std::vector<TToolCase> IndexOpeningCases() {
  const TMaps maps = MakeMaps();
  std::vector<TToolCase> cases;
  // No such file.
  cases.push_back({.Name = "MissingIndex",
                   .Inputs = {.Files = {{"maps.clu", maps.Cluster}}},
                   .Arguments = {"missing.rif", "maps.clu"},
                   .Stdout = Line("Could not open missing.rif")});
  // The path is printed as given, not resolved.
  cases.push_back({.Name = "MissingIndexPathAsGiven",
                   .Inputs = {.Directories = {"sub"}},
                   .Arguments = {"./sub/../missing.rif", "*.clu"},
                   .Stdout = Line("Could not open ./sub/../missing.rif")});
  // A directory is not a file to read.
  cases.push_back({.Name = "IndexIsADirectory",
                   .Inputs = {.Directories = {"idx.rif"}, .Files = {{"maps.clu", maps.Cluster}}},
                   .Arguments = {"idx.rif", "maps.clu"},
                   .Stdout = Line("Could not open idx.rif")});
  // A FIFO without a writer is refused at once instead of waiting for one.
  cases.push_back({.Name = "IndexIsAFifo",
                   .Inputs = {.Files = {{"maps.clu", maps.Cluster}}, .Fifos = {"idx.rif"}},
                   .Arguments = {"idx.rif", "maps.clu"},
                   .Stdout = Line("Could not open idx.rif")});
  // A link to nothing.
  cases.push_back({.Name = "IndexIsADanglingLink",
                   .Inputs = {.Files = {{"maps.clu", maps.Cluster}}, .Symlinks = {{"idx.rif", "gone.rif"}}},
                   .Arguments = {"idx.rif", "maps.clu"},
                   .Stdout = Line("Could not open idx.rif")});
  // A link to an index is read through.
  cases.push_back({.Name = "IndexThroughALink",
                   .Inputs = {.Files = {{"meta/real.rif", maps.Index}, {"maps.clu", maps.Cluster}},
                              .Symlinks = {{"idx.rif", "meta/real.rif"}}},
                   .Arguments = {"idx.rif", "maps.clu"},
                   .Stdout = maps.Stdout("maps.clu"),
                   .Outputs = maps.Outputs});
  return cases;
}

// ---- Indexes that are not valid; the mask is never looked at
std::vector<TToolCase> InvalidIndexCases() {
  const TMaps maps = MakeMaps();
  std::vector<TToolCase> cases;
  TBytes cutIndex = maps.Index;
  cutIndex.pop_back();
  TBytes millionSections = IndexImage({{"MAPS", 1, {}}});
  PatchLE32(millionSections, kSectionCountAt, 1000000);
  TBytes millionEntries = OneSectionIndex("MAPS", {});
  PatchLE32(millionEntries, kEntryCountAt, 1000000);
  struct TInvalid {
    const char* Name;
    TBytes Index;
  };
  const std::vector<TInvalid> invalid{
      {"EmptyIndex", {}},                                // an empty file
      {"OneByteIndex", {1}},                             // shorter than the cluster count
      {"ThreeByteIndex", {0, 0, 0}},                     // one byte short of the cluster count
      {"IndexCutShort", cutIndex},                       // the last byte of the last size is missing
      {"MillionClustersInFourBytes", Le32(1000000)},     // a count the file cannot hold
      {"MillionSectionsInAShortFile", millionSections},  // the same for a section count
      {"MillionEntriesInAShortFile", millionEntries},    // and for an entry count
  };
  for (const TInvalid& c : invalid)
    cases.push_back({.Name = c.Name,
                     .Inputs = {.Files = {{"idx.rif", c.Index}, {"maps.clu", maps.Cluster}}},
                     .Arguments = {"idx.rif", "*.clu"},
                     .Stdout = Line("idx.rif is not a valid RIF file")});

  // An index of no clusters is valid, and nothing matches it.
  cases.push_back({.Name = "IndexWithoutClusters",
                   .Inputs = {.Files = {{"idx.rif", Le32(0)}, {"maps.clu", maps.Cluster}}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = Line("maps.clu does not match idx.rif")});
  // Bytes after the last cluster record are not read.
  TBytes trailing = maps.Index;
  Append(trailing, PseudoRandomBytes(300, 9));
  cases.push_back({.Name = "TrailingBytesAfterTheIndex",
                   .Inputs = {.Files = {{"idx.rif", trailing}, {"maps.clu", maps.Cluster}}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = maps.Stdout("maps.clu"),
                   .Outputs = maps.Outputs});
  return cases;
}

// ---- Counts: a negative one ends the run with a report; one that the
// rest of the file cannot hold makes the index not valid, whatever memory
// the machine has, before anything is allocated
std::vector<TToolCase> CountCases() {
  const TMaps maps = MakeMaps();
  std::vector<TToolCase> cases;
  TBytes negativeSections = IndexImage({{"MAPS", 1, {}}});
  PatchLE32(negativeSections, kSectionCountAt, 0x80000000);
  TBytes negativeEntries = OneSectionIndex("MAPS", {});
  PatchLE32(negativeEntries, kEntryCountAt, 0xFFFFFFFE);
  struct TNegativeCount {
    const char* Name;
    TBytes Index;
  };
  const std::vector<TNegativeCount> negativeCounts{
      {"NegativeClusterCount", Le32(0xFFFFFFFF)},  // -1 clusters
      {"NegativeSectionCount", negativeSections},  // the smallest 32-bit count
      {"NegativeEntryCount", negativeEntries},     // -2 entries
  };
  for (const TNegativeCount& c : negativeCounts)
    cases.push_back({.Name = c.Name,
                     .Inputs = {.Files = {{"idx.rif", c.Index}, {"maps.clu", maps.Cluster}}},
                     .Arguments = {"idx.rif", "*.clu"},
                     .Status = 1,
                     .Stdout = "",
                     .ReportNames = {"idx.rif"}});

  TBytes hugeSections = IndexImage({{"MAPS", 1, {}}});
  PatchLE32(hugeSections, kSectionCountAt, 0x7FFFFFFF);
  TBytes hugeEntries = OneSectionIndex("MAPS", {});
  PatchLE32(hugeEntries, kEntryCountAt, 0x7FFFFFFF);
  // One entry more than the 12 bytes an entry needs at the least allow.
  TBytes oneEntryTooMany = OneSectionIndex("MAPS", {{0x2A, 0, 4}, {0x2B, 4, 4}});
  PatchLE32(oneEntryTooMany, kEntryCountAt, 3);
  Append(oneEntryTooMany, TBytes(11, 0));
  // Two clusters claimed, and 79 bytes where two need 80.
  TBytes twoClustersShort = Le32(2);
  Append(twoClustersShort, TBytes(79, 0));
  struct TUnbackedCount {
    const char* Name;
    TBytes Index;
    std::uint64_t AddressSpace = kOneGiB;
  };
  const std::vector<TUnbackedCount> unbackedCounts{
      {"HugeClusterCountInOneGiB", Le32(0x7FFFFFFF)},                                // far more than 1 GiB of clusters
      {"HugeSectionCountInOneGiB", hugeSections},                                    // the same for sections
      {"HugeEntryCountInOneGiB", hugeEntries},                                       // and for entries
      {"TextFileAsIndexInOneGiB", Text("# not an index at all, just some text\n")},  // "# no" is 1869488163 clusters
      {"EntryCountOneMoreThanTheFileHolds", oneEntryTooMany, 0},
      {"ClusterCountOneMoreThanTheFileHolds", twoClustersShort, 0},
  };
  for (const TUnbackedCount& c : unbackedCounts)
    cases.push_back({.Name = c.Name,
                     .Inputs = {.Files = {{"idx.rif", c.Index}, {"maps.clu", maps.Cluster}}},
                     .Arguments = {"idx.rif", "*.clu"},
                     .Options = {.AddressSpaceLimit = c.AddressSpace},
                     .Stdout = Line("idx.rif is not a valid RIF file")});
  return cases;
}

// ---- The walk over the mask
std::vector<TToolCase> WalkCases() {
  const TMaps maps = MakeMaps();
  const TInputs mapsInputs = maps.Inputs();
  std::vector<TToolCase> cases;
  // Masks that match no file: the mask is printed as given.
  struct TNotFound {
    const char* Name;
    TNamedBytes Files;  // besides the index
    const char* Mask;
    const char* NotOnWindows = "";
  };
  const std::vector<TNotFound> notFound{
      {"NoMatch", {}, "*.clu"},                                                    // nothing matches
      {"MissingDirectory", {{"maps.clu", maps.Cluster}}, "nodir/*.clu"},           // a directory that does not exist
      {"MaskNamesADirectory", {{"clusters/maps.clu", maps.Cluster}}, "clusters"},  // directories never match
      {"MaskEndsInASlash", {{"clusters/maps.clu", maps.Cluster}}, "clusters/"},    // which names no file
      {"MaskBelowAFile", {{"maps.clu", maps.Cluster}}, "maps.clu/*.clu"},          // a file used as a directory
      // Wildcards in the directory part are not expanded.
      {"WildcardInTheDirectoryPart", {{"clusters/maps.clu", maps.Cluster}}, "clu*/maps.clu"},
      // Matching is case-sensitive.
      {"MaskIsCaseSensitive",
       {{"maps.CLU", maps.Cluster}},
       "*.clu",
       "the search there ignores case (see MaskIgnoresCase)"},
  };
  for (const TNotFound& c : notFound) {
    TInputs inputs{.Files = {{"idx.rif", maps.Index}}};
    inputs.Files.insert(inputs.Files.end(), c.Files.begin(), c.Files.end());
    cases.push_back({.Name = c.Name,
                     .Inputs = inputs,
                     .Arguments = {"idx.rif", c.Mask},
                     .Stdout = Line(std::string(c.Mask) + " not found"),
                     .NotOnWindows = c.NotOnWindows});
  }
  // A dangling link matches and cannot be opened.
  cases.push_back({.Name = "DanglingLinkNotAccessible",
                   .Inputs = {.Files = {{"idx.rif", maps.Index}}, .Symlinks = {{"gone.clu", "nowhere.clu"}}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = Line("gone.clu not accessible")});
  // The same in another directory: the path carries the mask's prefix.
  cases.push_back({.Name = "DanglingLinkInADirectory",
                   .Inputs = {.Directories = {"clusters"},
                              .Files = {{"idx.rif", maps.Index}},
                              .Symlinks = {{"clusters/gone.clu", "nowhere.clu"}}},
                   .Arguments = {"idx.rif", "clusters/*.clu"},
                   .Stdout = Line("clusters/gone.clu not accessible")});
  // Directories, FIFOs and links to them never match; only the file is handled.
  cases.push_back({.Name = "OnlyRegularFilesMatch",
                   .Inputs = {.Directories = {"d.clu"},
                              .Files = {{"idx.rif", maps.Index}, {"maps.clu", maps.Cluster}},
                              .Symlinks = {{"dirlink.clu", "d.clu"}, {"fifolink.clu", "f.clu"}},
                              .Fifos = {"f.clu"}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = maps.Stdout("maps.clu"),
                   .Outputs = maps.Outputs});
  // A link to a cluster file is handled under the link's name.
  cases.push_back({.Name = "LinkToAClusterFile",
                   .Inputs = {.Files = {{"idx.rif", maps.Index}, {"store/real.bin", maps.Cluster}},
                              .Symlinks = {{"maps.clu", "store/real.bin"}}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = maps.Stdout("maps.clu"),
                   .Outputs = maps.Outputs});
  // '?' takes exactly one character.
  cases.push_back({.Name = "QuestionMarkTakesOneCharacter",
                   .Inputs = {.Files = {{"idx.rif", maps.Index},
                                        {"maps.clu", maps.Cluster},
                                        {"map.clu", Text("too short")},
                                        {"mapsx.clu", Text("too long")}}},
                   .Arguments = {"idx.rif", "map?.clu"},
                   .Stdout = maps.Stdout("maps.clu"),
                   .Outputs = maps.Outputs});
  // The mask's directory part is kept as given, "./" included.
  cases.push_back({.Name = "DotSlashPrefix",
                   .Inputs = mapsInputs,
                   .Arguments = {"idx.rif", ProgramPath("./*.clu")},
                   .Stdout = maps.Stdout(ProgramPath("./maps.clu")),
                   .Outputs = maps.Outputs});
  // A read-only cluster file is handled like any other.
  cases.push_back({.Name = "ReadOnlyClusterFile",
                   .Inputs = {.Files = mapsInputs.Files, .ReadOnly = {"maps.clu"}},
                   .Arguments = {"idx.rif", "maps.clu"},
                   .Stdout = maps.Stdout("maps.clu"),
                   .Outputs = maps.Outputs});
  // A backslash is an ordinary character of a name, not a separator.
  const TMaps backslash = MakeMaps("A\\B");
  cases.push_back({.Name = "BackslashIsAnOrdinaryCharacter",
                   .Inputs = {.Files = {{"idx.rif", backslash.Index}, {"a\\b.clu", backslash.Cluster}}},
                   .Arguments = {"idx.rif", "a\\*.clu"},
                   .Stdout = backslash.Stdout("a\\b.clu"),
                   .Outputs = backslash.Outputs,
                   .NotOnWindows = "a backslash separates directories there"});
  // So is a colon.
  const TMaps colon = MakeMaps("C:MAPS");
  cases.push_back({.Name = "ColonIsAnOrdinaryCharacter",
                   .Inputs = {.Files = {{"idx.rif", colon.Index}, {"C:maps.clu", colon.Cluster}}},
                   .Arguments = {"idx.rif", "C:*.clu"},
                   .Stdout = colon.Stdout("C:maps.clu"),
                   .Outputs = colon.Outputs,
                   .NotOnWindows = "a colon ends a drive letter there"});
  // Cluster files and index in another directory: the outputs go to the working directory.
  cases.push_back({.Name = "ClusterFilesInAnotherDirectory",
                   .Inputs = {.Files = {{"archive/idx.rif", maps.Index}, {"archive/maps.clu", maps.Cluster}}},
                   .Arguments = {ProgramPath("archive/idx.rif"), ProgramPath("archive/*.clu")},
                   .Stdout = maps.Stdout(ProgramPath("archive/maps.clu")),
                   .Outputs = maps.Outputs});
  // The directory is read before anything is written: the run's own outputs,
  // which "*" would match, are not visited.
  cases.push_back({.Name = "OutputsOfTheRunAreNotVisited",
                   .Inputs = {.Files = {{"meta/idx.rif", maps.Index}, {"maps", maps.Cluster}}},
                   .Arguments = {"meta/idx.rif", "*"},
                   .Stdout = maps.Stdout("maps"),
                   .Outputs = maps.Outputs});
  return cases;
}

// ---- Paths and masks are printed with every byte below 0x20 as \xHH, so
// that a file name cannot forge lines or reach the terminal raw
std::vector<TToolCase> EscapedPathCases() {
  const TMaps maps = MakeMaps();
  const TInputs mapsInputs = maps.Inputs();
  std::vector<TToolCase> cases;
  const std::string forged = "a.clu\r\nExtracting 0000BEEF.0 @ 0 (999 bytes)\r\nz.clu";
  const std::string forgedShown = "a.clu\\x0D\\x0AExtracting 0000BEEF.0 @ 0 (999 bytes)\\x0D\\x0Az.clu";
  // A found name that the index does not know, with CR LF in it.
  cases.push_back({.Name = "FoundNameWithLineBreaks",
                   .Inputs = {.Files = {{"idx.rif", maps.Index}, {forged, maps.Cluster}}},
                   .Arguments = {"idx.rif", "a.clu*"},
                   .Stdout = Line(forgedShown + " does not match idx.rif"),
                   .NotOnWindows = "Windows file names cannot hold bytes below 0x20"});
  // A matched name with ESC, TAB and BEL: its line shows them escaped, the
  // extraction is as always.
  const std::string titled = "t\x1B]0;pwned\x07\tb";
  const std::string titledShown = "t\\x1B]0;pwned\\x07\\x09b";
  cases.push_back({.Name = "FoundNameWithEscapeAndTab",
                   .Inputs = {.Files = {{"idx.rif", MakeMaps(titled).Index}, {titled + ".clu", maps.Cluster}}},
                   .Arguments = {"idx.rif", "t*.clu"},
                   .Stdout = maps.Stdout(titledShown + ".clu"),
                   .Outputs = maps.Outputs,
                   .NotOnWindows = "Windows file names cannot hold bytes below 0x20"});
  // A mask and an index path with control bytes; a backslash and DEL stand as they are.
  cases.push_back({.Name = "MaskWithControlBytesNotFound",
                   .Inputs = mapsInputs,
                   .Arguments = {"idx.rif", "x\ty\x7F\\\n*.clu"},
                   .Stdout = Line("x\\x09y\x7F\\\\x0A*.clu not found"),
                   .NotOnWindows = "a backslash is a separator there"});
  cases.push_back({.Name = "IndexPathWithControlBytes",
                   .Inputs = mapsInputs,
                   .Arguments = {"missing\r\n.rif", "*.clu"},
                   .Stdout = Line("Could not open missing\\x0D\\x0A.rif")});
  // The report on standard error escapes the path too, and stays one line.
  cases.push_back(
      {.Name = "ReportNamesAnEscapedPath",
       .Inputs = {.Files = {{"idx.rif", OneSectionIndex("X\n", {{0x2A, 0, 10}})}, {"x\n.clu", TBytes(4, 0)}}},
       .Arguments = {"idx.rif", "x*.clu"},
       .Status = 1,
       .Stdout = FromLine("x\\x0A.clu") + ResourceLine("0000002A.0", 0, 10),
       .Outputs = {{"0000002A.0", {}}},  // a short read leaves only whole blocks
       .ReportNames = {"x\\x0A.clu", "unexpected end of file"},
       .NotOnWindows = "Windows file names cannot hold bytes below 0x20"});
  return cases;
}

// ---- Looking cluster files up in the index
std::vector<TToolCase> LookupCases() {
  const TMaps maps = MakeMaps();
  std::vector<TToolCase> cases;
  // No cluster of that name; the index path is printed as given.
  cases.push_back({.Name = "ClusterDoesNotMatch",
                   .Inputs = {.Files = {{"idx.rif", maps.Index}, {"stray.clu", Text("not in the index")}}},
                   .Arguments = {"./idx.rif", "stray.clu"},
                   .Stdout = Line("stray.clu does not match ./idx.rif")});
  // speech.dat is looked up as SPEECH.
  const TMaps speech = MakeMaps("SPEECH");
  cases.push_back({.Name = "LookupIgnoresCase",
                   .Inputs = {.Files = {{"idx.rif", speech.Index}, {"speech.dat", speech.Cluster}}},
                   .Arguments = {"idx.rif", "*.dat"},
                   .Stdout = speech.Stdout("speech.dat"),
                   .Outputs = speech.Outputs});
  // Accented letters compare without regard to case too (e acute, s caron).
  const TMaps accented = MakeMaps("\xC9T\xC9\x8A");
  cases.push_back({.Name = "LookupIgnoresCaseOfAccentedLetters",
                   .Inputs = {.Files = {{"idx.rif", accented.Index}, {"\xE9t\xE9\x9A.clu", accented.Cluster}}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Stdout = accented.Stdout("\xE9t\xE9\x9A.clu"),
                   .Outputs = accented.Outputs,
                   .NotOnWindows = "wine takes Unix names for UTF-8, which these bytes are not (see "
                                   "AccentedNamesByCodePage)"});
  // a.b.dat is looked up as A.B: only the last extension is cut.
  {
    TClusterFileBuilder builder;
    const TEntryLayout a = AddResource(builder, 1, Text("cluster A"));
    const TEntryLayout abdat = AddResource(builder, 2, Text("cluster A.B.DAT"));
    const TEntryLayout ab = AddResource(builder, 3, Text("cluster A.B"));
    const TBytes index = IndexImage({{"A", 1, {{1, {a}}}}, {"A.B.DAT", 2, {{1, {abdat}}}}, {"A.B", 3, {{1, {ab}}}}});
    cases.push_back({.Name = "DottedBaseName",
                     .Inputs = {.Files = {{"idx.rif", index}, {"a.b.dat", builder.Bytes}}},
                     .Arguments = {"idx.rif", "a.b.dat"},
                     .Stdout = FromLine("a.b.dat") + ResourceLine("00000003.0", ab),
                     .Outputs = {{"00000003.0", Text("cluster A.B")}}});
  }
  // Of two clusters of the same name, the first one in the index is used.
  {
    TClusterFileBuilder builder;
    const TEntryLayout first = AddResource(builder, 1, Text("listed by the first DUP"));
    const TEntryLayout second = AddResource(builder, 2, Text("listed by the second DUP"));
    const TBytes index = IndexImage({{"OTHER", 1, {}}, {"DUP", 2, {{1, {first}}}}, {"Dup", 3, {{1, {second}}}}});
    cases.push_back({.Name = "FirstOfTwoEqualNames",
                     .Inputs = {.Files = {{"idx.rif", index}, {"dup.clu", builder.Bytes}}},
                     .Arguments = {"idx.rif", "dup.clu"},
                     .Stdout = FromLine("dup.clu") + ResourceLine("00000001.0", first),
                     .Outputs = {{"00000001.0", Text("listed by the first DUP")}}});
  }
  // A 32-byte name with no zero byte is matched as a whole.
  const TMaps full = MakeMaps("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  cases.push_back(
      {.Name = "NameOfAll32Bytes",
       .Inputs = {.Files = {{"idx.rif", full.Index}, {"abcdefghijklmnopqrstuvwxyz012345.clu", full.Cluster}}},
       .Arguments = {"idx.rif", "*.clu"},
       .Stdout = full.Stdout("abcdefghijklmnopqrstuvwxyz012345.clu"),
       .Outputs = full.Outputs});
  // A dot file has an empty base name: it matches the first name that starts with a zero byte.
  {
    TClusterFileBuilder builder;
    const TEntryLayout x = AddResource(builder, 1, Text("listed by X"));
    const TEntryLayout zeroAB = AddResource(builder, 2, Text("listed by the name 00 41 42"));
    const TEntryLayout empty = AddResource(builder, 3, Text("listed by the empty name"));
    const TBytes index = IndexImage({{"X", 1, {{1, {x}}}}, {"\0AB"s, 2, {{1, {zeroAB}}}}, {"", 3, {{1, {empty}}}}});
    cases.push_back({.Name = "EmptyBaseNameOfADotFile",
                     .Inputs = {.Files = {{"idx.rif", index}, {"clusters/.clu", builder.Bytes}}},
                     .Arguments = {"idx.rif", ProgramPath("clusters/*.clu")},
                     .Stdout = FromLine(ProgramPath("clusters/.clu")) + ResourceLine("00000002.0", zeroAB),
                     .Outputs = {{"00000002.0", Text("listed by the name 00 41 42")}}});
  }
  return cases;
}

// ---- Extraction
std::vector<TToolCase> ExtractionCases() {
  const TMaps maps = MakeMaps();
  std::vector<TToolCase> cases;
  // Several sections, listed in table order (not by offset), an empty section
  // that still counts, an overlapping range and a backward move.
  {
    TClusterFileBuilder builder;
    builder.Bytes = PseudoRandomBytes(512, 10);
    const TBytes r2A0 = PseudoRandomBytes(300, 11);
    const TBytes r2B0 = PseudoRandomBytes(100, 12);
    const TBytes r2A1 = PseudoRandomBytes(50, 13);
    const TBytes r1A2B1 = PseudoRandomBytes(7, 14);
    const TBytes r73 = PseudoRandomBytes(1, 15);
    const TEntryLayout e2A0 = AddResource(builder, 0x2A, r2A0);
    const TEntryLayout e2B0 = AddResource(builder, 0x2B, r2B0);
    const TEntryLayout e2A1 = AddResource(builder, 0x2A, r2A1);
    const TEntryLayout e1A2B1 = AddResource(builder, 0x1A2B, r1A2B1);
    const TEntryLayout e73 = AddResource(builder, 7, r73);
    const TEntryLayout header{0x99, 0, 512 + 300 + 50};
    const TBytes index = IndexImage({
        {"OTHER", 1, {{1, {{0x55, 0, 1}}}}},
        {"MAPS", 2, {{10, {e2A0, e2B0, header}}, {11, {e1A2B1, e2A1}}, {12, {}}, {13, {e73}}}},
    });
    cases.push_back({.Name = "SeveralSections",
                     .Inputs = {.Files = {{"idx.rif", index}, {"maps.clu", builder.Bytes}}},
                     .Arguments = {"idx.rif", "*.clu"},
                     .Stdout = "Extracting from maps.clu ...\r\n"
                               "Extracting 0000002A.0 @ 512 (300 bytes)\r\n"
                               "Extracting 0000002B.0 @ 812 (100 bytes)\r\n"
                               "Extracting 00000099.0 @ 0 (862 bytes)\r\n"
                               "Extracting 00001A2B.1 @ 962 (7 bytes)\r\n"
                               "Extracting 0000002A.1 @ 912 (50 bytes)\r\n"
                               "Extracting 00000007.3 @ 969 (1 bytes)\r\n",
                     .Outputs = {{"0000002A.0", r2A0},
                                 {"0000002B.0", r2B0},
                                 {"00000099.0", Slice(builder.Bytes, 0, 862)},
                                 {"00001A2B.1", r1A2B1},
                                 {"0000002A.1", r2A1},
                                 {"00000007.3", r73}}});
  }
  // A cluster without sections: nothing to extract.
  cases.push_back({.Name = "ClusterWithoutSections",
                   .Inputs = {.Files = {{"idx.rif", IndexImage({{"MAPS", 1, {}}})}, {"maps.clu", maps.Cluster}}},
                   .Arguments = {"idx.rif", "maps.clu"},
                   .Stdout = FromLine("maps.clu")});
  // A resource of size 0 gives an empty file.
  cases.push_back(
      {.Name = "EmptyResource",
       .Inputs = {.Files = {{"idx.rif", OneSectionIndex("MAPS", {{0x2A, 5, 0}})}, {"maps.clu", maps.Cluster}}},
       .Arguments = {"idx.rif", "maps.clu"},
       .Stdout = FromLine("maps.clu") + ResourceLine("0000002A.0", 5, 0),
       .Outputs = {{"0000002A.0", {}}}});
  // Sizes around the 65536-byte copy block.
  {
    TClusterFileBuilder builder;
    builder.Bytes = Text("x");
    TNamedBytes outputs;
    std::vector<TEntryLayout> entries;
    std::string lines = FromLine("big.clu");
    std::uint32_t id = 1;
    for (const std::size_t size : {65535u, 65536u, 65537u, 131072u, 131073u}) {
      const TBytes data = PseudoRandomBytes(size, id);
      entries.push_back(AddResource(builder, id, data));
      const std::string name = "0000000" + std::to_string(id) + ".0";
      lines += ResourceLine(name, entries.back());
      outputs.emplace_back(name, data);
      ++id;
    }
    cases.push_back({.Name = "BlockBoundaries",
                     .Inputs = {.Files = {{"idx.rif", OneSectionIndex("BIG", entries)}, {"big.clu", builder.Bytes}}},
                     .Arguments = {"idx.rif", "big.clu"},
                     .Stdout = lines,
                     .Outputs = outputs});
  }
  // Offsets at and after the end of the cluster file, up to the largest
  // position, with size 0: empty files and a normal end.
  {
    const TBytes cluster = PseudoRandomBytes(100, 20);
    const std::vector<TEntryLayout> entries{{1, 100, 0}, {2, 101, 0}, {3, 0x7FFFFFFF, 0}};
    cases.push_back({.Name = "OffsetsAtAndAfterTheEndWithSizeZero",
                     .Inputs = {.Files = {{"idx.rif", OneSectionIndex("C", entries)}, {"c.clu", cluster}}},
                     .Arguments = {"idx.rif", "c.clu"},
                     .Stdout = FromLine("c.clu") + ResourceLine("00000001.0", 100, 0) +
                               ResourceLine("00000002.0", 101, 0) + ResourceLine("00000003.0", 2147483647, 0),
                     .Outputs = {{"00000001.0", {}}, {"00000002.0", {}}, {"00000003.0", {}}}});
  }
  // A resource that starts at the end of its cluster file: the file is
  // created, stays empty, and the run ends; earlier files stay.
  {
    const TBytes cluster = PseudoRandomBytes(100, 21);
    const std::vector<TEntryLayout> entries{{1, 0, 10}, {2, 100, 1}, {3, 0, 5}};
    cases.push_back({.Name = "ResourceAtTheEndOfItsClusterFile",
                     .Inputs = {.Files = {{"idx.rif", OneSectionIndex("C", entries)}, {"clusters/c.clu", cluster}}},
                     .Arguments = {"idx.rif", ProgramPath("clusters/*.clu")},
                     .Status = 1,
                     .Stdout = FromLine(ProgramPath("clusters/c.clu")) + ResourceLine("00000001.0", 0, 10) +
                               ResourceLine("00000002.0", 100, 1),
                     .Outputs = {{"00000001.0", Slice(cluster, 0, 10)}, {"00000002.0", {}}},
                     .ReportNames = {ProgramPath("clusters/c.clu")}});
  }
  // A cluster file that ends inside a resource: the output holds exactly the
  // whole blocks copied before the short read.
  {
    const TBytes cluster = PseudoRandomBytes(150000, 22);
    cases.push_back(
        {.Name = "ShortReadKeepsTheWholeBlocks",
         .Inputs = {.Files = {{"idx.rif", OneSectionIndex("C", {{0x2A, 0, 200000}})}, {"clusters/c.clu", cluster}}},
         .Arguments = {"idx.rif", ProgramPath("clusters/c.clu")},
         .Status = 1,
         .Stdout = FromLine(ProgramPath("clusters/c.clu")) + ResourceLine("0000002A.0", 0, 200000),
         .Outputs = {{"0000002A.0", Slice(cluster, 0, 131072)}},
         .ReportNames = {ProgramPath("clusters/c.clu")}});
  }
  // The largest size: streamed, never held whole; nothing is copied from a short file.
  cases.push_back({.Name = "LargestSizeFromAShortFile",
                   .Inputs = {.Files = {{"idx.rif", OneSectionIndex("C", {{0x2A, 0, 0xFFFFFFFF}})},
                                        {"c.clu", PseudoRandomBytes(100, 23)}}},
                   .Arguments = {"idx.rif", "c.clu"},
                   .Options = {.AddressSpaceLimit = kOneGiB},
                   .Status = 1,
                   .Stdout = FromLine("c.clu") + Line("Extracting 0000002A.0 @ 0 (4294967295 bytes)"),
                   .Outputs = {{"0000002A.0", {}}},
                   .ReportNames = {"c.clu"}});
  // An offset with its top bit set cannot be positioned to: its line is
  // printed, no file is made for it even with size 0, the run ends.
  {
    const TBytes cluster = PseudoRandomBytes(100, 24);
    const std::vector<TEntryLayout> entries{{1, 0, 10}, {2, 0x80000000, 0}, {3, 0, 5}};
    cases.push_back({.Name = "OffsetOf2147483648",
                     .Inputs = {.Files = {{"idx.rif", OneSectionIndex("C", entries)}, {"clusters/c.clu", cluster}}},
                     .Arguments = {"idx.rif", ProgramPath("clusters/c.clu")},
                     .Status = 1,
                     .Stdout = FromLine(ProgramPath("clusters/c.clu")) + ResourceLine("00000001.0", 0, 10) +
                               Line("Extracting 00000002.0 @ 2147483648 (0 bytes)"),
                     .Outputs = {{"00000001.0", Slice(cluster, 0, 10)}},
                     .ReportNames = {ProgramPath("clusters/c.clu")}});
  }
  // The largest offset, with a size, is printed unsigned.
  cases.push_back({.Name = "LargestOffset",
                   .Inputs = {.Files = {{"idx.rif", OneSectionIndex("C", {{0xFFFFFFFF, 0xFFFFFFFF, 5}})},
                                        {"c.clu", PseudoRandomBytes(100, 25)}}},
                   .Arguments = {"idx.rif", "c.clu"},
                   .Status = 1,
                   .Stdout = FromLine("c.clu") + Line("Extracting FFFFFFFF.0 @ 4294967295 (5 bytes)"),
                   .ReportNames = {"c.clu"}});
  // A later entry of the same name replaces the earlier file, and a longer
  // file that was there before the run is replaced by a shorter one.
  {
    TClusterFileBuilder builder;
    const TEntryLayout long2A = AddResource(builder, 0x2A, PseudoRandomBytes(1000, 26));
    const TEntryLayout short2A = AddResource(builder, 0x2A, Text("second"));
    const TEntryLayout short2B = AddResource(builder, 0x2B, Text("new"));
    cases.push_back({.Name = "LaterFilesReplaceEarlierOnes",
                     .Inputs = {.Files = {{"idx.rif", OneSectionIndex("MAPS", {long2A, short2A, short2B})},
                                          {"maps.clu", builder.Bytes},
                                          {"0000002B.0", PseudoRandomBytes(5000, 27)}}},
                     .Arguments = {"idx.rif", "*.clu"},
                     .Stdout = FromLine("maps.clu") + ResourceLine("0000002A.0", long2A) +
                               ResourceLine("0000002A.0", short2A) + ResourceLine("0000002B.0", short2B),
                     .Outputs = {{"0000002A.0", Text("second")}, {"0000002B.0", Text("new")}}});
  }
  // Far more output than any buffer holds, in lines of varying length, so
  // that pieces of every length meet the end of a buffer.
  {
    std::vector<TEntryLayout> entries;
    std::string lines = FromLine("maps.clu");
    TNamedBytes outputs;
    std::uint32_t offset = 1;
    for (std::uint32_t i = 0; i < 30000; ++i) {
      offset = offset * 1103515245u + 12345u;
      const std::uint32_t shown = offset >> (1 + i % 31);  // below 2^31, from 1 to 10 digits
      entries.push_back({i % 7, shown, 0});
      lines += ResourceLine("0000000" + std::to_string(i % 7) + ".0", shown, 0);
    }
    for (std::uint32_t id = 0; id < 7; ++id) outputs.emplace_back("0000000" + std::to_string(id) + ".0", TBytes{});
    cases.push_back({.Name = "MoreLinesThanTheOutputBuffer",
                     .Inputs = {.Files = {{"idx.rif", OneSectionIndex("MAPS", entries)}, {"maps.clu", maps.Cluster}}},
                     .Arguments = {"idx.rif", "maps.clu"},
                     .Stdout = lines,
                     .Outputs = outputs});
  }
  return cases;
}

// ---- An output that would be one of the open inputs is refused, and the input stays as it was
std::vector<TToolCase> OpenInputCases() {
  std::vector<TToolCase> cases;
  const TBytes cluster = PseudoRandomBytes(1000, 30);
  const TBytes index = OneSectionIndex("C", {{0x2A, 0, 10}});
  const std::string lines = FromLine(ProgramPath("clusters/c.clu")) + ResourceLine("0000002A.0", 0, 10);
  // The cluster file itself, named like the resource it lists.
  cases.push_back(
      {.Name = "OutputWouldBeTheOpenClusterFile",
       .Inputs = {.Files = {{"idx.rif", OneSectionIndex("0000002A", {{0x2A, 0, 10}})}, {"0000002A.0", cluster}}},
       .Arguments = {"idx.rif", "0000002A.0"},
       .Status = 1,
       .Stdout = FromLine("0000002A.0") + ResourceLine("0000002A.0", 0, 10),
       .ReportNames = {"0000002A.0"}});
  // A hard link to the cluster file is the same file.
  cases.push_back({.Name = "OutputWouldBeTheOpenClusterFileThroughAHardLink",
                   .Inputs = {.Files = {{"idx.rif", index}, {"clusters/c.clu", cluster}},
                              .HardLinks = {{"0000002A.0", "clusters/c.clu"}}},
                   .Arguments = {"idx.rif", ProgramPath("clusters/*.clu")},
                   .Status = 1,
                   .Stdout = lines,
                   .ReportNames = {"0000002A.0"},
                   .NotOnWindows = "wine cannot make hard links"});
  // The index, named like the resource.
  cases.push_back({.Name = "OutputWouldBeTheOpenIndex",
                   .Inputs = {.Files = {{"0000002A.0", index}, {"clusters/c.clu", cluster}}},
                   .Arguments = {"0000002A.0", ProgramPath("clusters/*.clu")},
                   .Status = 1,
                   .Stdout = lines,
                   .ReportNames = {"0000002A.0"}});
  // A symbolic link to an open input is only a name: it is replaced, and
  // the input it leads to stays as it was.
  cases.push_back({.Name = "SymlinkToTheOpenClusterFileIsReplaced",
                   .Inputs = {.Files = {{"idx.rif", index}, {"clusters/c.clu", cluster}},
                              .Symlinks = {{"0000002A.0", "clusters/c.clu"}}},
                   .Arguments = {"idx.rif", ProgramPath("clusters/*.clu")},
                   .Stdout = lines,
                   .Outputs = {{"0000002A.0", Slice(cluster, 0, 10)}}});
  cases.push_back({.Name = "SymlinkToTheOpenIndexIsReplaced",
                   .Inputs = {.Files = {{"meta/idx.rif", index}, {"clusters/c.clu", cluster}},
                              .Symlinks = {{"0000002A.0", "meta/idx.rif"}}},
                   .Arguments = {"meta/idx.rif", ProgramPath("clusters/*.clu")},
                   .Stdout = lines,
                   .Outputs = {{"0000002A.0", Slice(cluster, 0, 10)}}});
  return cases;
}

// ---- Whatever holds an output's name is replaced by a new file, never
// written through: what it led to, and its other names, stay as they were
std::vector<TToolCase> TakenNameCases() {
  const TMaps maps = MakeMaps();
  const TInputs mapsInputs = maps.Inputs();
  std::vector<TToolCase> cases;
  const TBytes victim = Text("a file elsewhere that must not change\n");
  struct TTakenName {
    const char* Name;
    TInputs Taken;  // besides the archive; each holds the name 0000002A.0
    const char* NotOnWindows;
  };
  const std::vector<TTakenName> taken{
      // A planted link to a file outside the working set.
      {"SymlinkToAFileElsewhere",
       {.Files = {{"elsewhere/victim", victim}}, .Symlinks = {{"0000002A.0", "elsewhere/victim"}}},
       ""},
      // A dangling link: nothing is created where it points.
      {"DanglingSymlink", {.Directories = {"elsewhere"}, .Symlinks = {{"0000002A.0", "elsewhere/new"}}}, ""},
      // A hard link, as a snapshot or a backup leaves them: the other name keeps its bytes.
      {"HardLinkToAnotherFile",
       {.Files = {{"backup/0000002A.0", victim}}, .HardLinks = {{"0000002A.0", "backup/0000002A.0"}}},
       "Windows replaces a file in place"},
      // A FIFO is removed, never opened.
      {"Fifo", {.Fifos = {"0000002A.0"}}, ""},
      // A file of another user's with the setuid bit: the new file is the runner's, mode 0666 less the umask.
      {"FileOfAnotherUser",
       {.Files = {{"0000002A.0", victim}}, .ForeignOwned = {"0000002A.0"}},
       "Windows replaces a file in place"},
  };
  for (const TTakenName& c : taken) {
    TInputs inputs = c.Taken;
    inputs.Files.insert(inputs.Files.end(), mapsInputs.Files.begin(), mapsInputs.Files.end());
    cases.push_back({.Name = std::string("OutputNameTakenBy") + c.Name,
                     .Inputs = inputs,
                     .Arguments = {"idx.rif", "maps.clu"},
                     .Stdout = maps.Stdout("maps.clu"),
                     .Outputs = maps.Outputs,
                     .NotOnWindows = c.NotOnWindows});
  }
  return cases;
}

#ifdef __linux__
// ---- Reads that the system refuses (reading a process's own memory at
// address 0 fails with an input/output error) end the run with a report
std::vector<TToolCase> SystemReadErrorCases() {
  const TMaps maps = MakeMaps();
  const TInputs mapsInputs = maps.Inputs();
  std::vector<TToolCase> cases;
  // While reading the index: a read error, not an index that ends early.
  cases.push_back({.Name = "ReadErrorInTheIndex",
                   .Inputs = mapsInputs,
                   .Arguments = {"/proc/self/mem", "maps.clu"},
                   .Status = 1,
                   .Stdout = "",
                   .ReportNames = {"/proc/self/mem"}});
  // While copying a resource: the file was created and stays empty.
  cases.push_back({.Name = "ReadErrorInAClusterFile",
                   .Inputs = {.Files = {{"idx.rif", OneSectionIndex("X", {{0x2A, 0, 10}})}},
                              .Symlinks = {{"x.clu", "/proc/self/mem"}}},
                   .Arguments = {"idx.rif", "*.clu"},
                   .Status = 1,
                   .Stdout = FromLine("x.clu") + ResourceLine("0000002A.0", 0, 10),
                   .Outputs = {{"0000002A.0", {}}},
                   .ReportNames = {"x.clu"}});
  return cases;
}
#endif

// ---- Output that cannot be written
std::vector<TToolCase> UnwritableOutputCases() {
  const TMaps maps = MakeMaps();
  const TInputs mapsInputs = maps.Inputs();
  std::vector<TToolCase> cases;
  // A directory of the output's name: the earlier file stays.
  cases.push_back({.Name = "OutputNameTakenByADirectory",
                   .Inputs = {.Directories = {"0000002B.0"}, .Files = mapsInputs.Files},
                   .Arguments = {"idx.rif", "maps.clu"},
                   .Status = 1,
                   .Stdout = maps.Stdout("maps.clu"),
                   .Outputs = {maps.Outputs[0]},
                   .ReportNames = {"0000002B.0"}});
  // A file size limit cuts a write short: the file keeps what was written.
  {
    const TBytes data = PseudoRandomBytes(200000, 31);
    TRunOptions limited{.FileSizeLimit = 100000};
    TToolCase limit{.Name = "FileSizeLimit",
                    .Inputs = {.Files = {{"idx.rif", OneSectionIndex("C", {{0x2A, 0, 200000}})}, {"c.clu", data}}},
                    .Arguments = {"idx.rif", "c.clu"},
                    .Options = limited,
                    .Status = 1,
                    .Stdout = FromLine("c.clu") + ResourceLine("0000002A.0", 0, 200000),
                    .Outputs = {{"0000002A.0", Slice(data, 0, 100000)}},
                    .ReportNames = {"0000002A.0"}};
    cases.push_back(limit);
    // The limit falls inside the last block, and the rest of the block cannot be written.
    const TBytes twoBlocks = PseudoRandomBytes(131072, 32);
    cases.push_back(
        {.Name = "FileSizeLimitInTheLastBlock",
         .Inputs = {.Files = {{"idx.rif", OneSectionIndex("C", {{0x2A, 0, 131072}})}, {"c.clu", twoBlocks}}},
         .Arguments = {"idx.rif", "c.clu"},
         .Options = limited,
         .Status = 1,
         .Stdout = FromLine("c.clu") + ResourceLine("0000002A.0", 0, 131072),
         .Outputs = {{"0000002A.0", Slice(twoBlocks, 0, 100000)}},
         .ReportNames = {"0000002A.0"}});
    // The program ignores the signal of an exceeded limit itself (the
    // emulator of a cross build may not pass it on, so native runs only).
    if (BuildExecPrefix().empty()) {
      limit.Name = "FileSizeLimitWithTheSignalAtItsDefault";
      limit.Options.IgnoreFileSizeSignal = false;
      limit.NotOnWindows = "wine meets the signal before the program";
      cases.push_back(limit);
    }
  }
  // Standard output that cannot be written: a report, not a silent end.
  cases.push_back({.Name = "StdoutFullAfterWrongArguments",
                   .Inputs = mapsInputs,
                   .Arguments = {"idx.rif"},
                   .Options = {.StdoutPath = "/dev/full"},
                   .Status = 1});
  // The same with another message.
  cases.push_back({.Name = "StdoutFullAfterCouldNotOpen",
                   .Inputs = mapsInputs,
                   .Arguments = {"missing.rif", "maps.clu"},
                   .Options = {.StdoutPath = "/dev/full"},
                   .Status = 1});
  // A pipe that nobody reads: an error report instead of death by signal.
  cases.push_back({.Name = "StdoutToABrokenPipe",
                   .Inputs = mapsInputs,
                   .Arguments = {},
                   .Options = {.StdoutToBrokenPipe = true},
                   .Status = 1});
  return cases;
}

// Every group above, one after another.
std::vector<TToolCase> VarnockCases() {
  std::vector<TToolCase> cases;
  for (const auto group : {CommandLineCases, IndexOpeningCases, InvalidIndexCases, CountCases, WalkCases,
                           EscapedPathCases, LookupCases, ExtractionCases, OpenInputCases, TakenNameCases,
#ifdef __linux__
                           SystemReadErrorCases,
#endif
                           UnwritableOutputCases})
    for (TToolCase& c : group()) cases.push_back(std::move(c));
  return cases;
}

TEST_P(VarnockCase, Run) {
  RunCase(GetParam(), Varnock(), "Varnock");
}

INSTANTIATE_TEST_SUITE_P(Varnock, VarnockCase, ::testing::ValuesIn(VarnockCases()), CaseName);

// Runs with several matches, whose order is the directory's: the expected
// output is put together in the order in which the directory lists them.
using VarnockWalk = ToolCaseTest;

// Three cluster files in one directory: two in the index that both write
// 0000002A.0 (the later one's stays) and one that is not.
TEST_F(VarnockWalk, EveryMatchIsHandledInDirectoryOrder) {
  TClusterFileBuilder first;
  const TEntryLayout firstEntry = AddResource(first, 0x2A, Text("from first"));
  TClusterFileBuilder second;
  const TEntryLayout secondEntry = AddResource(second, 0x2A, Text("from second, longer"));
  const TEntryLayout secondOther = AddResource(second, 0x2C, Text("only in second"));
  const TBytes index =
      IndexImage({{"FIRST", 1, {{1, {firstEntry}}}}, {"SECOND", 2, {{1, {secondEntry, secondOther}}}}});
  TToolCase c{.Name = "walk",
              .Inputs = {.Files = {{"idx.rif", index},
                                   {"clusters/first.clu", first.Bytes},
                                   {"clusters/second.clu", second.Bytes},
                                   {"clusters/stray.clu", Text("not in the index")}}},
              .Arguments = {"idx.rif", ProgramPath("clusters/*.clu")}};
  LayOut(c.Inputs);
  c.Inputs = {};
  for (const std::string& name : DirectoryOrder("clusters")) {
    const std::string path = ProgramPath("clusters/") + name;
    if (name == "first.clu") {
      c.Stdout += FromLine(path) + ResourceLine("0000002A.0", firstEntry);
      PutOutput(c.Outputs, "0000002A.0", Text("from first"));
    } else if (name == "second.clu") {
      c.Stdout += FromLine(path) + ResourceLine("0000002A.0", secondEntry) + ResourceLine("0000002C.0", secondOther);
      PutOutput(c.Outputs, "0000002A.0", Text("from second, longer"));
      PutOutput(c.Outputs, "0000002C.0", Text("only in second"));
    } else {
      c.Stdout += Line(path + " does not match idx.rif");
    }
  }
  RunCase(c, Varnock(), "Varnock");
}

// A match that the index does not name is closed before the next one is
// opened, and a match is never reopened: an output may replace a matched file
// of the same name, before or after its turn, without trouble.
TEST_F(VarnockWalk, AnOutputMayReplaceAMatchedFile) {
  const TMaps maps = MakeMaps();
  TToolCase c{.Name = "replace",
              .Inputs = {.Files = {{"meta/idx.rif", maps.Index},
                                   {"maps", maps.Cluster},
                                   {"0000002A.0", Text("an old output, matched by the mask")}}},
              .Arguments = {"meta/idx.rif", "*"},
              .Outputs = maps.Outputs};
  LayOut(c.Inputs);
  c.Inputs = {};
  for (const std::string& name : DirectoryOrder("")) {
    if (name == "maps") c.Stdout += maps.Stdout("maps");
    if (name == "0000002A.0") c.Stdout += Line("0000002A.0 does not match meta/idx.rif");
  }
  RunCase(c, Varnock(), "Varnock");
}

// A link at an output name that leads to a cluster file the run reads later
// is replaced, and that file is then read whole. Only an order in which the
// writing cluster comes first tells this from writing through the link, so
// names are tried until the directory lists them so.
TEST_F(VarnockWalk, ALinkToALaterInputIsReplacedBeforeThatInputIsRead) {
  if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: wine shows a Unix link as what it leads to";
  const TBytes writes = Text("written over the link");
  const TBytes later = PseudoRandomBytes(300, 33);
  std::string first;
  std::string second;
  bool writingFileComesFirst = false;
  for (int attempt = 0; attempt < 16 && !writingFileComesFirst; ++attempt) {
    if (!first.empty()) {
      std::filesystem::remove(Work / "clusters" / first);
      std::filesystem::remove(Work / "clusters" / second);
    }
    first = "a" + std::to_string(attempt) + ".clu";
    second = "b" + std::to_string(attempt) + ".clu";
    WriteFile("clusters/" + first, writes);
    WriteFile("clusters/" + second, later);
    const std::vector<std::string> order = DirectoryOrder("clusters");
    writingFileComesFirst =
        std::find(order.begin(), order.end(), first) < std::find(order.begin(), order.end(), second);
  }
  if (!writingFileComesFirst)
    GTEST_SKIP() << "the directory never listed the writing cluster file before the one the link leads to";
  const auto base = [](const std::string& name) { return name.substr(0, name.size() - 4); };
  const TEntryLayout firstEntry{0x2A, 0, static_cast<std::uint32_t>(writes.size())};
  const TEntryLayout secondEntry{0x2B, 0, static_cast<std::uint32_t>(later.size())};
  TToolCase c{.Name = "link",
              .Inputs = {.Files = {{"idx.rif", IndexImage({{base(first), 1, {{1, {firstEntry}}}},
                                                           {base(second), 1, {{1, {secondEntry}}}}})}},
                         .Symlinks = {{"0000002A.0", "clusters/" + second}}},
              .Arguments = {"idx.rif", "clusters/*.clu"},
              .Outputs = {{"0000002A.0", writes}, {"0000002B.0", later}}};
  for (const std::string& name : DirectoryOrder("clusters")) {
    if (name == first) c.Stdout += FromLine("clusters/" + name) + ResourceLine("0000002A.0", firstEntry);
    if (name == second) c.Stdout += FromLine("clusters/" + name) + ResourceLine("0000002B.0", secondEntry);
  }
  RunCase(c, Varnock(), "Varnock");
}

// Standard output sent to a file of an output's name: the output is a new
// file, and the progress lines go on into the old one, not over the resource.
TEST_F(VarnockWalk, StandardOutputOntoAnOutputName) {
  if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: Windows replaces a file in place";
  const TMaps maps = MakeMaps();
  WriteFile("0000002A.0", {});
  TToolCase c{.Name = "stdout",
              .Inputs = {.Files = {{"idx.rif", maps.Index}, {"maps.clu", maps.Cluster}}},
              .Arguments = {"idx.rif", "maps.clu"},
              .Options = {.StdoutPath = "0000002A.0"},
              .Outputs = maps.Outputs};
  RunCase(c, Varnock(), "Varnock");
}

// A count that the file does hold, but whose array does not fit in memory,
// still ends the run with a report: a sparse index of 1.5 GiB whose one
// section claims 2^27 entries, under an address-space limit of 1 GiB. (The
// file is too large for the tree comparison of the table's cases.)
TEST_F(VarnockWalk, ACountTheFileHoldsButMemoryCannotEndsTheRun) {
#ifdef PROGRAMS_SANITIZED
  GTEST_SKIP() << "a sanitized program cannot start under an address-space limit";
#endif
  if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: wine does not start under an address-space limit";
  constexpr std::uint32_t kEntries = 1u << 27;
  TBytes index = OneSectionIndex("MAPS", {});
  PatchLE32(index, kEntryCountAt, kEntries);
  WriteFile("idx.rif", index);
  std::filesystem::resize_file(Work / "idx.rif", index.size() + std::uint64_t{kEntries} * 12);
  TRunOptions options{.WorkingDirectory = Work.string(), .AddressSpaceLimit = kOneGiB};
  const TRunResult result = RunProgram(Varnock(), {"idx.rif", "*.clu"}, options);
  CheckReport(result, 1, "Varnock", {"idx.rif"});
  EXPECT_EQ(result.Stdout, "");
}

}  // namespace
