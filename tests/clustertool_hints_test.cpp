// clustertool's messages for the wrong command line from end to end, a table
// for each family: a speech cluster given where an index goes and an index
// where a speech cluster goes, a folder given as a mask, an index and a mask
// swapped, operands in another order than the usage line's, a mask that the
// shell expanded, why a file is no speech cluster, and a folder of -C whose
// parent is missing; each names the problem and says what to do, and nothing
// is written.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "programs.h"
#include "speech_writer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Hints : public ClustertoolTest {
 protected:
  // The small archive, a speech cluster voices.clu, the folders repl (empty)
  // and in/; nothing else.
  void SetUp() override {
    ClustertoolTest::SetUp();
    TInputs inputs = MakeSmallArchive().Inputs();
    inputs.Directories.push_back("repl");
    inputs.Files.push_back({"voices.clu", SpeechClusterImage({Text("a sample"), {}, Text("another one")}, 8).Bytes});
    LayOut(inputs);
    Before = ScanTree(Work);
  }

  // The run ends with status, standard output and standard error as given,
  // and leaves every file as it was.
  void Expect(const std::vector<std::string>& arguments, int status, const std::string& out, const std::string& err) {
    SCOPED_TRACE(arguments.front());
    const TRunResult result = RunTool(arguments);
    ASSERT_TRUE(result.Exited) << DescribeEnd(result);
    EXPECT_EQ(result.ExitStatus, status) << result.Stderr;
    EXPECT_EQ(result.Stdout, out);
    EXPECT_EQ(result.Stderr, err);
    EXPECT_EQ(DescribeTreeDifferences(Before, ScanTree(Work)), "");
  }

  // A usage error's lines but its usage line, which is the command's own.
  std::vector<std::string> UsageErrorLines(const std::vector<std::string>& arguments) {
    const TRunResult result = RunTool(arguments);
    EXPECT_TRUE(result.Exited && result.ExitStatus == 2) << result.Stderr;
    std::vector<std::string> lines = SplitLines(result.Stderr);
    EXPECT_GE(lines.size(), 3u) << result.Stderr;
    if (lines.size() < 3) return lines;
    EXPECT_TRUE(lines[1].starts_with("usage: clustertool " + arguments.front() + " ")) << result.Stderr;
    EXPECT_EQ(lines.back(), "Try 'clustertool " + arguments.front() + " --help' for more.");
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(DescribeTreeDifferences(Before, ScanTree(Work)), "");
    lines.erase(lines.begin() + 1);
    lines.pop_back();
    return lines;
  }

  TTree Before;
};

// Each names the command that takes the file, the twin of the one given.
TEST_F(Hints, ASpeechClusterAndAnIndexGivenToTheOtherCommands) {
  Expect({"list", "voices.clu"}, 1, "", "clustertool: voices.clu: is a speech cluster; use speech-list\n");
  Expect({"list", "--tsv", "voices.clu"}, 1, "", "clustertool: voices.clu: is a speech cluster; use speech-list\n");
  Expect({"repack", "voices.clu", ProgramPath("in/*"), "repl", "out"}, 1, "",
         "clustertool: voices.clu: is a speech cluster; use speech-repack\n");
  Expect({"speech-list", "idx.rif"}, 1, "", "clustertool: idx.rif: is a resource index; use list\n");
  Expect({"speech-repack", "idx.rif", "repl", "out"}, 1, "", "clustertool: idx.rif: is a resource index; use repack\n");
}

// The index of the small archive reads as a speech header whose table is
// empty: with 16 bytes after its last field it is no longer taken for an
// index, and speech-list lists that empty table, as it does any.
TEST_F(Hints, AnIndexIsOneOnlyUpToItsEnd) {
  WriteFile("padded.rif", Join({MakeSmallArchive().Index(), TBytes(15, 0)}));
  WriteFile("longer.rif", Join({MakeSmallArchive().Index(), TBytes(16, 0)}));
  Before = ScanTree(Work);
  Expect({"speech-list", "padded.rif"}, 1, "", "clustertool: padded.rif: is a resource index; use list\n");
  Expect({"speech-list", "longer.rif"}, 0,
         ToolLine("SLOT  OFFSET  STORED  DECODED  RATE  CHANNELS  BITS  DURATION  STATUS") +
             ToolLine("0 slots, 0 bytes stored, 0 bytes decoded"),
         "");
}

// A wrong command line and all that it must print.
struct TMessageCase {
  const char* Name;
  std::vector<std::string> Arguments;
  int Status;
  std::string Stdout;
  std::string Stderr;  // its lines each ended by LF
};

// The lines of a report on standard error.
std::string Report(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The lines of a usage error: the error, the usage line, the hints and the
// command's own help to try.
std::string UsageReport(const std::string& command, const std::string& error, const std::string& usage,
                        const std::vector<std::string>& hints) {
  std::vector<std::string> lines{"clustertool: " + error, "usage: clustertool " + command + " " + usage};
  lines.insert(lines.end(), hints.begin(), hints.end());
  lines.push_back("Try 'clustertool " + command + " --help' for more.");
  return Report(lines);
}

// A mask of the small archive's cluster files, as the shell gives it back
// in a hint: quoted.
std::string Quoted(const std::string& word) {
  return "'" + word + "'";
}

// A folder given as a mask, by any command that takes masks, is refused
// with its one line before anything is read or written: nothing that
// follows from it (clusters without a file, replacements of no entry, a
// summary) is said.
TEST_F(Hints, AFolderGivenAsAMask) {
  WriteFile("repl/0000002A.0", Text("new bytes"));
  Before = ScanTree(Work);
  const std::string in = ": is a folder; give a mask such as '" + ProgramPath("in/*.clu") + "'";
  const std::string repl = "repl: is a folder; give a mask such as '" + ProgramPath("repl/*.clu") + "'";
  const std::vector<TMessageCase> cases{
      {"check", {"check", "idx.rif", "in"}, 1, "", Report({"clustertool: in" + in})},
      {"check, the folder with the platform's separator",
       {"check", "idx.rif", ProgramPath("in/")},
       1,
       "",
       Report({"clustertool: " + ProgramPath("in/") + in})},
      // The mask given has '/', which is no separator of a mask on Windows.
      {"check, the folder with '/'", {"check", "idx.rif", "in/"}, 1, "", Report({"clustertool: in/" + in})},
      {"check, among masks that find files",
       {"check", "--json", "idx.rif", ProgramPath("in/*"), "in"},
       1,
       "",
       Report({"clustertool: in" + in})},
      {"check, two folders",
       {"check", "idx.rif", "in", "repl"},
       1,
       "",
       Report({"clustertool: in" + in, "clustertool: " + repl})},
      {"extract", {"extract", "-C", "out", "idx.rif", "in"}, 1, "", Report({"clustertool: in" + in})},
      {"repack", {"repack", "idx.rif", "in", "repl", "out"}, 1, "", Report({"clustertool: in" + in})},
      {"speech-check", {"speech-check", "in"}, 1, "", Report({"clustertool: in" + in})},
      {"speech-extract", {"speech-extract", "-C", "out", "in"}, 1, "", Report({"clustertool: in" + in})},
      {"serve", {"serve", "idx.rif", "in"}, 1, "", Report({"clustertool: in" + in})},
      {"serve --speech", {"serve", "--speech", "in"}, 1, "", Report({"clustertool: in" + in})},
      // A mask that finds nothing is as it was, and repack says that it
      // finds no cluster file, not what follows from that.
      {"check, a mask that finds nothing",
       {"check", "idx.rif", "gone"},
       1,
       ToolLine("gone not found") + ToolLine("idx.rif: cluster MAPS: no cluster file found by the masks") +
           ToolLine("idx.rif: cluster Sound: no cluster file found by the masks") +
           ToolLine("0 cluster files, 0 entries checked: 3 problems"),
       ""},
      {"repack, a mask that finds nothing",
       {"repack", "idx.rif", "gone", "repl", "out"},
       1,
       ToolLine("gone not found"),
       Report({"clustertool: gone: finds no cluster file that the index names", "clustertool: nothing written"})},
  };
  for (const TMessageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Expect(c.Arguments, c.Status, c.Stdout, c.Stderr);
  }
}

// The operand in the place of INDEX has a wildcard or is a file that is no
// index, and one in the place of a MASK is an index: a usage error that
// names the index and gives the line with the two swapped, from every
// command that takes INDEX 'MASK'..., found once the index has failed.
TEST_F(Hints, AnIndexAndAMaskSwapped) {
  const std::string in = ProgramPath("in/*");
  const std::string maps = ProgramPath("in/maps.clu");
  const std::string sound = ProgramPath("in/sound.clu");
  const std::string error = "the operands are out of order: idx.rif is an index, where MASK goes";
  const std::string order = "hint: in the order of the usage line: clustertool ";
  const std::string check = "[--json] INDEX 'MASK'...";
  const std::vector<TMessageCase> cases{
      {"check",
       {"check", in, "idx.rif"},
       2,
       "",
       UsageReport("check", error, check, {order + "check idx.rif " + Quoted(in)})},
      // Unquoted, the shell gave the mask's files.
      {"check, the mask expanded",
       {"check", maps, sound, "idx.rif"},
       2,
       "",
       UsageReport("check", error, check, {order + "check idx.rif " + maps + " " + sound})},
      {"check, a speech cluster where the index goes",
       {"check", "voices.clu", "idx.rif"},
       2,
       "",
       UsageReport("check", error, check, {order + "check idx.rif voices.clu"})},
      {"extract, with an option's value",
       {"extract", "-C", "out", in, "idx.rif"},
       2,
       "",
       UsageReport("extract", error, "[-C DIR] [-O] [--keep-old-files] [--only NAME]... [--quiet] INDEX 'MASK'...",
                   {order + "extract -C out idx.rif " + Quoted(in)})},
      {"repack",
       {"repack", "--compact", in, "idx.rif", "repl", "out"},
       2,
       "",
       UsageReport("repack", error, "[--compact] [--partial] [--dry-run] [--quiet] INDEX 'MASK'... REPLACEMENTS OUTDIR",
                   {order + "repack --compact idx.rif " + Quoted(in) + " repl out"})},
      {"serve",
       {"serve", "--port", "1", in, "idx.rif"},
       2,
       "",
       UsageReport("serve", error, "[--port N] [--open] INDEX 'MASK'... [--speech 'MASK']...",
                   {order + "serve --port 1 idx.rif " + Quoted(in)})},
  };
  for (const TMessageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Expect(c.Arguments, c.Status, c.Stdout, c.Stderr);
  }
  // Without an index among the masks, the index that cannot be opened is
  // reported as before.
  const TRunResult result = RunTool({"check", in, ProgramPath("in/*.clu")});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_TRUE(result.Stderr.starts_with("clustertool: open " + in + ": ")) << result.Stderr;
  EXPECT_EQ(SplitLines(result.Stderr).size(), 1u) << result.Stderr;
}

// Every speech command says the same of a resource index given to it, and
// every resource command of a speech cluster: the command to use.
TEST_F(Hints, AnIndexGivenToASpeechCommandAndASpeechClusterToAResourceCommand) {
  const std::string in = ProgramPath("in/*");
  const std::vector<TMessageCase> cases{
      {"speech-list",
       {"speech-list", "idx.rif"},
       1,
       "",
       Report({"clustertool: idx.rif: is a resource index; use list"})},
      {"speech-check",
       {"speech-check", "idx.rif"},
       1,
       ToolLine("idx.rif: is a resource index; use check") + ToolLine("0 speech clusters, 0 slots checked: 1 problem"),
       ""},
      {"speech-extract",
       {"speech-extract", "-O", "idx.rif"},
       1,
       "",
       // With -O, the summary is a console line on standard error.
       Report({"clustertool: idx.rif: is a resource index; use extract"}) +
           ToolLine("0 speech clusters, 0 samples extracted: 1 problem")},
      {"speech-repack",
       {"speech-repack", "idx.rif", "repl", "out"},
       1,
       "",
       Report({"clustertool: idx.rif: is a resource index; use repack"})},
      {"list",
       {"list", "voices.clu"},
       1,
       "",
       Report({"clustertool: voices.clu: is a speech cluster; use speech-list"})},
      {"check",
       {"check", "voices.clu", in},
       1,
       "",
       Report({"clustertool: voices.clu: is a speech cluster; use speech-check"})},
      {"extract",
       {"extract", "voices.clu", in},
       1,
       "",
       Report({"clustertool: voices.clu: is a speech cluster; use speech-extract"})},
      {"repack",
       {"repack", "voices.clu", in, "repl", "out"},
       1,
       "",
       Report({"clustertool: voices.clu: is a speech cluster; use speech-repack"})},
      {"serve",
       {"serve", "voices.clu", in},
       1,
       "",
       Report({"clustertool: voices.clu: is a speech cluster; use speech-list"})},
  };
  for (const TMessageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Expect(c.Arguments, c.Status, c.Stdout, c.Stderr);
  }
}

// A file that is no speech cluster: each speech command gives the check it
// fails, with the numbers that fail it.
TEST_F(Hints, WhyAFileIsNoSpeechCluster) {
  const struct {
    const char* Name;
    TBytes Bytes;
    const char* Reason;
  } files[] = {
      {"short.clu", Text("short"), "the file has 5 bytes, fewer than the 8 of its two offsets"},
      {"one.clu", Text("x"), "the file has 1 byte, fewer than the 8 of its two offsets"},
      {"text.clu", Text("Not a speech cluster: too short.\n"),
       "its table would run to offset 544501582, past the end of the file (33 bytes)"},
      {"after.clu", SpeechHeader(8, 9, TBytes(8, 0)), "its table would start at offset 9, after its end at offset 8"},
      // Offsets of 2^31 and more pass the checks that compare them with the
      // file's size as signed numbers.
      {"start.clu", SpeechHeader(0x80000000, 0x7FFFFFF0, TBytes(8, 0)),
       "its table would start at offset 2147483632, past the end of the file (16 bytes)"},
      {"end.clu", SpeechHeader(0x80000010, 8, TBytes(8, 0)),
       "its table would run to offset 2147483664, past the end of the file (16 bytes)"},
  };
  for (const auto& file : files) WriteFile(file.Name, file.Bytes);
  Before = ScanTree(Work);
  for (const auto& file : files) {
    SCOPED_TRACE(file.Name);
    const std::string name = file.Name;
    const std::string notValid = name + ": not a valid speech CLU file: " + file.Reason;
    Expect({"speech-list", name}, 1, "", Report({"clustertool: read " + notValid}));
    Expect({"speech-check", name}, 1, ToolLine(notValid) + ToolLine("0 speech clusters, 0 slots checked: 1 problem"),
           "");
    Expect({"speech-extract", "-O", name}, 1, "",
           Report({"clustertool: " + notValid}) + ToolLine("0 speech clusters, 0 samples extracted: 1 problem"));
    Expect({"speech-repack", name, "repl", "out"}, 1, "", Report({"clustertool: read " + notValid}));
  }
}

// -C makes its folder, not the folders above it: a missing one is named.
TEST_F(Hints, AnOutputFolderWhoseParentIsMissing) {
  const std::string in = ProgramPath("in/*");
  const std::vector<TMessageCase> cases{
      {"extract",
       {"extract", "-C", ProgramPath("gone/new"), "idx.rif", in},
       1,
       "",
       Report({"clustertool: make folder " + ProgramPath("gone/new") +
               ": its parent folder gone does not exist; "
               "make it first"})},
      {"speech-extract, two missing",
       {"speech-extract", "-C", ProgramPath("gone/deeper/new/"), "voices.clu"},
       1,
       "",
       Report({"clustertool: make folder " + ProgramPath("gone/deeper/new/") + ": its parent folder " +
               ProgramPath("gone/deeper") + " does not exist; make it first"})},
  };
  for (const TMessageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Expect(c.Arguments, c.Status, c.Stdout, c.Stderr);
  }
}

TEST_F(Hints, OperandsInAnotherOrder) {
  EXPECT_EQ(UsageErrorLines({"repack", "repl", "out", "idx.rif", ProgramPath("in/*")}),
            (std::vector<std::string>{"clustertool: the operands are out of order: repl is a folder, where INDEX goes",
                                      "hint: in the order of the usage line: clustertool repack idx.rif '" +
                                          ProgramPath("in/*") + "' repl out"}));
  EXPECT_EQ(UsageErrorLines({"speech-repack", "--compact", "repl", "out", "voices.clu"}),
            (std::vector<std::string>{
                "clustertool: the operands are out of order: repl is a folder, where CLUSTER goes",
                "hint: in the order of the usage line: clustertool speech-repack --compact voices.clu repl out"}));
}

// The folders first, and the mask's files where the mask goes: the hint
// gives the order of the usage line, whatever the shell made of the mask.
TEST_F(Hints, AnExpandedMaskAfterTheFolders) {
  const std::vector<std::string> lines =
      UsageErrorLines({"repack", "repl", "out", "idx.rif", ProgramPath("in/maps.clu"), ProgramPath("in/sound.clu")});
  const std::string order = "hint: in the order of the usage line: clustertool repack idx.rif ";
  std::size_t found = 0;
  for (const std::string& line : lines)
    if (line.starts_with(order) && line.ends_with(" repl out")) ++found;
  EXPECT_EQ(found, 1u) << ::testing::PrintToString(lines);
}

}  // namespace
