// clustertool speech-extract from end to end: into a folder it leaves
// exactly the files Tollwen leaves on the same clusters, a later slot of one
// offset winning; with -O standard output holds exactly the images Tollwen
// writes for the names asked for; a file that is not a speech cluster is a
// problem and the walk goes on; outputs replace links, never an open input;
// samples outside their file or too large to decode end the run, naming them.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "program_commands.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "speech_e2e.h"
#include "speech_writer.h"
#include "tool_case.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string WavName(std::uint32_t offset) {
  char text[13];
  std::snprintf(text, sizeof text, "%08X.wav", static_cast<unsigned>(offset));
  return text;
}

std::string WrittenLine(const std::string& path, std::size_t bytes) {
  return ProgramPath(path) + ": " + CountOf(bytes, "byte", "bytes");
}

std::string SummaryLine(std::size_t files, std::size_t samples, std::size_t problems) {
  return CountOf(files, "speech cluster", "speech clusters") + ", " + CountOf(samples, "sample", "samples") +
         " extracted: " + (problems == 0 ? "no problems" : CountOf(problems, "problem", "problems"));
}

// sp/voices.clu: slot 0 a 16-bit mono sample T at offset 0, slot 1 empty
// (its offset 00000500), slot 2 an 8-bit stereo sample S, slot 3 eleven
// bytes without a data tag (Tollwen writes an empty file), slot 4 at T's
// offset but shorter, so that its image differs and, coming later, wins.
// sp/notes.clu is no speech cluster.
struct TVoices {
  TBytes StoredT = StoredImage(Wave(SpeechBursts(3000, 1)));
  TBytes StoredS = StoredImage(Wave(SpeechBursts(2000, 2, 2, 8), 2, 8, 11025));
  TBytes NoTag = Text("no tag here");
  std::uint32_t OffsetS = static_cast<std::uint32_t>(StoredT.size());
  std::uint32_t OffsetNoTag = static_cast<std::uint32_t>(StoredT.size() + StoredS.size());
  TClusterTable Table;
  TBytes Cluster;
  std::vector<TBytes> Images;  // what Tollwen decodes each slot to; empty for the empty slot

  TVoices() {
    const auto size = [](const TBytes& bytes) { return static_cast<std::uint32_t>(bytes.size()); };
    const std::vector<TSpeechTableEntry> table{
        {0, size(StoredT)}, {0x500, 0}, {OffsetS, size(StoredS)}, {OffsetNoTag, size(NoTag)}, {0, size(StoredT) - 99}};
    Cluster = SpeechFile(table, Join({StoredT, StoredS, NoTag}));
    Table = ReadTable(Cluster);
    for (std::size_t slot = 0; slot < table.size(); ++slot)
      Images.push_back(table[slot].Size == 0 ? TBytes{} : DecodedImage(StoredBytes(Cluster, Table, slot)));
  }
  TInputs Inputs() const {
    return {.Directories = {"sp"}, .Files = {{"sp/voices.clu", Cluster}, {"sp/notes.clu", Text("tiny")}}};
  }
};

const std::string kNotValid =
    ": not a valid speech CLU file: the file has 4 bytes, fewer than the 8 of its two offsets";

class SpeechExtract : public ClustertoolTest {
 protected:
  // Tollwen run in the folder tollwen/ on sp/*.
  void RunTollwen() const {
    MakeDirectory("tollwen");
    TRunOptions options;
    options.WorkingDirectory = InWork("tollwen");
    options.Environment = ProgramEnvironment();
    const TRunResult result = RunProgram(Tollwen(), {ProgramPath("../sp/*")}, options);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  }
};

// Into a folder: Tollwen's files, every one, with Tollwen's bytes; a line
// for each sample in table order; the file that is no speech cluster is a
// problem on standard error, and the walk goes on past it.
TEST_F(SpeechExtract, IntoAFolderGivesTollwensFiles) {
  const TVoices voices;
  LayOut(voices.Inputs());
  ASSERT_NO_FATAL_FAILURE(RunTollwen());
  std::string lines;
  for (std::size_t slot = 0; slot < voices.Table.Entries.size(); ++slot)
    if (voices.Table.Entries[slot].Size != 0)
      lines += ToolLine(WrittenLine("out/" + WavName(voices.Table.Entries[slot].Offset), voices.Images[slot].size()));
  lines += ToolLine(SummaryLine(1, 4, 1));

  const TRunResult result = RunTool({"speech-extract", "-C", "out", ProgramPath("sp/*")});
  EXPECT_EQ(result.ExitStatus, 1) << result.Stderr;
  EXPECT_EQ(result.Stdout, lines);
  EXPECT_EQ(result.Stderr, "clustertool: " + ProgramPath("sp/notes.clu") + kNotValid + "\n");
  const TTree tollwen = ScanTree(Work / "tollwen");
  EXPECT_EQ(tollwen.size(), 3u) << "Tollwen wrote three names";
  EXPECT_EQ(DescribeTreeDifferences(tollwen, ScanTree(Work / "out")), "");
}

// With -O, standard output holds exactly the image Tollwen writes for the
// name asked for (in lower case here); a name of two slots gives both
// images, in table order. The lines go to standard error; nothing is written.
TEST_F(SpeechExtract, ToStandardOutputGivesTollwensImage) {
  const TVoices voices;
  LayOut(voices.Inputs());
  ASSERT_NO_FATAL_FAILURE(RunTollwen());
  const TTree before = ScanTree(Work);
  const std::string nameS = WavName(voices.OffsetS);
  std::string lower = nameS;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);

  const TRunResult one = RunTool({"speech-extract", "-O", "--only", lower, ProgramPath("sp/voices.clu")});
  EXPECT_EQ(one.ExitStatus, 0) << one.Stderr;
  const TBytes tollwens = ReadFile("tollwen/" + nameS);
  EXPECT_TRUE(one.Stdout == std::string(tollwens.begin(), tollwens.end()))
      << "standard output holds " << one.Stdout.size() << " bytes, Tollwen's file " << tollwens.size();
  EXPECT_EQ(one.Stderr, ToolLines({WrittenLine(nameS, tollwens.size()) + " to standard output", SummaryLine(1, 1, 0)}));

  const TRunResult two =
      RunTool({"speech-extract", "-O", "-q", "--only", "00000000.WAV", ProgramPath("sp/voices.clu")});
  CheckToolReport(two, 0, {});
  const TBytes both = Join({voices.Images[0], voices.Images[4]});
  EXPECT_TRUE(two.Stdout == std::string(both.begin(), both.end()))
      << "standard output holds " << two.Stdout.size() << " bytes, the two images " << both.size();
  EXPECT_EQ(two.Stderr, "");
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "") << "nothing is written";
}

// ---- Speech extracts as data: what they write, print and report
std::vector<TToolCase> SpeechExtractCases() {
  const TVoices voices;
  const TInputs inputs = voices.Inputs();
  const std::string cluster = ProgramPath("sp/voices.clu");
  const std::string nameS = WavName(voices.OffsetS);
  const TBytes& imageS = voices.Images[2];
  // voices.clu with one more slot, after S in the table.
  const auto withSlot = [&](TSpeechTableEntry extra, const TBytes& moreData = {}) {
    std::vector<TSpeechTableEntry> table = voices.Table.Entries;
    table.insert(table.begin() + 3, extra);
    TInputs changed{.Directories = {"sp"},
                    .Files = {{"sp/voices.clu",
                               SpeechFile(table, Join({voices.StoredT, voices.StoredS, voices.NoTag, moreData}))}}};
    return changed;
  };
  std::vector<TToolCase> cases;

  // A file that is no speech cluster is a problem, also when it is the only one.
  cases.push_back({.Name = "NotASpeechCluster",
                   .Inputs = inputs,
                   .Arguments = {"speech-extract", ProgramPath("sp/notes.clu")},
                   .Status = 1,
                   .Stdout = ToolLines({SummaryLine(0, 0, 1)}),
                   .ReportNames = {ProgramPath("sp/notes.clu") + kNotValid}});
  // Names of --only that no sample has, the empty slot's among them, are
  // problems reported once the rest is written; the others are written.
  cases.push_back({.Name = "OnlyNamesNothing",
                   .Inputs = inputs,
                   .Arguments = {"speech-extract", "-C", "out", "--only", "00000500.wav", "--only", nameS, "--only",
                                 "12345678.wav", cluster},
                   .Status = 1,
                   .Stdout = ToolLines({WrittenLine("out/" + nameS, imageS.size()), SummaryLine(1, 1, 2)}),
                   .Outputs = {{"out/" + nameS, imageS}},
                   .ReportNames = {"--only 00000500.wav: names no sample", "--only 12345678.wav: names no sample"}});
  // --only takes a pattern of Tollwen's names ('*' and '?', letters in
  // either case) or an offset (8 hexadecimal digits, 0x and hexadecimal
  // digits, decimal digits); a sample that several values take is written
  // once, and a value that takes nothing is a problem, with "matches" for a
  // pattern. The two slots at offset 0 write 00000000.wav in turn.
  {
    const std::string nameNoTag = WavName(voices.OffsetNoTag);
    const std::vector<std::pair<std::string, const TBytes*>> slots{{"00000000.wav", &voices.Images[0]},
                                                                   {nameS, &imageS},
                                                                   {nameNoTag, &voices.Images[3]},
                                                                   {"00000000.wav", &voices.Images[4]}};
    char hexS[16];
    std::snprintf(hexS, sizeof hexS, "0x%x", static_cast<unsigned>(voices.OffsetS));
    struct TPicking {
      const char* Name;
      std::vector<std::string> Values;
      std::vector<std::size_t> Written;  // of slots
      std::vector<std::string> Unmatched = {};
    };
    const std::vector<TPicking> pickings{
        {"PatternOfEverySample", {"*.wav"}, {0, 1, 2, 3}},
        {"PatternInUpperCase", {"0000000?.WAV"}, {0, 3}},
        {"OffsetInDecimal", {std::to_string(voices.OffsetS)}, {1}},
        {"OffsetInHexadecimal", {hexS}, {1}},
        {"OffsetZero", {"0"}, {0, 3}},
        {"ValuesThatOverlap", {"*", "00000000", nameS}, {0, 1, 2, 3}},
        {"PatternAndOffsetThatTakeNothing",
         {"*.mp3", "0x500", nameNoTag},
         {2},
         {"--only *.mp3: matches no sample of the speech clusters extracted",
          "--only 0x500: names no sample of the speech clusters extracted"}},
    };
    for (const TPicking& picking : pickings) {
      std::vector<std::string> arguments{"speech-extract", "-C", "out"};
      for (const std::string& value : picking.Values) {
        arguments.push_back("--only");
        arguments.push_back(value);
      }
      arguments.push_back(cluster);
      std::vector<std::string> lines;
      TNamedBytes outputs;
      for (const std::size_t slot : picking.Written) {
        lines.push_back(WrittenLine("out/" + slots[slot].first, slots[slot].second->size()));
        PutOutput(outputs, "out/" + slots[slot].first, *slots[slot].second);
      }
      lines.push_back(SummaryLine(1, picking.Written.size(), picking.Unmatched.size()));
      cases.push_back({.Name = std::string("Only") + picking.Name,
                       .Inputs = inputs,
                       .Arguments = arguments,
                       .Status = picking.Unmatched.empty() ? 0 : 1,
                       .Stdout = ToolLines(lines),
                       .Outputs = outputs,
                       .ReportNames = picking.Unmatched});
    }
    // -k keeps the file that is there, with a line; the name the run wrote
    // itself is replaced by the later slot of its offset, as without -k.
    TInputs old = inputs;
    old.Files.push_back({"out/" + nameS, Text("recorded anew")});
    cases.push_back({.Name = "KeepOldFiles",
                     .Inputs = old,
                     .Arguments = {"speech-extract", "--keep-old-files", "-C", "out", cluster},
                     .Stdout = ToolLines({WrittenLine("out/00000000.wav", voices.Images[0].size()),
                                          ProgramPath("out/" + nameS) + ": exists, not replaced",
                                          WrittenLine("out/" + nameNoTag, voices.Images[3].size()),
                                          WrittenLine("out/00000000.wav", voices.Images[4].size()),
                                          "1 speech cluster, 3 samples extracted, 1 file kept: no problems"}),
                     .Outputs = {{"out/00000000.wav", voices.Images[4]}, {"out/" + nameNoTag, voices.Images[3]}}});
  }
  // An output replaces a link of its name; what the link leads to stays.
  {
    TInputs links = inputs;
    links.Files.push_back({"keep/target.bin", Text("the target")});
    links.Symlinks = {{"out/" + nameS, "../keep/target.bin"}};
    cases.push_back({.Name = "LinkAtAnOutputNameIsReplaced",
                     .Inputs = links,
                     .Arguments = {"speech-extract", "-q", "-C", "out", "--only", nameS, cluster},
                     .Outputs = {{"out/" + nameS, imageS}}});
  }
  // An output never replaces an input: here the cluster has an output's name.
  cases.push_back({.Name = "OutputNamedAsTheCluster",
                   .Inputs = {.Files = {{"00000000.wav", voices.Cluster}}},
                   .Arguments = {"speech-extract", "00000000.wav"},
                   .Status = 1,
                   .ReportNames = {"create 00000000.wav"}});
  // A sample outside its file, or too large to decode, ends the run before
  // its output is made; the files before it stay.
  const TBytes imageT = voices.Images[0];
  const std::uint32_t end = static_cast<std::uint32_t>(voices.OffsetNoTag + voices.NoTag.size());
  const std::uint32_t dataOffset = 8 + 6 * 8;
  cases.push_back(
      {.Name = "SamplePastTheEnd",
       .Inputs = withSlot({end, 10}),
       .Arguments = {"speech-extract", "-C", "out", cluster},
       .Status = 1,
       .Stdout =
           ToolLines({WrittenLine("out/00000000.wav", imageT.size()), WrittenLine("out/" + nameS, imageS.size())}),
       .Outputs = {{"out/00000000.wav", imageT}, {"out/" + nameS, imageS}},
       .ReportNames = {"read " + cluster + ": " + WavName(end) + " (slot 3) at " + std::to_string(dataOffset + end) +
                       ", 10 bytes: runs past the end of the file (" + std::to_string(dataOffset + end) + " bytes)"}});
  cases.push_back({.Name = "SampleBeyondPositions",
                   .Inputs = withSlot({0x80000000 - dataOffset, 4}),
                   .Arguments = {"speech-extract", "-O", "-q", "--only", WavName(0x80000000 - dataOffset), cluster},
                   .Status = 1,
                   .ReportNames = {"read " + cluster + ": " + WavName(0x80000000 - dataOffset) +
                                   " (slot 3) at 2147483648, 4 bytes: starts at 2147483648 or beyond, where "
                                   "positions end"}});
  {
    const TBytes tooLarge = WaveImage({}, 0x7FFFFFFF);
    cases.push_back({.Name = "SampleTooLargeToDecode",
                     .Inputs = withSlot({end, static_cast<std::uint32_t>(tooLarge.size())}, tooLarge),
                     .Arguments = {"speech-extract", "-q", "--only", WavName(end), cluster},
                     .Status = 1,
                     .ReportNames = {"decode " + cluster + ": " + WavName(end) + " (slot 3): its decoded image of " +
                                     std::to_string(0x7FFFFFFFull + tooLarge.size()) + " bytes reaches 2147483648"}});
  }
  // A mask that finds nothing.
  cases.push_back({.Name = "MaskFindsNothing",
                   .Inputs = inputs,
                   .Arguments = {"speech-extract", ProgramPath("sp/*.none"), cluster, "--only", nameS},
                   .Status = 1,
                   .Stdout = ToolLines({ProgramPath("sp/*.none") + " not found", WrittenLine(nameS, imageS.size()),
                                        SummaryLine(1, 1, 1)}),
                   .Outputs = {{nameS, imageS}}});
  return cases;
}

class SpeechExtractCase : public ClustertoolCase {};

TEST_P(SpeechExtractCase, Run) {
  RunToolCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(SpeechExtract, SpeechExtractCase, ::testing::ValuesIn(SpeechExtractCases()), CaseName);

}  // namespace
