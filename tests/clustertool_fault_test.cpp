// clustertool repack against a failing system, midway through writing: every
// read of every input made to fail in turn (the preloaded library of
// fail_read_preload.cpp), every output cut short by a file size limit, and a
// replacement that cannot be opened. Each failure must end the run with
// status 1 and a report, and leave no file under an output's name and no
// temporary file: the output folder stays as it was (or, when the run made
// it, empty), the folder below it that the run made for the cluster files
// is gone again, and the inputs never change. Replacements that cannot be
// opened or read while they are checked are listed among the refusals;
// memory that runs out while a command builds its listing or plan is
// reported naming what was being built; and listings, printed as they are
// made, come out whole under a memory limit and end after whole rows when a
// read fails midway.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "fault_preload.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "speech_e2e.h"
#include "speech_writer.h"
#include "tool_case.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kMostReads = 64;  // far more than any input here is read

class RepackFaults : public ClustertoolTest {
 protected:
  void SetUp() override {
    ClustertoolTest::SetUp();
    if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: the faults are made for Linux programs";
  }

  // The small archive with a replacement for both clusters and one of
  // MAPS's own, and a stale output folder with an old index; the cluster
  // files go into out/in/, which the run makes.
  void LayOutArchive() const {
    const TSmallArchive small = MakeSmallArchive();
    TInputs inputs = small.Inputs();
    inputs.Directories.push_back("repl");
    inputs.Files.push_back({"repl/0000002A.0", Text("common 2A")});
    inputs.Files.push_back({"repl/maps/0000002B.0", PseudoRandomBytes(3000, 9)});
    inputs.Files.push_back({"out/idx.rif", Text("an old index")});
    inputs.Files.push_back({"out/notes.txt", Text("kept")});
    LayOut(inputs);
  }

  void ResetOutputFolder() const {
    fs::remove_all(Work / "out");
    WriteFile("out/idx.rif", Text("an old index"));
    WriteFile("out/notes.txt", Text("kept"));
  }

  std::vector<std::string> Arguments(bool compact) const {
    std::vector<std::string> arguments{"repack", "-q"};
    if (compact) arguments.push_back("--compact");
    for (const char* operand : {"idx.rif", "in/*", "repl", "out"}) arguments.push_back(operand);
    return arguments;
  }

  // After a failure, everything is as it was.
  void ExpectNothingWritten(const TRunResult& result, const TTree& before, const std::vector<std::string>& names) {
    CheckToolReport(result, 1, names);
    EXPECT_EQ(result.Stdout, "");
    const std::string differences = DescribeTreeDifferences(before, ScanTree(Work));
    EXPECT_EQ(differences, "") << "after the failure:\n" << differences;
  }

  // After a success, the outputs are there and nothing else is new.
  void ExpectWritten(const TRunResult& result) {
    CheckToolReport(result, 0, {});
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Work / "out"))
      names.push_back(fs::relative(entry.path(), Work / "out").generic_string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"idx.rif", "in", "in/maps.clu", "in/sound.clu", "notes.txt"}));
    ExpectNewFiles({"out/idx.rif", "out/in/maps.clu", "out/in/sound.clu"});
  }
};

// Each read of each input fails in turn, until a run reads the file fewer
// times than the number that fails; the index is read last, when every
// cluster file has been written under its temporary name.
TEST_F(RepackFaults, EveryFailingReadLeavesNothing) {
  if (!HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  LayOutArchive();
  for (const bool compact : {false, true}) {
    for (const char* name : {"idx.rif", "maps.clu", "sound.clu", "0000002A.0", "0000002B.0"}) {
      // In the compact layout sound.clu gives no bytes: its one resource with
      // any is replaced.
      if (compact && std::string_view(name) == "sound.clu") continue;
      SCOPED_TRACE(std::string(compact ? "compact" : "append") + ", reads of " + name);
      int failed = 0;
      bool succeeded = false;
      for (int number = 1; number <= kMostReads && !succeeded; ++number) {
        SCOPED_TRACE("read " + std::to_string(number) + " fails");
        ResetOutputFolder();
        const TTree before = ScanTree(Work);
        const TRunResult result = RunTool(
            Arguments(compact),
            UnderPreload({"FAIL_READ_NAME=" + std::string(name), "FAIL_READ_NUMBER=" + std::to_string(number)}));
        if (result.Exited && result.ExitStatus == 0) {
          succeeded = true;
          ExpectWritten(result);
        } else {
          ++failed;
          ExpectNothingWritten(result, before, {name});
        }
        if (HasFailure()) return;
      }
      EXPECT_GE(failed, 1) << "the file is read at least once";
      EXPECT_TRUE(succeeded) << "a run that meets no failing read succeeds";
    }
  }
}

// Each rename of the commit fails in turn: the old file of each output name
// that has one moves aside, then each new file takes its name, and a failure
// in either round puts back the folder as it was.
TEST_F(RepackFaults, EveryFailingRenameLeavesTheOldFiles) {
  if (!HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  LayOutArchive();
  int failed = 0;
  bool succeeded = false;
  for (int number = 1; number <= kMostReads && !succeeded; ++number) {
    SCOPED_TRACE("rename " + std::to_string(number) + " fails");
    ResetOutputFolder();
    const TTree before = ScanTree(Work);
    const TRunResult result = RunTool(Arguments(false), UnderPreload({"FAIL_RENAME_NUMBER=" + std::to_string(number)}));
    if (result.Exited && result.ExitStatus == 0) {
      succeeded = true;
      ExpectWritten(result);
    } else {
      ++failed;
      ExpectNothingWritten(result, before, {"rename", "out"});
    }
    if (HasFailure()) return;
  }
  // Three outputs, one of which has an old file: that one moves aside, then
  // all three move into place.
  EXPECT_EQ(failed, 4);
  EXPECT_TRUE(succeeded) << "a run that meets no failing rename succeeds";
}

// The largest output is cut short by a file size limit, whichever cluster
// file was written before it; the limits leave room for the report on
// standard error, which goes to a file too.
TEST_F(RepackFaults, AnOutputCutShortLeavesNothing) {
  LayOutArchive();
  const TSmallArchive small = MakeSmallArchive();
  // Append layout: maps.clu grows by 9 + 3000 bytes.
  const std::uint64_t largest = small.Maps.size() + 9 + 3000;
  for (const std::uint64_t limit : {std::uint64_t{300}, std::uint64_t{small.Maps.size()}, largest - 1}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    ResetOutputFolder();
    const TTree before = ScanTree(Work);
    const TRunResult result = RunTool(Arguments(false), {.FileSizeLimit = limit});
    ExpectNothingWritten(result, before, {"maps.clu"});
    if (HasFailure()) return;
  }
  ResetOutputFolder();
  ExpectWritten(RunTool(Arguments(false), {.FileSizeLimit = largest}));
}

// A replacement that cannot be opened: for the superuser too, since the run
// is then made as nobody.
TEST_F(RepackFaults, ReplacementThatCannotBeOpened) {
  LayOutArchive();
  const std::string replacement = InWork("repl/maps/0000002B.0");
  ASSERT_EQ(::chmod(replacement.c_str(), 0), 0);
  TRunOptions options;
  if (::geteuid() == 0) {
    options.AsNobody = true;
    // Work and what it holds become nobody's, links themselves included.
    const auto give = [](const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kNobodyId, kNobodyId), 0) << path; };
    give(Work);
    for (const auto& entry : fs::recursive_directory_iterator(Work)) give(entry.path());
  }
  const TTree before = ScanTree(Work / "out");
  const TRunResult result = RunTool(Arguments(false), options);
  CheckToolReport(result, 1, {"0000002B.0"});
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work / "out")), "") << "nothing is written";
  ::chmod(replacement.c_str(), 0644);
}

// A replacement cut short while it is copied into the output (its size as
// listed, fewer bytes when read): the run ends, and nothing is written.
TEST_F(RepackFaults, AReplacementCutShortWhileCopiedLeavesNothing) {
  if (!HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  LayOutArchive();
  for (const char* name : {"0000002A.0", "0000002B.0"}) {
    SCOPED_TRACE(name);
    ResetOutputFolder();
    const TTree before = ScanTree(Work);
    const TRunResult result =
        RunTool(Arguments(false),
                UnderPreload({"FAIL_READ_NAME=" + std::string(name), "FAIL_READ_NUMBER=1", "FAIL_READ_END=1"}));
    ExpectNothingWritten(result, before, {name, "unexpected end of file"});
    if (HasFailure()) return;
  }
}

// ---- Memory that runs out while a command builds what it prints or writes:
// the report names what was being built. The inputs are sparse where they
// can be, all zeros after their first fields; the limit is a quarter of
// the one other cases set, which the programs start under all the same.

struct TTooLarge {
  const char* Name;
  std::vector<std::string> Arguments;
  TNamedBytes Files;
  std::vector<std::pair<std::string, std::uint64_t>> Sizes;  // files grown to that size with zeros
  std::string Named;                                         // what the report names
};

// The start of an index of one cluster, MAPS, with one section of count
// entries, up to its ids.
TBytes IndexStart(std::uint32_t count) {
  return Join({Le32(1), Le32(0), Text("MAPS"), TBytes(28, 0), Le32(1), Le32(0), Le32(count)});
}

TEST_F(RepackFaults, MemoryThatRunsOutIsNamed) {
#ifdef PROGRAMS_SANITIZED
  GTEST_SKIP() << "a sanitized program cannot start under an address-space limit";
#endif
  constexpr std::uint64_t kLimit = std::uint64_t{256} << 20;
  // A compact plan takes some 100 bytes at its peak for each range that
  // moves, so it needs more of them than a listing to run out.
  constexpr std::uint32_t kMoved = 4u << 20;
  constexpr std::uint32_t kSlots = 1u << 20;
  // An index of 216 MiB in memory (12 bytes an entry) fits under the limit;
  // the 4 bytes more of each entry that its repeated names take do not.
  constexpr std::uint32_t kLongIndex = 18u << 20;
  // Ranges of one byte each in the reverse order of their places, so that
  // compact layout moves every one.
  const auto reversed = [](std::uint32_t count) {
    std::vector<TSpeechTableEntry> ranges(count);
    for (std::uint32_t k = 0; k < count; ++k) ranges[k] = {count - 1 - k, 1};
    return ranges;
  };
  const std::vector<TTooLarge> cases{
      {"the listing of an index",
       {"list", "idx.rif"},
       {{"idx.rif", IndexStart(kLongIndex)}},
       {{"idx.rif", 52 + std::uint64_t{kLongIndex} * 12}},
       "the listing of idx.rif"},
      {"the plan of a cluster file",
       {"repack", "--compact", "idx.rif", "in/*", "rep", "out"},
       {{"idx.rif", Join({IndexStart(kMoved), TBytes(std::size_t{kMoved} * 4, 0), SpeechTable(reversed(kMoved))})},
        {"in/maps.clu", {}}},
       {{"in/maps.clu", kMoved}},
       "the plan of in/maps.clu"},
      {"the plan of a speech cluster",
       {"speech-repack", "--compact", "c.clu", "rep", "out"},
       {{"c.clu", Join({SpeechHeader(8 + 8 * kSlots, 8), SpeechTable(reversed(kSlots))})}},
       {{"c.clu", 8 + 9 * std::uint64_t{kSlots}}},
       "the plan of c.clu"},
  };
  for (const TTooLarge& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& entry : fs::directory_iterator(Work)) fs::remove_all(entry.path());
    MakeDirectory("rep");
    for (const auto& [name, bytes] : c.Files) WriteFile(name, bytes);
    for (const auto& [name, size] : c.Sizes) fs::resize_file(Work / name, size);
    const TRunResult result = RunTool(c.Arguments, {.AddressSpaceLimit = kLimit});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Stderr, "clustertool: allocate " + c.Named + ": out of memory\n");
    EXPECT_EQ(result.Stdout, "");
    EXPECT_FALSE(fs::exists(Work / "out")) << "nothing is written";
  }
}

// ---- Listings, which print each row as it is made.

// A long output in a file: how many lines it has, and its first and last
// bytes, read in pieces.
struct TOutputEnds {
  std::size_t Lines = 0;
  std::string Head;
  std::string Tail;
};

TOutputEnds ReadEnds(const fs::path& path, std::size_t keep) {
  TOutputEnds ends;
  std::ifstream in(path, std::ios::binary);
  std::string piece(1 << 16, '\0');
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    const std::string_view got(piece.data(), static_cast<std::size_t>(in.gcount()));
    ends.Lines += static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n'));
    if (ends.Head.size() < keep) ends.Head += got.substr(0, keep - ends.Head.size());
    ends.Tail += got;
    if (ends.Tail.size() > keep) ends.Tail.erase(0, ends.Tail.size() - keep);
  }
  return ends;
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) text += ToolLine(line);
  return text;
}

// The inputs that ran out of memory under the limit while every row was
// kept as strings come out whole, every row of them. Each entry writes
// 00000000.0, so that every row is marked; the columns of entry and slot
// numbers take their widths from the later rows.
TEST_F(RepackFaults, LongListingsComeOutWholeUnderTheLimit) {
#ifdef PROGRAMS_SANITIZED
  GTEST_SKIP() << "a sanitized program cannot start under an address-space limit";
#endif
  constexpr std::uint64_t kLimit = std::uint64_t{256} << 20;
  constexpr std::uint32_t kMany = 2u << 20;
  constexpr std::uint32_t kSlots = 1u << 20;  // all empty
  WriteFile("idx.rif", IndexStart(kMany));
  fs::resize_file(Work / "idx.rif", 52 + std::uint64_t{kMany} * 12);
  WriteFile("c.clu", SpeechHeader(8 + 8 * kSlots, 8));
  fs::resize_file(Work / "c.clu", 8 + 8 * std::uint64_t{kSlots});
  const std::string lastEntry = std::to_string(kMany - 1);
  const std::string lastSlot = std::to_string(kSlots - 1);
  const std::string entryFields = R"("id":0,"name":"00000000.0","offset":0,"size":0,"repeated":true})";
  const std::string slotFields =
      R"("offset":0,"name":null,"stored":0,"decoded":null,"rate":null,"channels":null,"bits":null,)"
      R"("duration":null,"status":"empty","repeated":false})";
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
    std::size_t Lines;
    std::string Head;
    std::string Tail;
  } cases[] = {
      {"an index as a table",
       {"list", "idx.rif"},
       kMany + 3,
       Lines({"CLUSTER  SECTION  ENTRY    ID        NAME         OFFSET  SIZE",
              "MAPS     0        0        00000000  00000000.0*  0       0"}),
       Lines({"MAPS     0        " + lastEntry + "  00000000  00000000.0*  0       0",
              std::to_string(kMany) + " entries, 0 bytes",
              "* written by more than one entry: Varnock leaves the one extracted last"})},
      {"an index tab-separated",
       {"list", "--tsv", "idx.rif"},
       kMany + 1,
       Lines({"cluster\tsection\tentry\tid\tname\toffset\tsize\trepeated",
              "MAPS\t0\t0\t00000000\t00000000.0\t0\t0\tyes"}),
       Lines({"MAPS\t0\t" + lastEntry + "\t00000000\t00000000.0\t0\t0\tyes"})},
      {"an index as a document",
       {"list", "--json", "idx.rif"},
       1,
       R"({"index":"idx.rif","entries":[{"cluster":"MAPS","section":0,"entry":0,)" + entryFields + ",",
       R"(,{"cluster":"MAPS","section":0,"entry":)" + lastEntry + "," + entryFields + ToolLine("]}")},
      {"a speech table",
       {"speech-list", "c.clu"},
       kSlots + 2,
       Lines({"SLOT     OFFSET     STORED  DECODED  RATE  CHANNELS  BITS  DURATION  STATUS",
              "0        00000000   0       -        -     -         -     -         empty"}),
       Lines({lastSlot + "  00000000   0       -        -     -         -     -         empty",
              std::to_string(kSlots) + " slots, 0 bytes stored, 0 bytes decoded"})},
      {"a speech table tab-separated",
       {"speech-list", "--tsv", "c.clu"},
       kSlots + 1,
       Lines({"slot\toffset\tstored\tdecoded\trate\tchannels\tbits\tduration\tstatus\trepeated",
              "0\t00000000\t0\t-\t-\t-\t-\t-\tempty\tno"}),
       Lines({lastSlot + "\t00000000\t0\t-\t-\t-\t-\t-\tempty\tno"})},
      {"a speech table as a document",
       {"speech-list", "--json", "c.clu"},
       1,
       R"({"cluster":"c.clu","slots":[{"slot":0,)" + slotFields + ",",
       R"(,{"slot":)" + lastSlot + "," + slotFields + ToolLine("]}")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile("listing", {});  // empty again: the run opens it without cutting it
    const TRunResult result =
        RunTool(c.Arguments, {.StdoutPath = (Work / "listing").string(), .AddressSpaceLimit = kLimit});
    CheckToolReport(result, 0, {});
    const TOutputEnds ends = ReadEnds(Work / "listing", std::max(c.Head.size(), c.Tail.size()));
    EXPECT_EQ(ends.Lines, c.Lines);
    EXPECT_EQ(ends.Head.substr(0, c.Head.size()), c.Head);
    EXPECT_EQ(ends.Tail.substr(ends.Tail.size() - std::min(ends.Tail.size(), c.Tail.size())), c.Tail);
  }
}

// A read of the cluster that fails while its slots are listed ends the run
// through the one failure path, after the rows printed so far, each whole: a
// table judges every slot once for its widths before it prints, so a read
// that fails then leaves nothing printed, one while it prints the rows
// before it; the other forms print each row as its slot is judged.
TEST_F(RepackFaults, AFailingReadWhileListingSlotsEndsAfterWholeRows) {
  if (!HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  WriteFile("voices.clu", EveryKindOfSlot());
  for (const char* form : {"", "--tsv", "--json"}) {
    SCOPED_TRACE(*form == '\0' ? "the table" : form);
    std::vector<std::string> arguments{"speech-list", "voices.clu"};
    if (*form != '\0') arguments.push_back(form);
    const TRunResult whole = RunTool(arguments);
    CheckToolReport(whole, 0, {});
    // Every number in turn: a failing read of the check whether the file is
    // an index given to the wrong command is no failure of the run.
    int partial = 0;
    bool succeeded = false;
    for (int number = 1; number <= kMostReads; ++number) {
      SCOPED_TRACE("read " + std::to_string(number) + " fails");
      const TRunResult result =
          RunTool(arguments, UnderPreload({"FAIL_READ_NAME=voices.clu", "FAIL_READ_NUMBER=" + std::to_string(number)}));
      succeeded = result.Exited && result.ExitStatus == 0;
      if (succeeded) {
        EXPECT_EQ(result.Stdout, whole.Stdout);
        continue;
      }
      CheckToolReport(result, 1, {"voices.clu"});
      const std::string& printed = result.Stdout;
      EXPECT_EQ(whole.Stdout.substr(0, printed.size()), printed) << "what is printed starts the listing";
      if (printed.empty()) continue;
      ++partial;
      EXPECT_LT(printed.size(), whole.Stdout.size());
      if (*form == '\0' || std::string_view(form) == "--tsv")
        EXPECT_EQ(printed.back(), '\n') << "rows are whole: " << printed;
      else
        EXPECT_TRUE(printed.back() == '[' || printed.back() == '}') << "elements are whole: " << printed;
    }
    EXPECT_TRUE(succeeded) << "a run that meets no failing read succeeds";
    EXPECT_GE(partial, 3) << "reads fail after rows are printed";
    if (HasFailure()) return;
  }
}

// ---- Replacements that cannot be opened or read while they are checked:
// each is listed, with the system's reason, among the other reasons not to
// repack, and nothing is written.

struct TUnreadableCase {
  std::string Name;
  bool Speech = false;             // speech-repack of c.clu; else repack of the small archive
  std::string Replacement;         // made unreadable, below rep/
  bool CannotOpen = false;         // mode 0, and the run made as nobody; else its first read fails
  bool CutShort = false;           // that read finds the end of the file instead
  TNamedBytes Files;               // below rep/
  std::vector<std::string> Lines;  // after "clustertool: ", before "nothing written"
};

void PrintTo(const TUnreadableCase& c, std::ostream* os) {
  *os << c.Name;
}

std::vector<TUnreadableCase> UnreadableCases() {
  const TSmallArchive small = MakeSmallArchive();
  const TBytes wave = Wave(SpeechBursts(1500, 11));
  const std::string unused = "00ABCDEF.0: names no entry of a repacked cluster";
  const std::string noSample = "12345678.wav: names no sample of c.clu (no slot at offset 12345678 holds one)";
  std::vector<TUnreadableCase> cases;
  cases.push_back({"ResourceCannotBeOpened",
                   false,
                   "maps/0000002B.0",
                   true,
                   false,
                   {{"maps/0000002B.0", PseudoRandomBytes(3000, 9)}, {"00ABCDEF.0", Text("x")}},
                   {"maps/0000002B.0: cannot be opened: Permission denied", unused}});
  // A replacement of its entry's size is read while compared with the entry's bytes.
  cases.push_back({"ResourceCannotBeRead",
                   false,
                   "0000002A.0",
                   false,
                   false,
                   {{"0000002A.0", PseudoRandomBytes(small.MapsFirst.Size, 4)}, {"00ABCDEF.0", Text("x")}},
                   {"0000002A.0: cannot be read: Input/output error", unused}});
  cases.push_back({"ResourceCutShortWhileCompared",
                   false,
                   "0000002A.0",
                   false,
                   true,
                   {{"0000002A.0", PseudoRandomBytes(small.MapsFirst.Size, 4)}, {"00ABCDEF.0", Text("x")}},
                   {"0000002A.0: changed while read: it ended after 0 of its 30 bytes", unused}});
  cases.push_back({"SampleCannotBeOpened",
                   true,
                   "00000000.wav",
                   true,
                   false,
                   {{"00000000.wav", wave}, {"12345678.wav", wave}},
                   {"00000000.wav: cannot be opened: Permission denied", noSample}});
  cases.push_back({"SampleCannotBeRead",
                   true,
                   "00000000.wav",
                   false,
                   false,
                   {{"00000000.wav", wave}, {"12345678.wav", wave}},
                   {noSample, "00000000.wav: cannot be read: Input/output error"}});
  return cases;
}

class UnreadableReplacement : public ClustertoolTest, public ::testing::WithParamInterface<TUnreadableCase> {};

TEST_P(UnreadableReplacement, IsListedAmongTheProblems) {
  const TUnreadableCase& c = GetParam();
  if (WindowsPrograms()) GTEST_SKIP() << "not for Windows builds: the faults are made for Linux programs";
  if (!c.CannotOpen && !HaveFaultPreload()) GTEST_SKIP() << "the preloaded library needs a native Linux build";
  TInputs inputs = MakeSmallArchive().Inputs();
  if (c.Speech) {
    const TBytes stored = StoredImage(Wave(SpeechBursts(3000, 1)));
    inputs = {.Files = {{"c.clu", SpeechFile({{0, static_cast<std::uint32_t>(stored.size())}}, stored)}}};
  }
  inputs.Directories.push_back("rep");
  for (const auto& [name, bytes] : c.Files) inputs.Files.push_back({"rep/" + name, bytes});
  LayOut(inputs);
  const std::string unreadable = InWork("rep/" + c.Replacement);
  TRunOptions options;
  if (c.CannotOpen) {
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    // For the superuser too: the run is then made as nobody, Work and what
    // it holds being nobody's.
    if (::geteuid() == 0) {
      options.AsNobody = true;
      ASSERT_EQ(::lchown(Work.c_str(), kNobodyId, kNobodyId), 0);
      for (const auto& entry : fs::recursive_directory_iterator(Work))
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobodyId, kNobodyId), 0) << entry.path();
    }
  } else {
    std::vector<std::string> variables{"FAIL_READ_NAME=" + fs::path(c.Replacement).filename().string(),
                                       "FAIL_READ_NUMBER=1"};
    if (c.CutShort) variables.push_back("FAIL_READ_END=1");
    options = UnderPreload(variables);
  }
  const TTree before = ScanTree(Work);
  const std::vector<std::string> arguments = c.Speech
                                                 ? std::vector<std::string>{"speech-repack", "c.clu", "rep", "out"}
                                                 : std::vector<std::string>{"repack", "idx.rif", "in/*", "rep", "out"};
  const TRunResult result = RunTool(arguments, options);
  std::string expected;
  for (const std::string& line : c.Lines) expected += "clustertool: " + line + "\n";
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Stderr, expected + "clustertool: nothing written\n");
  EXPECT_EQ(result.Stdout, "");
  EXPECT_EQ(DescribeTreeDifferences(before, ScanTree(Work)), "") << "nothing is written";
  ::chmod(unreadable.c_str(), 0644);
}

INSTANTIATE_TEST_SUITE_P(RepackFaults, UnreadableReplacement, ::testing::ValuesIn(UnreadableCases()),
                         [](const ::testing::TestParamInfo<TUnreadableCase>& param) { return param.param.Name; });

}  // namespace
