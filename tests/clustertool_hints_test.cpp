// clustertool's hints from end to end: a speech cluster given where an index
// goes and an index where a speech cluster goes, a folder given as a mask,
// operands in another order than the usage line's and a mask that the shell
// expanded; each says what to do, and nothing is written.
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
    EXPECT_EQ(lines.back(), "Try 'clustertool --help' for more.");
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

TEST_F(Hints, AFolderGivenAsAMask) {
  // The mask finds nothing, and so neither cluster of the index has a file.
  const std::string summary = ToolLine("idx.rif: cluster MAPS: no cluster file found by the masks") +
                              ToolLine("idx.rif: cluster Sound: no cluster file found by the masks") +
                              ToolLine("0 cluster files, 0 entries checked: 3 problems");
  const std::string hint = ": is a folder; give a mask such as '" + ProgramPath("in/*.clu") + "'\n";
  Expect({"check", "idx.rif", "in"}, 1, summary, "clustertool: in" + hint);
  Expect({"check", "idx.rif", ProgramPath("in/")}, 1, summary, "clustertool: " + ProgramPath("in/") + hint);
  // The mask given has the platform's separator, which '/' is not on Windows.
  Expect({"check", "idx.rif", "in/"}, 1, summary, "clustertool: in/" + hint);
  // A mask that finds nothing otherwise is as it was.
  Expect({"check", "idx.rif", "gone"}, 1, ToolLine("gone not found") + summary, "");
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
