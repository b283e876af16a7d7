// Both programs against a failing system: reads that the device refuses (a
// preloaded library makes the Nth read of a named file fail with EIO), a
// working directory that takes no new files, and the peak resident memory of
// large extractions. (Allocations refused under an address-space limit are
// among each program's end-to-end cases.)
// Every failure must end the run with status 1 and a one-line report, never a
// signal, and leave the files written before as they were.
#include "archive_writer.h"
#include "expected_lines.h"
#include "fault_preload.h"
#include "program_commands.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "speech_writer.h"
#include "tool_case.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::size_t kBlock = 65536;  // Varnock's copy block

const std::string kEioText = std::strerror(EIO);

// ---- Reads that the device refuses

// The given read of the file called name fails.
TRunOptions FailingRead(const std::string& name, int number) {
  return UnderPreload({"FAIL_READ_NAME=" + name, "FAIL_READ_NUMBER=" + std::to_string(number)});
}

// The given readdir of the directory called name (or "." for the working
// directory) fails.
TRunOptions FailingReaddir(const std::string& name, int number) {
  return UnderPreload({"FAIL_READDIR_NAME=" + name, "FAIL_READDIR_NUMBER=" + std::to_string(number)});
}

// A normal run on three cluster files in a directory: a.clu, b.clu, and c.clu
// a link to a file elsewhere; d.clu, a link to a directory, is no cluster
// file and is passed over. One output is already there and is replaced.
// Standard output follows the order in which the directory lists the files,
// so it is given file by file.
struct TDirectoryRun {
  TToolCase Case;                                // all but Stdout
  std::map<std::string, std::string> FileLines;  // by name in the directory
};

// directory is the directory part of the mask: empty, or ending in '/'.
TInputs ClustersIn(const std::string& directory, const TBytes& a, const TBytes& b, const TBytes& c) {
  const std::string store = directory.empty() ? "store" : "../store";
  return {.Files = {{directory + "a.clu", a}, {directory + "b.clu", b}, {"store/c.bin", c}},
          .Symlinks = {{directory + "c.clu", store + "/c.bin"}, {directory + "d.clu", store}}};
}

TDirectoryRun VarnockDirectoryRun(const std::string& directory) {
  // The second resource of a.clu takes two copy blocks.
  const TBytes resources[] = {PseudoRandomBytes(700, 21), PseudoRandomBytes(kBlock + 300, 22),
                              PseudoRandomBytes(900, 23), Text("the resource of c")};
  TClusterFileBuilder a, b, c;
  a.Bytes = Text("cluster a");
  const TEntryLayout entries[] = {AddResource(a, 0x2A, resources[0]), AddResource(a, 0x2B, resources[1]),
                                  AddResource(b, 0x2C, resources[2]), AddResource(c, 0x2D, resources[3])};
  TDirectoryRun run{.Case = {.Inputs = ClustersIn(directory, a.Bytes, b.Bytes, c.Bytes),
                             .Arguments = {"idx.rif", directory + "*.clu"}}};
  run.Case.Inputs.Files.push_back({"idx.rif", IndexImage({{"A", 1, {{2, {entries[0], entries[1]}}}},
                                                          {"B", 2, {{2, {entries[2]}}}},
                                                          {"C", 3, {{2, {entries[3]}}}}})});
  run.Case.Inputs.Files.push_back({"0000002A.0", Text("an old output")});
  for (std::size_t i = 0; i < 4; ++i) run.Case.Outputs.push_back({ResourceName(entries[i].Id), resources[i]});
  run.FileLines = {{"a.clu", FromLine(directory + "a.clu") + ResourceLine(entries[0]) + ResourceLine(entries[1])},
                   {"b.clu", FromLine(directory + "b.clu") + ResourceLine(entries[2])},
                   {"c.clu", FromLine(directory + "c.clu") + ResourceLine(entries[3])},
                   {"d.clu", ""}};
  return run;
}

TDirectoryRun TollwenDirectoryRun(const std::string& directory) {
  // Gaps before the tables keep the samples of the three files at offsets,
  // and so in outputs, of their own.
  const TBytes samples[] = {ToneWithSilence(3000, 21), ToneWithSilence(4000, 22), ToneWithSilence(2000, 23),
                            ToneWithSilence(1000, 24)};
  const TSpeechCluster a = SpeechClusterImage({StoredWave(samples[0]), StoredWave(samples[1])});
  const TSpeechCluster b = SpeechClusterImage({StoredWave(samples[2])}, 40);
  const TSpeechCluster c = SpeechClusterImage({StoredWave(samples[3])}, 80);
  const TSpeechTableEntry entries[] = {a.Table[0], a.Table[1], b.Table[0], c.Table[0]};
  TDirectoryRun run{
      .Case = {.Inputs = ClustersIn(directory, a.Bytes, b.Bytes, c.Bytes), .Arguments = {directory + "*.clu"}}};
  run.Case.Inputs.Files.push_back({WavName(entries[0].Offset), Text("an old output")});
  std::string lines[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const TBytes wave = PlainWave(samples[i]);
    run.Case.Outputs.push_back({WavName(entries[i].Offset), wave});
    lines[i] = SampleLine(entries[i], wave.size());
  }
  run.FileLines = {{"a.clu", FromLine(directory + "a.clu") + lines[0] + lines[1]},
                   {"b.clu", FromLine(directory + "b.clu") + lines[2]},
                   {"c.clu", FromLine(directory + "c.clu") + lines[3]},
                   {"d.clu", ""}};
  return run;
}

// The directory of a directory run fails while it is read: one of its
// readdir calls fails with EIO. The directory is read whole before any file
// is handled, so nothing is extracted, and an output already there stays.
struct TDirectoryRead {
  const char* Name;
  std::string Directory;  // the directory part of the mask; empty for the working directory
  int Number;             // readdir gives ".", "..", the four entries, then the end of the directory
};

const std::vector<TDirectoryRead>& DirectoryReads() {
  static const std::vector<TDirectoryRead> reads{
      {"SecondEntryOfTheDirectory", "clusters/", 2},
      {"ThirdEntryOfTheDirectory", "clusters/", 3},
      {"EndOfTheDirectory", "clusters/", 7},
      {"WorkingDirectory", "", 3},
  };
  return reads;
}

// The cases of DirectoryReads on the files of a program's directory run.
void AddDirectoryReadCases(std::vector<TToolCase>& cases, TDirectoryRun (*run)(const std::string& directory)) {
  for (const TDirectoryRead& read : DirectoryReads()) {
    TToolCase c = run(read.Directory).Case;
    const std::string directory = read.Directory.empty() ? "." : read.Directory;
    c.Name = read.Name;
    c.Options = FailingReaddir(read.Directory.empty() ? "." : "clusters", read.Number);
    c.Status = 1;
    c.Stdout = "";
    c.Outputs = {};
    c.ReportNames = {"read directory " + directory + ": ", kEioText};
    cases.push_back(std::move(c));
  }
}

std::vector<TToolCase> VarnockReadErrorCases() {
  std::vector<TToolCase> cases;

  // A cluster of three resources, the middle one of three whole blocks and a
  // part. Each block is one read of the cluster file: the small resource is
  // read 1, the large one reads 2 to 5, the last one read 6.
  TClusterFileBuilder builder;
  builder.Bytes = Text("cluster header..");
  const TBytes small = PseudoRandomBytes(1000, 1);
  const TBytes large = PseudoRandomBytes(3 * kBlock + 500, 2);
  const TBytes last = Text("the last resource");
  const TEntryLayout smallEntry = AddResource(builder, 0x2A, small);
  const TEntryLayout largeEntry = AddResource(builder, 0x2B, large);
  const TEntryLayout lastEntry = AddResource(builder, 0x2C, last);
  const TInputs inputs{.Files = {{"idx.rif", IndexImage({{"MAPS", 1, {{2, {smallEntry, largeEntry, lastEntry}}}}})},
                                 {"clusters/maps.clu", builder.Bytes}}};
  const std::string path = "clusters/maps.clu";
  const std::string throughSmall = FromLine(path) + ResourceLine(smallEntry);
  const std::string throughLarge = throughSmall + ResourceLine(largeEntry);
  struct TClusterRead {
    const char* Name;
    int Number;
    std::string Stdout;
    TNamedBytes Outputs;  // the file being written holds the whole blocks copied before the failure
  };
  const std::vector<TClusterRead> clusterReads{
      {"FirstReadOfTheCluster", 1, throughSmall, {{"0000002A.0", {}}}},
      {"FirstBlockOfALargeResource", 2, throughLarge, {{"0000002A.0", small}, {"0000002B.0", {}}}},
      {"ThirdBlockOfALargeResource",
       4,
       throughLarge,
       {{"0000002A.0", small}, {"0000002B.0", Slice(large, 0, 2 * kBlock)}}},
      {"LastPieceOfALargeResource",
       5,
       throughLarge,
       {{"0000002A.0", small}, {"0000002B.0", Slice(large, 0, 3 * kBlock)}}},
      {"ResourceAfterALargeOne",
       6,
       throughLarge + ResourceLine(lastEntry),
       {{"0000002A.0", small}, {"0000002B.0", large}, {"0000002C.0", {}}}},
  };
  for (const TClusterRead& c : clusterReads)
    cases.push_back({.Name = c.Name,
                     .Inputs = inputs,
                     .Arguments = {"idx.rif", "clusters/*.clu"},
                     .Options = FailingRead("maps.clu", c.Number),
                     .Status = 1,
                     .Stdout = c.Stdout,
                     .Outputs = c.Outputs,
                     .ReportNames = {path, kEioText}});

  // An index longer than one buffer of its reader (96052 bytes), so that
  // its second read comes in the middle of the entries. A refused read is
  // a failure of the run, not an index that ends early: no "not a valid"
  // line, nothing extracted.
  std::vector<TEntryLayout> entries;
  for (std::uint32_t id = 0; id < 8000; ++id) entries.push_back({id, 0, 0});
  const TInputs bigIndex{
      .Files = {{"meta/idx.rif", IndexImage({{"MAPS", 1, {{2, entries}}}})}, {"clusters/maps.clu", builder.Bytes}}};
  for (const auto& [name, number] : {std::pair{"FirstReadOfTheIndex", 1}, std::pair{"MiddleOfTheIndex", 2}})
    cases.push_back({.Name = name,
                     .Inputs = bigIndex,
                     .Arguments = {"meta/idx.rif", "clusters/*.clu"},
                     .Options = FailingRead("idx.rif", number),
                     .Status = 1,
                     .Stdout = "",
                     .ReportNames = {"meta/idx.rif", kEioText}});

  AddDirectoryReadCases(cases, VarnockDirectoryRun);
  return cases;
}

std::vector<TToolCase> TollwenReadErrorCases() {
  std::vector<TToolCase> cases;

  // Two samples around an empty slot, which is skipped without a read. The
  // reads of the file: 1 the data offset, 2 the table offset, 3 the table
  // with the rest of the file (the reader asks for a whole buffer), 4 the
  // read that finds the end of the file, 5 the first sample, 6 the second.
  const TBytes firstSamples = ToneWithSilence(3000, 1);
  const TBytes secondSamples = ToneWithSilence(5000, 2);
  const TSpeechCluster cluster = SpeechClusterImage({StoredWave(firstSamples), {}, StoredWave(secondSamples)});
  const TSpeechTableEntry& first = cluster.Table[0];
  const TSpeechTableEntry& second = cluster.Table[2];
  const TBytes firstWave = PlainWave(firstSamples);
  const std::string path = "speech/c.clu";
  const std::string from = FromLine(path);
  struct TSpeechRead {
    const char* Name;
    int Number;
    std::string Stdout;
    TNamedBytes Outputs;
  };
  // A failure while the header or the table is read comes before any line;
  // one while a sample is read leaves the sample's line unfinished.
  const std::vector<TSpeechRead> reads{
      {"DataOffsetField", 1, "", {}},
      {"TableOffsetField", 2, "", {}},
      {"Table", 3, "", {}},
      {"EndOfTheFileAfterTheTable", 4, "", {}},
      {"FirstSample", 5, from + OpenSampleLine(first), {}},
      {"LaterSample",
       6,
       from + SampleLine(first, firstWave.size()) + OpenSampleLine(second),
       {{WavName(first.Offset), firstWave}}},
  };
  for (const TSpeechRead& c : reads)
    cases.push_back({.Name = c.Name,
                     .Inputs = {.Files = {{path, cluster.Bytes}}},
                     .Arguments = {"speech/*.clu"},
                     .Options = FailingRead("c.clu", c.Number),
                     .Status = 1,
                     .Stdout = c.Stdout,
                     .Outputs = c.Outputs,
                     .ReportNames = {path, kEioText}});

  // A table of 9000 entries (72000 bytes) takes two reads; the second fails.
  std::vector<TBytes> slots(9000);
  slots.front() = StoredWave(firstSamples);
  slots.back() = StoredWave(secondSamples);
  cases.push_back({.Name = "MiddleOfALargeTable",
                   .Inputs = {.Files = {{path, SpeechClusterImage(slots).Bytes}}},
                   .Arguments = {"speech/*.clu"},
                   .Options = FailingRead("c.clu", 4),
                   .Status = 1,
                   .Stdout = "",
                   .ReportNames = {path, kEioText}});

  AddDirectoryReadCases(cases, TollwenDirectoryRun);
  return cases;
}

// A case of either program; its name starts with the program's.
struct TProgramCase {
  const char* Program;
  TToolCase Case;
};

void PrintTo(const TProgramCase& program_case, std::ostream* os) {
  *os << program_case.Case.Name;
}

std::vector<TProgramCase> ReadErrorCases() {
  std::vector<TProgramCase> cases;
  for (TToolCase& c : VarnockReadErrorCases()) {
    c.Name = "Varnock_" + c.Name;
    cases.push_back({"Varnock", std::move(c)});
  }
  for (TToolCase& c : TollwenReadErrorCases()) {
    c.Name = "Tollwen_" + c.Name;
    cases.push_back({"Tollwen", std::move(c)});
  }
  return cases;
}

class ReadError : public ToolCaseTest, public ::testing::WithParamInterface<TProgramCase> {};

TEST_P(ReadError, EndsTheRunWithAReportNamingIt) {
  const TProgramCase& c = GetParam();
  RunCase(c.Case, std::string_view(c.Program) == "Varnock" ? Varnock() : Tollwen(), c.Program);
}

INSTANTIATE_TEST_SUITE_P(Fault, ReadError, ::testing::ValuesIn(ReadErrorCases()),
                         [](const auto& param) { return param.param.Case.Name; });

// ---- System calls that a signal interrupts

// Every call of one function fails once with EINTR, as if a signal had come
// each time, and goes through when it is made again. Each program must make
// them all again and end its run exactly as it does without interruptions.
// close is not among them: after a failed close the descriptor is gone.
struct TInterruptCase {
  const char* Program;
  std::string Function;
  TDirectoryRun (*Run)(const std::string& directory);
};

void PrintTo(const TInterruptCase& interrupt_case, std::ostream* os) {
  *os << interrupt_case.Program << "_" << interrupt_case.Function;
}

std::vector<TInterruptCase> InterruptCases() {
  // lstat and unlink replace the output that is already there; fstatat looks
  // at the links, and only a retried one tells the link to a directory from
  // one that cannot be looked at.
  const char* const functions[] = {"open",  "read",   "write",   "lseek",   "stat",   "fstat",
                                   "lstat", "unlink", "fstatat", "opendir", "readdir"};
  std::vector<TInterruptCase> cases;
  for (const char* function : functions) {
    cases.push_back({"Varnock", function, VarnockDirectoryRun});
    cases.push_back({"Tollwen", function, TollwenDirectoryRun});
  }
  // Only Varnock copies inside the system (its run has a large resource).
  cases.push_back({"Varnock", "copy_file_range", VarnockDirectoryRun});
  return cases;
}

class Interrupted : public ToolCaseTest, public ::testing::WithParamInterface<TInterruptCase> {};

TEST_P(Interrupted, CallsAreMadeAgain) {
  const TInterruptCase& param = GetParam();
  const fs::path marks = Root / "interruptions";
  TDirectoryRun run = param.Run("clusters/");
  TToolCase& c = run.Case;
  c.Name = param.Function;
  c.Options = UnderPreload({"FAIL_EINTR_CALL=" + param.Function, "FAIL_EINTR_MARKS=" + marks.string()});
  LayOut(c.Inputs);
  c.Inputs = {};
  for (const std::string& name : DirectoryOrder("clusters")) c.Stdout += run.FileLines.at(name);
  RunCase(c, std::string_view(param.Program) == "Varnock" ? Varnock() : Tollwen(), param.Program);

  // The library marks every call it fails: the run must have met some.
  std::ifstream in(marks);
  int interruptions = 0;
  for (std::string line; std::getline(in, line); ++interruptions)
    EXPECT_EQ(line, param.Function) << "only calls of " << param.Function << " are interrupted";
  EXPECT_GT(interruptions, 0) << "no call of " << param.Function << " was interrupted";
}

INSTANTIATE_TEST_SUITE_P(Fault, Interrupted, ::testing::ValuesIn(InterruptCases()), [](const auto& param) {
  return std::string(param.param.Program) + "_" + param.param.Function;
});

// ---- Copies that the system refuses

// Every copy inside the system fails with the given error. Varnock then
// reads and writes instead, and its outputs and lines are exactly those of
// a run without the refusals. An error that says the system cannot copy
// between these files stops the tries for the rest of that cluster file;
// any other error is met again at the next piece.
struct TCopyRefusal {
  const char* Name;
  int Error;
  int Tries;  // copies tried in the run below
};

void PrintTo(const TCopyRefusal& refusal, std::ostream* os) {
  *os << refusal.Name;
}

class CopyRefused : public ToolCaseTest, public ::testing::WithParamInterface<TCopyRefusal> {};

TEST_P(CopyRefused, ReadsAndWritesInstead) {
  const TCopyRefusal& param = GetParam();
  // a.clu: two resources of two pieces each; b.clu: one of two pieces and a small one.
  const TBytes resources[] = {PseudoRandomBytes(kBlock + 300, 31), PseudoRandomBytes(2 * kBlock, 32),
                              PseudoRandomBytes(kBlock + 1, 33), PseudoRandomBytes(500, 34)};
  TClusterFileBuilder a, b;
  a.Bytes = Text("cluster a");
  const TEntryLayout entries[] = {AddResource(a, 0x2A, resources[0]), AddResource(a, 0x2B, resources[1]),
                                  AddResource(b, 0x2C, resources[2]), AddResource(b, 0x2D, resources[3])};
  const fs::path marks = Root / "refusals";
  TToolCase c{.Name = param.Name,
              .Inputs = {.Files = {{"idx.rif", IndexImage({{"A", 1, {{2, {entries[0], entries[1]}}}},
                                                           {"B", 2, {{2, {entries[2], entries[3]}}}}})},
                                   {"clusters/a.clu", a.Bytes},
                                   {"clusters/b.clu", b.Bytes}}},
              .Arguments = {"idx.rif", "clusters/*.clu"},
              .Options = UnderPreload(
                  {"FAIL_COPY_ERRNO=" + std::to_string(param.Error), "FAIL_EINTR_MARKS=" + marks.string()})};
  const std::map<std::string, std::string> lines{
      {"a.clu", FromLine("clusters/a.clu") + ResourceLine(entries[0]) + ResourceLine(entries[1])},
      {"b.clu", FromLine("clusters/b.clu") + ResourceLine(entries[2]) + ResourceLine(entries[3])}};
  for (std::size_t i = 0; i < 4; ++i) c.Outputs.push_back({ResourceName(entries[i].Id), resources[i]});
  LayOut(c.Inputs);
  c.Inputs = {};
  for (const std::string& name : DirectoryOrder("clusters")) c.Stdout += lines.at(name);
  RunCase(c, Varnock(), "Varnock");

  std::ifstream in(marks);
  int tries = 0;
  for (std::string line; std::getline(in, line); ++tries) EXPECT_EQ(line, "copy_file_range");
  EXPECT_EQ(tries, param.Tries);
}

// The unsupported errors: one try for each cluster file with a large
// resource. EIO: one for each of the six pieces of the large resources.
INSTANTIATE_TEST_SUITE_P(Fault, CopyRefused,
                         ::testing::Values(TCopyRefusal{"AcrossFileSystems", EXDEV, 2},
                                           TCopyRefusal{"NotForTheseFiles", EINVAL, 2},
                                           TCopyRefusal{"NoSuchCall", ENOSYS, 2},
                                           TCopyRefusal{"NotSupported", EOPNOTSUPP, 2},
                                           TCopyRefusal{"DeviceError", EIO, 6}),
                         [](const auto& param) { return std::string(param.param.Name); });

// ---- A repack that is interrupted

// The user presses Ctrl+C (or the system ends the program) while clustertool
// writes: the signal ends the program as it would have, and the temporaries
// written so far are gone, and so is the folder out/clusters/ that the run
// made for the cluster files. Neither an output folder's old file nor an
// input changes. The signal comes at the first read of the second cluster
// file, when the temporary of at least one output has been made.
class RepackInterrupted : public ScratchDirTest, public ::testing::WithParamInterface<int> {};

TEST_P(RepackInterrupted, LeavesNoTemporaries) {
  const int signal = GetParam();
  TClusterFileBuilder a, b;
  const TEntryLayout first = AddResource(a, 0x2A, PseudoRandomBytes(3 * kBlock, 41));
  const TEntryLayout second = AddResource(b, 0x2B, PseudoRandomBytes(2 * kBlock, 42));
  WriteFile("idx.rif", IndexImage({{"A", 1, {{2, {first}}}}, {"B", 2, {{2, {second}}}}}));
  WriteFile("clusters/a.clu", a.Bytes);
  WriteFile("clusters/b.clu", b.Bytes);
  WriteFile("replacements/0000002B.0", Text("a replacement"));
  WriteFile("out/idx.rif", Text("an old file of the output folder"));
  const TTree before = ScanTree(Work);

  TRunOptions options =
      UnderPreload({"FAIL_READ_NAME=b.clu", "FAIL_READ_NUMBER=1", "FAIL_READ_SIGNAL=" + std::to_string(signal)});
  options.WorkingDirectory = Work.string();
  const TRunResult result =
      RunProgram(Clustertool(), {"repack", "idx.rif", "clusters/*.clu", "replacements", "out"}, options);
  EXPECT_FALSE(result.Exited) << DescribeEnd(result) << "\n" << result.Stderr;
  EXPECT_EQ(result.Signal, signal) << DescribeEnd(result);
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "");
}

INSTANTIATE_TEST_SUITE_P(Fault, RepackInterrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

// ---- A working directory in which no file can be created

// An output is never written through a file that holds its name, and here
// that file cannot be replaced either: the run ends at the first output with
// a report naming it, and the old file stays as it was. Permissions do not
// bind the superuser, who runs the program as nobody instead, with the
// working directory and the files in it given to nobody.
class ReadOnlyWork : public ToolCaseTest {
 protected:
  void RunInReadOnlyWork(TToolCase tool_case, const std::vector<std::string>& command, std::string_view program) {
    tool_case.Inputs.ReadOnlyWork = true;
    tool_case.Options.AsNobody = ::geteuid() == 0;
    RunCase(tool_case, command, program);
  }
};

TEST_F(ReadOnlyWork, VarnockCannotCreateAnOutput) {
  TClusterFileBuilder builder;
  const TEntryLayout firstEntry = AddResource(builder, 0x2A, PseudoRandomBytes(3000, 5));
  const TEntryLayout secondEntry = AddResource(builder, 0x2B, Text("never written"));
  RunInReadOnlyWork({.Name = "ReadOnly",
                     .Inputs = {.Files = {{"idx.rif", IndexImage({{"MAPS", 1, {{2, {firstEntry, secondEntry}}}}})},
                                          {"maps.clu", builder.Bytes},
                                          {"0000002A.0", Text("an old output")}}},
                     .Arguments = {"idx.rif", "maps.clu"},
                     .Status = 1,
                     .Stdout = FromLine("maps.clu") + ResourceLine(firstEntry),
                     .ReportNames = {"0000002A.0", std::strerror(EACCES)}},
                    Varnock(), "Varnock");
}

TEST_F(ReadOnlyWork, TollwenCannotCreateAnOutput) {
  const TBytes firstSamples = ToneWithSilence(3000, 6);
  const TSpeechCluster cluster = SpeechClusterImage({StoredWave(firstSamples), StoredWave(ToneWithSilence(2000, 7))});
  const TSpeechTableEntry& first = cluster.Table[0];
  // The line of the sample is complete before its file is created.
  RunInReadOnlyWork({.Name = "ReadOnly",
                     .Inputs = {.Files = {{"c.clu", cluster.Bytes}, {WavName(first.Offset), Text("an old output")}}},
                     .Arguments = {"c.clu"},
                     .Status = 1,
                     .Stdout = FromLine("c.clu") + SampleLine(first, PlainWave(firstSamples).size()),
                     .ReportNames = {WavName(first.Offset), std::strerror(EACCES)}},
                    Tollwen(), "Tollwen");
}

// ---- Peak resident memory
//
// The files are large but made without holding them in the test process:
// sparse, or written a piece at a time. What is measured is the child's
// ru_maxrss, which the system keeps for the program after its exec.

class PeakMemory : public ScratchDirTest {
 protected:
  void SetUp() override {
#ifdef PROGRAMS_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory and quarantine inflate the resident size";
#endif
    ScratchDirTest::SetUp();
    // The measure must be the program's own, not one inherited from the
    // test process that forked it.
    const TRunResult idle = RunProgram({"/bin/true"}, {});
    ASSERT_TRUE(idle.Exited && idle.ExitStatus == 0) << DescribeEnd(idle);
    ASSERT_LT(idle.MaxResidentKiB, 8 * 1024)
        << "a program that does nothing is measured at " << idle.MaxResidentKiB << " KiB";
  }

  // A file descriptor that is closed at the end of the scope.
  struct TFd {
    int Value;
    ~TFd() { ::close(Value); }
  };

  TFd Open(const std::string& relative, int flags) const {
    const int fd = ::open(InWork(relative).c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + relative);
    return TFd{fd};
  }

  static void WriteAt(int fd, std::uint64_t position, const TBytes& bytes) {
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(position)) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot write a test file");
  }

  static TBytes ReadAt(int fd, std::uint64_t position, std::size_t count) {
    TBytes bytes(count);
    const ssize_t got = ::pread(fd, bytes.data(), count, static_cast<off_t>(position));
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
  }
};

// One resource of 256 MiB goes through the copy block; nothing near its size
// is ever resident.
TEST_F(PeakMemory, VarnockCopyingA256MiBResource) {
  constexpr std::uint32_t kOffset = 4096;
  constexpr std::uint32_t kSize = 256 * kMiB;
  // Marks in the resource (its first bytes, a mark across the end of the
  // first block, one in the middle, its last bytes) and the cluster's own
  // header before it; the rest is zeros, left as a hole.
  const std::vector<std::pair<std::uint64_t, TBytes>> marks{{0, PseudoRandomBytes(16, 8)},
                                                            {kBlock - 4, PseudoRandomBytes(8, 9)},
                                                            {100 * kMiB + 3, PseudoRandomBytes(8, 10)},
                                                            {kSize - 8, PseudoRandomBytes(8, 11)}};
  {
    const TFd cluster = Open("big.clu", O_RDWR | O_CREAT | O_TRUNC);
    if (::ftruncate(cluster.Value, kOffset + kSize + 100) != 0) throw std::runtime_error("cannot size big.clu");
    WriteAt(cluster.Value, 0, Text("cluster header.."));
    for (const auto& [position, bytes] : marks) WriteAt(cluster.Value, kOffset + position, bytes);
  }
  const TEntryLayout entry{0x2A, kOffset, kSize};
  WriteFile("idx.rif", IndexImage({{"BIG", 1, {{2, {entry}}}}}));

  const TRunResult result = RunProgram(Varnock(), {"idx.rif", "big.clu"}, {.WorkingDirectory = Work.string()});
  ASSERT_TRUE(result.Exited) << DescribeEnd(result);
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_EQ(result.Stdout, FromLine("big.clu") + ResourceLine(entry));
  ASSERT_EQ(fs::file_size(Work / "0000002A.0"), kSize);
  const TFd output = Open("0000002A.0", O_RDONLY);
  for (const auto& [position, bytes] : marks)
    EXPECT_EQ(ReadAt(output.Value, position, bytes.size()), bytes) << "at " << position;
  EXPECT_EQ(ReadAt(output.Value, 200 * kMiB, 8), TBytes(8, 0));

  EXPECT_LT(result.MaxResidentKiB, static_cast<long>(16 * kMiB / 1024))
      << "peak resident memory " << result.MaxResidentKiB << " KiB";
}

// A stored sample of run-length pairs that each stand for four samples, so
// that it decodes to about twice its stored size; the data of unit u is a
// number that depends on u and seed.
struct TRunsSample {
  std::uint32_t Units;
  std::uint16_t Seed;

  std::uint32_t DataSize() const { return 8 * Units; }
  std::uint32_t StoredSize() const { return 44 + 4 * Units; }
  std::uint32_t DecodedSize() const { return 44 + DataSize(); }
  std::uint16_t Value(std::uint32_t unit) const { return static_cast<std::uint16_t>(unit * 40503u ^ Seed); }
  TBytes Decoded(std::uint32_t unit) const {
    TBytes bytes;
    for (int i = 0; i < 4; ++i) PutLE16(bytes, Value(unit));
    return bytes;
  }
};

// Memory of Tollwen is bounded by twice its largest sample plus 16 MiB, where
// "largest sample" is read as the larger of a sample's stored and decoded
// sizes, over all samples of the run: the stored and the decoded image of one
// sample are in memory together, and nothing else of that size.
TEST_F(PeakMemory, TollwenBoundedByItsLargestSample) {
  // Two samples of 24 MiB stored and 48 MiB decoded: one sample's images
  // come to 72 MiB, under the bound of 112 MiB, while the images of both, or
  // one more copy of a decoded image, would pass it.
  const std::vector<TRunsSample> samples{{6 * 1024 * 1024, 1}, {6 * 1024 * 1024, 2}};
  {
    const TFd cluster = Open("big.clu", O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<TSpeechTableEntry> table;
    std::uint32_t offset = 0;
    for (const TRunsSample& sample : samples) {
      table.push_back({offset, sample.StoredSize()});
      offset += sample.StoredSize();
    }
    const TBytes head = SpeechFile(table, {});
    std::uint64_t position = 0;
    WriteAt(cluster.Value, position, head);
    position += head.size();
    for (const TRunsSample& sample : samples) {
      WriteAt(cluster.Value, position, WaveImage({}, sample.DataSize()));
      position += 44;
      TBytes piece;
      for (std::uint32_t unit = 0; unit < sample.Units; ++unit) {
        PutLE16(piece, 0xFFFC);  // a run of four
        PutLE16(piece, sample.Value(unit));
        if (piece.size() >= kMiB || unit + 1 == sample.Units) {
          WriteAt(cluster.Value, position, piece);
          position += piece.size();
          piece.clear();
        }
      }
    }
  }

  const TRunResult result = RunProgram(Tollwen(), {"big.clu"}, {.WorkingDirectory = Work.string()});
  ASSERT_TRUE(result.Exited) << DescribeEnd(result);
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  std::string lines = FromLine("big.clu");
  std::uint32_t offset = 0;
  std::uint64_t largest = 0;
  for (const TRunsSample& sample : samples) {
    lines += SampleLine({offset, sample.StoredSize()}, sample.DecodedSize());
    largest = std::max<std::uint64_t>({largest, sample.StoredSize(), sample.DecodedSize()});
    const std::string name = WavName(offset);
    offset += sample.StoredSize();
    ASSERT_EQ(fs::file_size(Work / name), sample.DecodedSize()) << name;
    const TFd output = Open(name, O_RDONLY);
    EXPECT_EQ(ReadAt(output.Value, 4, 4), Le32(sample.DecodedSize() - 8)) << name;
    for (const std::uint32_t unit : {0u, 1u, sample.Units / 2, sample.Units - 1})
      EXPECT_EQ(ReadAt(output.Value, 44 + 8 * std::uint64_t{unit}, 8), sample.Decoded(unit))
          << name << " unit " << unit;
  }
  EXPECT_EQ(result.Stdout, lines);

  const std::uint64_t bound = 2 * largest + 16 * kMiB;
  EXPECT_LT(static_cast<std::uint64_t>(result.MaxResidentKiB) * 1024, bound)
      << "peak resident memory " << result.MaxResidentKiB << " KiB, bound " << bound / 1024 << " KiB";
}

}  // namespace
