// clustertool extract from end to end: into a folder it leaves exactly the
// files Varnock leaves on the same archive, a later entry of one name
// winning; with -O standard output holds exactly the bytes Varnock writes,
// the lines going to standard error; --only by name and by id; outputs
// replace links without writing through them and never an open input; and
// the problems, failures and usage errors, each with its exact lines.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "expected_lines.h"
#include "fault_preload.h"
#include "program_commands.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tool_case.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += ToolLine(line);
  return text;
}

std::string WrittenLine(const std::string& path, std::size_t bytes) {
  return ProgramPath(path) + ": " + CountOf(bytes, "byte", "bytes");
}

std::string SummaryLine(std::size_t files, std::size_t resources, std::size_t problems) {
  return CountOf(files, "cluster file", "cluster files") + ", " + CountOf(resources, "resource", "resources") +
         " extracted: " + (problems == 0 ? "no problems" : CountOf(problems, "problem", "problems"));
}

// The small archive with a third cluster file, in/big.clu (cluster BIG):
// 00000B16.0, larger than the copy block and the size from which a
// resource is copied inside the system, and 0000002B.1; and in/other.clu,
// which the index does not name.
struct TArchive {
  TSmallArchive Small = MakeSmallArchive();
  TBytes Big;
  std::vector<TClusterLayout> Layout;

  TArchive() {
    TClusterFileBuilder big;
    const TEntryLayout large = AddResource(big, 0xB16, PseudoRandomBytes((std::size_t{3} << 19) + 7, 9));
    const TEntryLayout tiny = AddResource(big, 0x2B, Text("tiny"));
    Big = big.Bytes;
    Layout = Small.Layout;
    Layout.push_back({"BIG", 5, {{0, {large}}, {0, {tiny}}}});
  }
  TInputs Inputs() const {
    TInputs inputs = Small.Inputs();
    inputs.Files[0].second = IndexImage(Layout);
    inputs.Files.push_back({"in/big.clu", Big});
    inputs.Files.push_back({"in/other.clu", Text("not named by the index")});
    return inputs;
  }
  // The cluster of a file of in/, and its bytes; null for other.clu.
  const TClusterLayout* ClusterOf(const std::string& file, const TBytes*& bytes) const {
    const std::vector<std::pair<std::string, const TBytes*>> files{
        {"maps.clu", &Small.Maps}, {"sound.clu", &Small.Sound}, {"big.clu", &Big}};
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (files[k].first != file) continue;
      bytes = files[k].second;
      return &Layout[k];
    }
    return nullptr;
  }
};

class Extract : public ClustertoolTest {
 protected:
  // Varnock run in the folder varnock/ on idx.rif and in/*.
  void RunVarnock() const {
    MakeDirectory("varnock");
    TRunOptions options;
    options.WorkingDirectory = InWork("varnock");
    options.Environment = ProgramEnvironment();
    const TRunResult result = RunProgram(Varnock(), {ProgramPath("../idx.rif"), ProgramPath("../in/*")}, options);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  }
};

// Into a folder: Varnock's files, every one, with Varnock's bytes; the later
// of the two entries that write 0000002A.0 wins, as with Varnock; a line for
// each file written, in the order of the walk and the index.
TEST_F(Extract, IntoAFolderGivesVarnocksFiles) {
  const TArchive archive;
  LayOut(archive.Inputs());
  ASSERT_NO_FATAL_FAILURE(RunVarnock());
  std::vector<std::string> lines;
  std::size_t written = 0;
  for (const std::string& file : DirectoryOrder("in")) {
    const TBytes* bytes = nullptr;
    const TClusterLayout* cluster = archive.ClusterOf(file, bytes);
    if (cluster == nullptr) {
      lines.push_back(ProgramPath("in/" + file) + " does not match idx.rif");
      continue;
    }
    for (std::size_t s = 0; s < cluster->Sections.size(); ++s)
      for (const TEntryLayout& entry : cluster->Sections[s].Entries) {
        lines.push_back(WrittenLine("out/" + Hex8(entry.Id) + "." + std::to_string(s), entry.Size));
        ++written;
      }
  }
  lines.push_back(SummaryLine(3, written, 0));

  const TRunResult result = RunTool({"extract", "-C", "out", "idx.rif", ProgramPath("in/*")});
  CheckToolReport(result, 0, {});
  EXPECT_EQ(result.Stdout, Lines(lines));
  const TTree varnock = ScanTree(Work / "varnock");
  EXPECT_EQ(varnock.size(), 6u) << "Varnock wrote six names";
  EXPECT_EQ(DescribeTreeDifferences(varnock, ScanTree(Work / "out")), "");
}

// With -O, standard output holds the bytes alone: those Varnock writes for
// the names asked for (a name in lower case, an id for every section),
// one after another in the order of the walk; without --only every entry's,
// in the order Varnock extracts them. The lines go to standard error, and
// no file is written.
TEST_F(Extract, ToStandardOutputGivesVarnocksBytes) {
  const TArchive archive;
  LayOut(archive.Inputs());
  ASSERT_NO_FATAL_FAILURE(RunVarnock());
  const TTree before = ScanTree(Work);
  TBytes picked;
  TBytes every;
  std::vector<std::string> pickedLines;
  for (const std::string& file : DirectoryOrder("in")) {
    const TBytes* bytes = nullptr;
    const TClusterLayout* cluster = archive.ClusterOf(file, bytes);
    if (cluster == nullptr) {
      pickedLines.push_back(ProgramPath("in/" + file) + " does not match idx.rif");
      continue;
    }
    for (std::size_t s = 0; s < cluster->Sections.size(); ++s)
      for (const TEntryLayout& entry : cluster->Sections[s].Entries) {
        const std::string name = Hex8(entry.Id) + "." + std::to_string(s);
        Append(every, Slice(*bytes, entry.Offset, entry.Size));
        if (name != "0000002B.0" && entry.Id != 0xB16) continue;
        Append(picked, ReadFile("varnock/" + name));
        pickedLines.push_back(WrittenLine(name, entry.Size) + " to standard output");
      }
  }
  pickedLines.push_back(SummaryLine(3, 2, 0));

  const TRunResult result =
      RunTool({"extract", "-O", "--only", "0000002b.0", "idx.rif", "--only", "00000b16", ProgramPath("in/*")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_TRUE(result.Stdout == std::string(picked.begin(), picked.end()))
      << "standard output holds " << result.Stdout.size() << " bytes, Varnock's files " << picked.size();
  EXPECT_EQ(result.Stderr, Lines(pickedLines));

  const TRunResult all = RunTool({"extract", "-O", "-q", "idx.rif", ProgramPath("in/*")});
  CheckToolReport(all, 0, {});
  EXPECT_TRUE(all.Stdout == std::string(every.begin(), every.end()))
      << "standard output holds " << all.Stdout.size() << " bytes, the entries " << every.size();
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "") << "nothing is written";
}

// Each read of the index and of a cluster file fails in turn, into a folder
// and onto standard output: the run ends with status 1 and a report naming
// the file, and every output that has its line is whole. A run that meets
// no failing read writes everything.
TEST_F(Extract, EveryFailingReadEndsTheRun) {
  if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: the faults are made for Linux programs";
  if (!HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  const TSmallArchive small = MakeSmallArchive();
  LayOut(small.Inputs());
  const std::vector<std::pair<std::string, TBytes>> whole{
      {"out/0000002A.0", Slice(small.Maps, small.MapsFirst.Offset, small.MapsFirst.Size)},
      {"out/0000002B.0", Slice(small.Maps, small.MapsSecond.Offset, small.MapsSecond.Size)},
      {"out/0000002A.1", Slice(small.Maps, small.MapsFirst.Offset, small.MapsFirst.Size)}};
  for (const bool toStandardOutput : {false, true}) {
    for (const std::string path : {"idx.rif", "in/maps.clu"}) {
      const std::string name = path.substr(path.find('/') + 1);
      SCOPED_TRACE(std::string(toStandardOutput ? "-O" : "-C out") + ", reads of " + path);
      const std::vector<std::string> arguments =
          toStandardOutput ? std::vector<std::string>{"extract", "-O", "idx.rif", "in/maps.clu"}
                           : std::vector<std::string>{"extract", "-C", "out", "idx.rif", "in/maps.clu"};
      int failed = 0;
      bool succeeded = false;
      for (int number = 1; number <= 64 && !succeeded; ++number) {
        SCOPED_TRACE("read " + std::to_string(number) + " fails");
        std::filesystem::remove_all(Work / "out");
        const TRunResult result = RunTool(arguments, UnderPreload({"FAIL_READ_NAME=" + std::string(name),
                                                                   "FAIL_READ_NUMBER=" + std::to_string(number)}));
        const std::string lines = toStandardOutput ? result.Stderr : result.Stdout;
        if (result.Exited && result.ExitStatus == 0) {
          succeeded = true;
          EXPECT_NE(lines.find(SummaryLine(1, 3, 0)), std::string::npos) << lines;
        } else {
          ++failed;
          EXPECT_EQ(result.ExitStatus, 1);
          EXPECT_NE(result.Stderr.find("clustertool: read " + path + ": "), std::string::npos) << result.Stderr;
        }
        for (const auto& [output, bytes] : whole) {
          if (!toStandardOutput && lines.find(WrittenLine(output, bytes.size())) != std::string::npos) {
            EXPECT_EQ(ReadFile(output), bytes) << output << " has its line";
          }
        }
        if (HasFailure()) return;
      }
      EXPECT_GE(failed, 1) << "the file is read at least once";
      EXPECT_TRUE(succeeded) << "a run that meets no failing read succeeds";
    }
  }
}

// An output cut short by a file size limit, a file or standard output, ends
// the run with status 1 and a report naming it.
TEST_F(Extract, AnOutputCutShortEndsTheRun) {
  if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: wine does not keep a file size limit";
  const TSmallArchive small = MakeSmallArchive();
  LayOut(small.Inputs());
  const TRunResult file = RunTool({"extract", "-C", "out", "idx.rif", "in/maps.clu"}, {.FileSizeLimit = 3000});
  CheckToolReport(file, 1, {"write out/0000002B.0"});
  EXPECT_EQ(file.Stdout, Lines({WrittenLine("out/0000002A.0", 30)}));
  const TRunResult bytes = RunTool({"extract", "-O", "idx.rif", "in/maps.clu"}, {.FileSizeLimit = 3000});
  EXPECT_EQ(bytes.ExitStatus, 1);
  EXPECT_NE(bytes.Stderr.find("clustertool: write standard output: "), std::string::npos) << bytes.Stderr;
}

// ---- Extracts as data: what they write, print and report
std::vector<TToolCase> ExtractCases() {
  const TSmallArchive small = MakeSmallArchive();
  const TInputs inputs = small.Inputs();
  const TBytes first = Slice(small.Maps, small.MapsFirst.Offset, small.MapsFirst.Size);
  const TBytes second = Slice(small.Maps, small.MapsSecond.Offset, small.MapsSecond.Size);
  const TBytes sound = Slice(small.Sound, small.SoundFirst.Offset, small.SoundFirst.Size);
  const std::string maps = ProgramPath("in/maps.clu");
  // The index with the entries of MAPS's first section replaced.
  const auto withMapsEntries = [&](std::vector<TEntryLayout> entries) {
    std::vector<TClusterLayout> layout = small.Layout;
    layout[0].Sections[0].Entries = std::move(entries);
    TInputs changed = inputs;
    changed.Files[0].second = IndexImage(layout);
    return changed;
  };
  std::vector<TToolCase> cases;

  // An id alone takes every section of it, its digits in either case.
  cases.push_back(
      {.Name = "OnlyById",
       .Inputs = inputs,
       .Arguments = {"extract", "-C", "out", "--only", "0000002a", "idx.rif", maps},
       .Stdout = Lines({WrittenLine("out/0000002A.0", 30), WrittenLine("out/0000002A.1", 30), SummaryLine(1, 2, 0)}),
       .Outputs = {{"out/0000002A.0", first}, {"out/0000002A.1", first}}});
  // Masks are walked in turn: the later one's entry of a name wins, as
  // with a Varnock run for each. Without -C the files go into the current
  // folder; --quiet leaves out every line.
  cases.push_back(
      {.Name = "SeveralMasksTheLaterWins",
       .Inputs = inputs,
       .Arguments = {"extract", "--only", "0000002A.0", "idx.rif", ProgramPath("in/sound.clu"), maps},
       .Stdout = Lines({WrittenLine("0000002A.0", 12), WrittenLine("0000002A.0", 30), SummaryLine(2, 2, 0)}),
       .Outputs = {{"0000002A.0", first}}});
  cases.push_back({.Name = "Quiet",
                   .Inputs = inputs,
                   .Arguments = {"extract", "--quiet", "idx.rif", ProgramPath("in/sound.clu")},
                   .Outputs = {{"0000002A.0", sound}, {"00001A2B.0", {}}}});
  // A name of --only that no entry of the files extracted has is a
  // problem, reported once the rest is written: here one the index has
  // nowhere, and one of a cluster that the mask does not find.
  cases.push_back({.Name = "OnlyNamesNothing",
                   .Inputs = inputs,
                   .Arguments = {"extract", "-C", "out", "--only", "0000002B.0", "--only", "0000002C", "--only",
                                 "00001A2B.0", "idx.rif", maps},
                   .Status = 1,
                   .Stdout = Lines({WrittenLine("out/0000002B.0", 5000), SummaryLine(1, 1, 2)}),
                   .Outputs = {{"out/0000002B.0", second}},
                   .ReportNames = {"--only 0000002C: names no resource", "--only 00001A2B.0: names no resource"}});
  // --only as tar and unzip take names: a pattern of the output names ('*'
  // and '?', letters in either case) or a number for every section of an
  // id (8 hexadecimal digits, 0x and hexadecimal digits, decimal digits);
  // a resource that several values take is written once. maps.clu's
  // entries in index order are 0000002A.0, 0000002B.0, 0000002A.1; with
  // sound.clu walked after it, its 0000002A.0 replaces maps.clu's and its
  // 00001A2B.0 is empty. A value that takes nothing is reported once the
  // rest is written, with "matches" for a pattern.
  {
    const TBytes soundEmpty;
    const std::vector<std::pair<std::string, TBytes>> mapsFiles{
        {"0000002A.0", first}, {"0000002B.0", second}, {"0000002A.1", first}};
    const std::vector<std::pair<std::string, TBytes>> soundFiles{{"0000002A.0", sound}, {"00001A2B.0", soundEmpty}};
    struct TPicking {
      const char* Name;
      std::vector<std::string> Values;
      bool WithSound = false;
      std::vector<std::string> Written;  // in the order written: maps.clu's, then sound.clu's
      std::vector<std::string> Unmatched = {};
    };
    const std::vector<TPicking> pickings{
        {"PatternOfAnId", {"0000002A.*"}, false, {"0000002A.0", "0000002A.1"}},
        {"PatternInLowerCase", {"0000002a.*"}, false, {"0000002A.0", "0000002A.1"}},
        {"PatternOfASection", {"*.1"}, false, {"0000002A.1"}},
        {"PatternWithOneCharacter", {"0000002?.0"}, false, {"0000002A.0", "0000002B.0"}},
        {"PatternOfEverything", {"*"}, true, {"0000002A.0", "0000002B.0", "0000002A.1", "0000002A.0", "00001A2B.0"}},
        {"DecimalId", {"42"}, false, {"0000002A.0", "0000002A.1"}},
        {"HexadecimalId", {"0x2A"}, false, {"0000002A.0", "0000002A.1"}},
        {"HexadecimalIdInUpperCase", {"0X2b"}, false, {"0000002B.0"}},
        {"IdOfEightDigits", {"0000002B"}, false, {"0000002B.0"}},
        {"DecimalIdOfAnotherCluster", {"6699"}, true, {"00001A2B.0"}},
        {"ValuesThatOverlap", {"*.0", "0x2A", "0000002A.0"}, false, {"0000002A.0", "0000002B.0", "0000002A.1"}},
        {"PatternAndNumberThatTakeNothing",
         {"0000002A.*", "*.7", "0x2C", "0000002B.?"},
         false,
         {"0000002A.0", "0000002B.0", "0000002A.1"},
         {"--only *.7: matches no resource of the cluster files extracted",
          "--only 0x2C: names no resource of the cluster files extracted"}},
    };
    for (const TPicking& picking : pickings) {
      std::vector<std::string> arguments{"extract", "-C", "out"};
      for (const std::string& value : picking.Values) {
        arguments.push_back("--only");
        arguments.push_back(value);
      }
      arguments.push_back("idx.rif");
      arguments.push_back(maps);
      if (picking.WithSound) arguments.push_back(ProgramPath("in/sound.clu"));
      std::vector<std::string> lines;
      TNamedBytes outputs;
      std::size_t next = 0;  // in Written
      for (const auto* files : {&mapsFiles, &soundFiles}) {
        if (files == &soundFiles && !picking.WithSound) break;
        for (const auto& [name, bytes] : *files) {
          if (next == picking.Written.size() || picking.Written[next] != name) continue;
          ++next;
          lines.push_back(WrittenLine("out/" + name, bytes.size()));
          PutOutput(outputs, "out/" + name, bytes);
        }
      }
      EXPECT_EQ(next, picking.Written.size()) << picking.Name << ": Written is not in the order of the walk";
      lines.push_back(SummaryLine(picking.WithSound ? 2 : 1, picking.Written.size(), picking.Unmatched.size()));
      cases.push_back({.Name = std::string("Only") + picking.Name,
                       .Inputs = inputs,
                       .Arguments = arguments,
                       .Status = picking.Unmatched.empty() ? 0 : 1,
                       .Stdout = Lines(lines),
                       .Outputs = outputs,
                       .ReportNames = picking.Unmatched});
    }
  }
  // -k keeps every file that holds an output's name before the run, a link
  // (also a dangling one, which is not followed) and the index too, with a
  // line in place of the file's; status 0. A name that the run wrote itself
  // is replaced by the later entry as without -k: 0000002A.0 of sound.clu.
  {
    TInputs old = inputs;
    old.Files.push_back({"out/0000002B.0", Text("edited by hand")});
    old.Files.push_back({"keep/target.bin", Text("the target")});
    old.Symlinks = {{"out/0000002A.1", "../keep/target.bin"}, {"out/00001A2B.0", "../keep/gone.bin"}};
    const std::string kept = ": exists, not replaced";
    for (const char* keep : {"-k", "--keep-old-files"})
      cases.push_back({.Name = std::string("Keep") + (keep[1] == 'k' ? "" : "OldFiles"),
                       .Inputs = old,
                       .Arguments = {"extract", keep, "-C", "out", "idx.rif", maps, ProgramPath("in/sound.clu")},
                       .Stdout = Lines({WrittenLine("out/0000002A.0", 30), ProgramPath("out/0000002B.0") + kept,
                                        ProgramPath("out/0000002A.1") + kept, WrittenLine("out/0000002A.0", 12),
                                        ProgramPath("out/00001A2B.0") + kept,
                                        "2 cluster files, 2 resources extracted, 3 files kept: no problems"}),
                       .Outputs = {{"out/0000002A.0", sound}}});
    // A name that was there before is kept each time an entry writes it;
    // --quiet drops those lines with the rest.
    TInputs before = inputs;
    before.Files.push_back({"0000002A.0", Text("mine")});
    cases.push_back(
        {.Name = "KeepTheSameNameTwice",
         .Inputs = before,
         .Arguments = {"extract", "-k", "--only", "0000002A.0", "idx.rif", maps, ProgramPath("in/sound.clu")},
         .Stdout = Lines({"0000002A.0" + kept, "0000002A.0" + kept,
                          "2 cluster files, 0 resources extracted, 2 files kept: no problems"})});
    cases.push_back({.Name = "KeepQuiet",
                     .Inputs = before,
                     .Arguments = {"extract", "-k", "-q", "idx.rif", ProgramPath("in/sound.clu")},
                     .Outputs = {{"00001A2B.0", {}}}});
    // The index at an output's name is kept, where without -k its output
    // is refused (OutputNamedAsTheIndex).
    TInputs named = inputs;
    named.Files[0].first = "0000002B.0";
    cases.push_back({.Name = "KeepTheIndexAtAnOutputName",
                     .Inputs = named,
                     .Arguments = {"extract", "-k", "0000002B.0", maps},
                     .Stdout = Lines({WrittenLine("0000002A.0", 30), "0000002B.0" + kept, WrittenLine("0000002A.1", 30),
                                      "1 cluster file, 2 resources extracted, 1 file kept: no problems"}),
                     .Outputs = {{"0000002A.0", first}, {"0000002A.1", first}}});
    // A folder at an output's name is kept too, where without -k it fails
    // the run (a file cannot replace it).
    TInputs folder = inputs;
    folder.Directories.push_back("out/0000002B.0");
    cases.push_back({.Name = "KeepAFolderAtAnOutputName",
                     .Inputs = folder,
                     .Arguments = {"extract", "-k", "-C", "out", "--only", "0x2B", "idx.rif", maps},
                     .Stdout = Lines({ProgramPath("out/0000002B.0") + kept,
                                      "1 cluster file, 0 resources extracted, 1 file kept: no problems"})});
    // With -O no file is written, so none is kept.
    cases.push_back(
        {.Name = "KeepToStandardOutput",
         .Inputs = before,
         .Arguments = {"extract", "-k", "-O", "-q", "--only", "0000002A.0", "idx.rif", ProgramPath("in/sound.clu")},
         .Stdout = std::string(sound.begin(), sound.end())});
  }
  // An output replaces a link of its name, also a dangling one; what a
  // link leads to stays as it was.
  {
    TInputs links = inputs;
    links.Files.push_back({"keep/target.bin", Text("the target")});
    links.Symlinks = {{"out/0000002A.0", "../keep/target.bin"}, {"out/00001A2B.0", "../keep/gone.bin"}};
    cases.push_back({.Name = "LinksAtOutputNamesAreReplaced",
                     .Inputs = links,
                     .Arguments = {"extract", "-q", "-C", "out", "idx.rif", ProgramPath("in/sound.clu")},
                     .Outputs = {{"out/0000002A.0", sound}, {"out/00001A2B.0", {}}}});
  }
  // An output never replaces an input: here the index has an output's name.
  {
    TInputs named = inputs;
    named.Files[0].first = "0000002B.0";
    cases.push_back({.Name = "OutputNamedAsTheIndex",
                     .Inputs = named,
                     .Arguments = {"extract", "0000002B.0", maps},
                     .Status = 1,
                     .Stdout = Lines({WrittenLine("0000002A.0", 30)}),
                     .Outputs = {{"0000002A.0", first}},
                     .ReportNames = {"create 0000002B.0"}});
  }
  // An entry outside its file ends the run before its output is made; the
  // files before it stay.
  cases.push_back({.Name = "EntryPastTheEnd",
                   .Inputs = withMapsEntries({small.MapsFirst, {0x2B, 46, 5001}}),
                   .Arguments = {"extract", "-C", "out", "idx.rif", maps},
                   .Status = 1,
                   .Stdout = Lines({WrittenLine("out/0000002A.0", 30)}),
                   .Outputs = {{"out/0000002A.0", first}},
                   .ReportNames = {"read " + maps +
                                   ": 0000002B.0 (section 0, entry 1) at 46, 5001 bytes: runs past "
                                   "the end of the file (5046 bytes)"}});
  cases.push_back({.Name = "EntryBeyondPositions",
                   .Inputs = withMapsEntries({{0x2C, 0x80000000, 0}}),
                   .Arguments = {"extract", "-O", "idx.rif", maps},
                   .Status = 1,
                   .ReportNames = {"read " + maps +
                                   ": 0000002C.0 (section 0, entry 0) at 2147483648, 0 bytes: starts "
                                   "at 2147483648 or beyond, where positions end"}});
  // What the masks find: nothing, or no cluster file of the index.
  cases.push_back({.Name = "MaskFindsNothing",
                   .Inputs = inputs,
                   .Arguments = {"extract", "idx.rif", ProgramPath("in/*.none")},
                   .Status = 1,
                   .Stdout = Lines({ProgramPath("in/*.none") + " not found", SummaryLine(0, 0, 1)})});
  {
    TInputs other = inputs;
    other.Files.push_back({"in/other.clu", small.Maps});
    cases.push_back({.Name = "MaskFindsNoClusterOfTheIndex",
                     .Inputs = other,
                     .Arguments = {"extract", "idx.rif", ProgramPath("in/other*"), maps, "--only", "0000002A.1"},
                     .Status = 1,
                     .Stdout = Lines({ProgramPath("in/other.clu") + " does not match idx.rif",
                                      WrittenLine("0000002A.1", 30), SummaryLine(1, 1, 1)}),
                     .Outputs = {{"0000002A.1", first}},
                     .ReportNames = {ProgramPath("in/other*") + ": finds no cluster file that the index names"}});
  }
  // The folder is made, but not its parents.
  cases.push_back({.Name = "FolderInAMissingFolder",
                   .Inputs = inputs,
                   .Arguments = {"extract", "-C", ProgramPath("no/such"), "idx.rif", maps},
                   .Status = 1,
                   .ReportNames = {"make folder " + ProgramPath("no/such")}});
  // Printed paths are escaped.
  cases.push_back(
      {.Name = "FolderNameEscaped",
       .Inputs = inputs,
       .Arguments = {"extract", "-C", "o\tut", "idx.rif", ProgramPath("in/sound.clu"), "--only", "0000002A.0"},
       .Stdout = Lines({"o\\x09ut/0000002A.0: 12 bytes", SummaryLine(1, 1, 0)}),
       .Outputs = {{"o\tut/0000002A.0", sound}},
       .NotOnWindows = "Windows file names cannot hold a tab"});
  // Standard output that cannot take the bytes is a failure.
  cases.push_back({.Name = "StandardOutputFull",
                   .Inputs = inputs,
                   .Arguments = {"extract", "-O", "idx.rif", maps},
                   .Options = {.StdoutPath = "/dev/full"},
                   .Status = 1,
                   .ReportNames = {"write standard output"}});
  // Bytes for a reader that has gone end the run quietly, as a closed pipe
  // ends other tools (see list).
  cases.push_back({.Name = "StandardOutputToABrokenPipe",
                   .Inputs = inputs,
                   .Arguments = {"extract", "-O", "idx.rif", maps},
                   .Options = {.StdoutToBrokenPipe = true},
                   .NotOnWindows = "Windows has no SIGPIPE",
                   .Signal = SIGPIPE});
  cases.push_back({.Name = "StandardOutputToABrokenPipeOnWindows",
                   .Inputs = inputs,
                   .Arguments = {"extract", "-O", "idx.rif", maps},
                   .Options = {.StdoutToBrokenPipe = true},
                   .Status = 1,
                   .WindowsOnly = true});
  return cases;
}

class ExtractCase : public ClustertoolCase {};

TEST_P(ExtractCase, Run) {
  RunToolCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractCase, ::testing::ValuesIn(ExtractCases()), CaseName);

// Usage errors of both extract commands: the message and the command's
// usage, and nothing is read or written.
TEST_F(Extract, UsageErrors) {
  const std::string extract =
      "clustertool extract [-C DIR] [-O] [--keep-old-files] [--only NAME]... [--quiet] INDEX 'MASK'...";
  const std::string speech =
      "clustertool speech-extract [-C DIR] [-O] [--keep-old-files] [--only HHHHHHHH.wav]... [--quiet] 'MASK'...";
  const std::string notAResource =
      ": not a resource name HHHHHHHH.S, a pattern of such names ('0000002A.*'), nor an id (HHHHHHHH, 0x2A or 42)";
  const std::string notASample =
      ": not a sample name HHHHHHHH.wav, a pattern of such names ('0000B*.wav'), nor an "
      "offset (HHHHHHHH, 0xB492 or 46226)";
  const std::string both =
      "-C and -O exclude each other: -C writes files into a folder, -O the bytes to standard output";
  const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> errors{
      {{"extract", "idx.rif"}, "extract takes an index and one or more masks", extract},
      {{"extract", "-C", "out", "-O", "idx.rif", "in/*"}, both, extract},
      {{"extract", "idx.rif", "in/*", "-C"}, "-C takes a value: -C DIR", extract},
      {{"extract", "idx.rif", "in/*", "--only"}, "--only takes a value: --only NAME", extract},
      // A number is 8 hexadecimal digits, 0x and up to 8 of them, or
      // decimal digits below 2^32; hexadecimal digits alone are no number.
      {{"extract", "--only", "2A", "idx.rif", "in/*"}, "--only 2A" + notAResource, extract},
      {{"extract", "--only", "0000002A.01", "idx.rif", "in/*"}, "--only 0000002A.01" + notAResource, extract},
      {{"extract", "--only", "0000002A.wav", "idx.rif", "in/*"}, "--only 0000002A.wav" + notAResource, extract},
      {{"extract", "--only", "0x", "idx.rif", "in/*"}, "--only 0x" + notAResource, extract},
      {{"extract", "--only", "0x123456789", "idx.rif", "in/*"}, "--only 0x123456789" + notAResource, extract},
      {{"extract", "--only", "4294967296", "idx.rif", "in/*"}, "--only 4294967296" + notAResource, extract},
      {{"extract", "--only", "-1", "idx.rif", "in/*"}, "--only -1" + notAResource, extract},
      {{"extract", "--only", "0000002A.", "idx.rif", "in/*"}, "--only 0000002A." + notAResource, extract},
      {{"list", "--only", "0x2G", "idx.rif"},
       "--only 0x2G" + notAResource,
       "clustertool list [--tsv | --json] [--only NAME]... INDEX"},
      {{"extract", "--tsv", "idx.rif", "in/*"}, "unknown option --tsv", extract},
      {{"speech-extract"}, "speech-extract takes one or more masks", speech},
      {{"speech-extract", "-O", "a.clu", "-C", "out"}, both, speech},
      {{"speech-extract", "a.clu", "--only"}, "--only takes a value: --only HHHHHHHH.wav", speech},
      {{"speech-extract", "--only", "0000002A.0", "a.clu"}, "--only 0000002A.0" + notASample, speech},
      {{"speech-extract", "--only", "B492", "a.clu"}, "--only B492" + notASample, speech},
  };
  LayOut(MakeSmallArchive().Inputs());
  const TTree before = ScanTree(Work);
  for (const auto& [arguments, message, usage] : errors) {
    SCOPED_TRACE(message);
    const TRunResult result = RunTool(arguments);
    CheckToolReport(result, 2, {});
    EXPECT_EQ(result.Stdout, "");
    EXPECT_TRUE(result.Stderr.starts_with("clustertool: " + message + "\nusage: " + usage + "\n")) << result.Stderr;
  }
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
}

}  // namespace
