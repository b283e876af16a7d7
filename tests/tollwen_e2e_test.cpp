// Tollwen from end to end: every case lays out its speech cluster files, runs
// the built program in a fresh working directory and checks the exit status,
// the exact standard output, the .wav files written and, after a failure,
// the report on standard error. Expected files are plain WAVE images made
// from the samples that were coded into the clusters. The same cases check a
// Windows build under wine (programs.h): those that do not carry over say
// why, and paths across directories are written with the programs' own
// separator (ProgramPath).
// The cases come in groups, a function each; what only Windows builds have
// is in tollwen_windows_e2e_test.cpp.
#include "archive_writer.h"
#include "expected_lines.h"
#include "programs.h"
#include "speech_writer.h"
#include "tollwen_e2e.h"
#include "tool_case.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// The cluster most groups use: four samples, stored in reverse table order.
TSpeech FourSamples() {
  return MakeSpeech({kTone, kNoise, kShort, kLongRun}, 0, true);
}

// ---- The command line
std::vector<TToolCase> CommandLineCases() {
  const TSpeech four = FourSamples();
  const TInputs fourInputs{.Files = {{"s.clu", four.Bytes}}};
  std::vector<TToolCase> cases;
  cases.push_back({.Name = "NoArguments", .Inputs = fourInputs, .Arguments = {}, .Stdout = IncorrectLine()});
  cases.push_back(
      {.Name = "TwoArguments", .Inputs = fourInputs, .Arguments = {"s.clu", "s.clu"}, .Stdout = IncorrectLine()});
  // Empty arguments are dropped before counting.
  cases.push_back(
      {.Name = "OnlyEmptyArguments", .Inputs = fourInputs, .Arguments = {"", ""}, .Stdout = IncorrectLine()});
  cases.push_back({.Name = "TwoArgumentsBesidesAnEmptyOne",
                   .Inputs = fourInputs,
                   .Arguments = {"s.clu", "", "s.clu"},
                   .Stdout = IncorrectLine()});
  cases.push_back({.Name = "EmptyArgumentsAroundTheMask",
                   .Inputs = fourInputs,
                   .Arguments = {"", "s.clu", ""},
                   .Stdout = four.Stdout("s.clu"),
                   .Outputs = four.Outputs});
  return cases;
}

// ---- The walk
std::vector<TToolCase> WalkCases() {
  const TSpeech four = FourSamples();
  const TInputs fourInputs{.Files = {{"s.clu", four.Bytes}}};
  std::vector<TToolCase> cases;
  cases.push_back({.Name = "NoMatch", .Inputs = fourInputs, .Arguments = {"*.dat"}, .Stdout = Line("*.dat not found")});
  cases.push_back({.Name = "MissingDirectory",
                   .Inputs = fourInputs,
                   .Arguments = {"nodir/*.clu"},
                   .Stdout = Line("nodir/*.clu not found")});
  cases.push_back({.Name = "MaskNamesADirectory",
                   .Inputs = {.Files = {{"speech/s.clu", four.Bytes}}},
                   .Arguments = {"speech"},
                   .Stdout = Line("speech not found")});
  cases.push_back({.Name = "DanglingLinkNotAccessible",
                   .Inputs = {.Directories = {"speech"}, .Symlinks = {{"speech/gone.clu", "nowhere.clu"}}},
                   .Arguments = {"speech/*.clu"},
                   .Stdout = Line("speech/gone.clu not accessible")});

  // Paths are printed with every byte below 0x20 as \xHH.
  cases.push_back({.Name = "FoundNamesWithControlBytes",
                   .Inputs = {.Files = {{"s\r\n\x1B[2J.clu", four.Bytes}, {"x\t.clu", Text("short")}}},
                   .Arguments = {"x*.clu"},
                   .Stdout = NotValidLine("x\\x09.clu"),
                   .NotOnWindows = "Windows file names cannot hold bytes below 0x20"});
  cases.push_back({.Name = "MatchedNameWithControlBytes",
                   .Inputs = {.Files = {{"s\r\n\x1B[2J.clu", four.Bytes}}},
                   .Arguments = {"s*.clu"},
                   .Stdout = four.Stdout("s\\x0D\\x0A\\x1B[2J.clu"),
                   .Outputs = four.Outputs,
                   .NotOnWindows = "Windows file names cannot hold bytes below 0x20"});
  cases.push_back({.Name = "MaskWithControlBytesNotFound",
                   .Inputs = fourInputs,
                   .Arguments = {"\x1B]0;t\x07*.clu"},
                   .Stdout = Line("\\x1B]0;t\\x07*.clu not found")});
  return cases;
}

// ---- Files that are not speech clusters: one line each, status 0
std::vector<TToolCase> InvalidClusterCases() {
  std::vector<TToolCase> cases;
  struct TInvalid {
    const char* Name;
    TBytes Image;
  };
  const std::vector<TInvalid> invalid{
      {"EmptyFile", {}},
      {"SevenBytes", {4, 0, 0, 0, 0, 0, 0}},  // DataOffset 4, TableOffset cut short
      {"DataOffsetOneBeyondTheFile", SpeechHeader(25, 8, TBytes(16, 0))},
      {"TableOffsetAboveDataOffset", SpeechHeader(16, 24, TBytes(24, 0))},
      {"TableOffsetOf2To31", SpeechHeader(16, 0x80000000, TBytes(8, 0))},
      {"PlainWaveFile", PlainWave(kShort)},  // "RIFF" read as DataOffset lies far beyond the file
  };
  for (const TInvalid& c : invalid)
    cases.push_back({.Name = c.Name,
                     .Inputs = {.Files = {{"speech/x.clu", c.Image}}},
                     .Arguments = {ProgramPath("speech/x.clu")},
                     .Stdout = NotValidLine(ProgramPath("speech/x.clu"))});
  return cases;
}

// ---- Extraction
std::vector<TToolCase> ExtractionCases() {
  const TSpeech four = FourSamples();
  const TInputs fourInputs{.Files = {{"s.clu", four.Bytes}}};
  std::vector<TToolCase> cases;
  // Samples stored in reverse table order come out in table order (the last
  // one stored, the first in the table, ends at the end of the file); short
  // and long runs, one longer than a control word can count, zero control
  // words and literals.
  cases.push_back({.Name = "TableOrderNotStorageOrder",
                   .Inputs = fourInputs,
                   .Arguments = {"*.clu"},
                   .Stdout = four.Stdout("s.clu"),
                   .Outputs = four.Outputs});
  // The bytes between the header and the table (0xEE filler) are not entries.
  {
    const TSpeech gapped = MakeSpeech({kNoise, kShort, kTone}, 100);
    cases.push_back({.Name = "GapBeforeTheTable",
                     .Inputs = {.Files = {{"s.clu", gapped.Bytes}}},
                     .Arguments = {"s.clu"},
                     .Stdout = gapped.Stdout("s.clu"),
                     .Outputs = gapped.Outputs});
  }
  // Empty slots are skipped without a word, whatever their offset, even one
  // that could not be positioned to.
  {
    const TBytes first = StoredWave(kShort);
    const TBytes second = StoredWave(kNoise);
    const auto firstSize = static_cast<std::uint32_t>(first.size());
    const auto secondSize = static_cast<std::uint32_t>(second.size());
    const std::vector<TSpeechTableEntry> table{{0, 0},          {0, firstSize},          {0x500, 0},
                                               {0xFFFFFFF0, 0}, {firstSize, secondSize}, {7, 0}};
    cases.push_back({.Name = "EmptySlotsAreSkipped",
                     .Inputs = {.Files = {{"s.clu", SpeechFile(table, Join({first, second}))}}},
                     .Arguments = {"s.clu"},
                     .Stdout = FromLine("s.clu") + SampleLine(0, firstSize, PlainWave(kShort).size()) +
                               SampleLine(firstSize, secondSize, PlainWave(kNoise).size()),
                     .Outputs = {{WavName(0), PlainWave(kShort)}, {WavName(firstSize), PlainWave(kNoise)}}});
  }
  // Nothing but empty slots: the file's line alone.
  cases.push_back(
      {.Name = "AllSlotsEmpty",
       .Inputs = {.Files = {{"s.clu", SpeechFile({{0, 0}, {0x10, 0}, {0xFFFFFFFF, 0}}, StoredWave(kShort))}}},
       .Arguments = {"s.clu"},
       .Stdout = FromLine("s.clu")});
  // DataOffset 8 and TableOffset 8: no table, whatever follows.
  cases.push_back({.Name = "EmptyTable",
                   .Inputs = {.Files = {{"s.clu", SpeechHeader(8, 8, StoredWave(kShort))}}},
                   .Arguments = {"s.clu"},
                   .Stdout = FromLine("s.clu")});
  // Upper-case hexadecimal in lines and names.
  {
    const TBytes stored = StoredWave(kShort);
    const auto size = static_cast<std::uint32_t>(stored.size());
    cases.push_back({.Name = "OffsetWithHexLetters",
                     .Inputs = {.Files = {{"s.clu", SpeechFile({{0xBEEF, size}}, Join({TBytes(0xBEEF, 0), stored}))}}},
                     .Arguments = {"s.clu"},
                     .Stdout = FromLine("s.clu") + SampleLine(0xBEEF, size, PlainWave(kShort).size()),
                     .Outputs = {{"0000BEEF.wav", PlainWave(kShort)}}});
  }
  // The position is the 32-bit sum DataOffset + Offset: an offset that wraps
  // round reaches a sample stored in the gap before the table.
  {
    const TBytes stored = StoredWave(kNoise);
    const auto size = static_cast<std::uint32_t>(stored.size());
    const auto dataOffset = static_cast<std::uint32_t>(8 + 4 + stored.size() + 8);
    const std::uint32_t offset = 12u - dataOffset;  // position 12, four bytes into the gap
    cases.push_back(
        {.Name = "WrappingPosition",
         .Inputs = {.Files = {{"s.clu", SpeechFile({{offset, size}}, {}, Join({TBytes(4, 0xEE), stored}))}}},
         .Arguments = {"s.clu"},
         .Stdout = FromLine("s.clu") + SampleLine(offset, size, PlainWave(kNoise).size()),
         .Outputs = {{WavName(offset), PlainWave(kNoise)}}});
  }
  // Two pairs of entries with the same offset: the later file replaces the
  // earlier one, whether it is shorter or longer. A size of 40 ends on the
  // "data" tag of the stored image, so it decodes to nothing.
  {
    const TBytes first = StoredWave(kTone);
    const TBytes second = StoredWave(kNoise);
    const auto firstSize = static_cast<std::uint32_t>(first.size());
    const auto secondSize = static_cast<std::uint32_t>(second.size());
    const std::vector<TSpeechTableEntry> table{{0, firstSize}, {0, 40}, {firstSize, 40}, {firstSize, secondSize}};
    cases.push_back({.Name = "SameOffsetTwiceInOneFile",
                     .Inputs = {.Files = {{"s.clu", SpeechFile(table, Join({first, second}))}}},
                     .Arguments = {"s.clu"},
                     .Stdout = FromLine("s.clu") + SampleLine(0, firstSize, PlainWave(kTone).size()) +
                               SampleLine(0, 40, 0) + SampleLine(firstSize, 40, 0) +
                               SampleLine(firstSize, secondSize, PlainWave(kNoise).size()),
                     .Outputs = {{WavName(0), {}}, {WavName(firstSize), PlainWave(kNoise)}}});
  }
  // Stored bytes without a "data" tag, and stored bytes that end with it:
  // each has its line with 0 bytes and an empty file, which replaces a
  // longer file of that name from before the run.
  {
    const TBytes noTag = Text("no tag in these bytes");
    const TBytes tagAtTheEnd = Join({Text("RIFF"), TBytes(4, 0), Text("WAVEdata")});
    const TBytes afterwards = StoredWave(kShort);
    const auto a = static_cast<std::uint32_t>(noTag.size());
    const auto b = static_cast<std::uint32_t>(tagAtTheEnd.size());
    const auto c = static_cast<std::uint32_t>(afterwards.size());
    cases.push_back({.Name = "SamplesWithoutData",
                     .Inputs = {.Files = {{"s.clu", SpeechFile({{0, a}, {a, b}, {a + b, c}},
                                                               Join({noTag, tagAtTheEnd, afterwards}))},
                                          {WavName(0), PseudoRandomBytes(5000, 3)}}},
                     .Arguments = {"s.clu"},
                     .Stdout = FromLine("s.clu") + SampleLine(0, a, 0) + SampleLine(a, b, 0) +
                               SampleLine(a + b, c, PlainWave(kShort).size()),
                     .Outputs = {{WavName(0), {}}, {WavName(a), {}}, {WavName(a + b), PlainWave(kShort)}}});
  }
  // Cluster files in another directory: the files go to the working directory.
  cases.push_back({.Name = "OutputsGoToTheWorkingDirectory",
                   .Inputs = {.Files = {{"archive/speech/s.clu", four.Bytes}}},
                   .Arguments = {ProgramPath("archive/speech/*.clu")},
                   .Stdout = four.Stdout(ProgramPath("archive/speech/s.clu")),
                   .Outputs = four.Outputs});
  return cases;
}

// ---- Reading a sample fails: status 1, the sample's line stays unfinished
// and no file is made for it; earlier files stay
std::vector<TToolCase> SampleReadFailureCases() {
  std::vector<TToolCase> cases;
  {
    const TBytes first = StoredWave(kShort);
    const TBytes second = StoredWave(kNoise);
    const auto firstSize = static_cast<std::uint32_t>(first.size());
    const auto secondSize = static_cast<std::uint32_t>(second.size());
    const TBytes data = Join({first, second});
    const std::uint32_t dataOffset = 8 + 2 * 8;
    const std::string firstLine =
        FromLine(ProgramPath("speech/s.clu")) + SampleLine(0, firstSize, PlainWave(kShort).size());
    const TNamedBytes firstOutput{{WavName(0), PlainWave(kShort)}};
    struct TBadEntry {
      const char* Name;
      TSpeechTableEntry Entry;
    };
    const std::vector<TBadEntry> bad{
        {"SampleOneBytePastTheEnd", {firstSize, secondSize + 1}},
        {"SampleStartsAfterTheEnd", {firstSize + secondSize + 10, 1}},
        {"PositionOf2To31", {0x80000000u - dataOffset, 1}},
        {"PositionOfAllOnes", {0xFFFFFFFFu - dataOffset, 1}},
    };
    for (const TBadEntry& c : bad)
      cases.push_back({.Name = c.Name,
                       .Inputs = {.Files = {{"speech/s.clu", SpeechFile({{0, firstSize}, c.Entry}, data)}}},
                       .Arguments = {ProgramPath("speech/*.clu")},
                       .Status = 1,
                       .Stdout = firstLine + OpenSampleLine(c.Entry.Offset, c.Entry.Size),
                       .Outputs = firstOutput,
                       .ReportNames = {ProgramPath("speech/s.clu")}});
  }
  // DataOffset at the end of the file is valid, but leaves nothing to read.
  cases.push_back({.Name = "NothingAfterTheTable",
                   .Inputs = {.Files = {{"s.clu", SpeechFile({{0, 0}, {0, 1}}, {})}}},
                   .Arguments = {"s.clu"},
                   .Status = 1,
                   .Stdout = FromLine("s.clu") + OpenSampleLine(0, 1),
                   .ReportNames = {"s.clu"}});
  // A table entry claiming 4 GiB in a 1 KiB file is refused before any room
  // is asked for: the report is about the end of the file, not about memory
  // that the limit would refuse.
  cases.push_back({.Name = "LargestSizeInOneGiB",
                   .Inputs = {.Files = {{"s.clu", SpeechFile({{0, 0xFFFFFFFF}}, PseudoRandomBytes(1024 - 16, 4))}}},
                   .Arguments = {"s.clu"},
                   .Options = {.AddressSpaceLimit = kOneGiB},
                   .Status = 1,
                   .Stdout = FromLine("s.clu") + OpenSampleLine(0, 0xFFFFFFFF),
                   .ReportNames = {"s.clu", "end of file"}});
  // A declared data size that makes the decoded image 2^31 bytes or more (or
  // more than 32 bits can count), or one that cannot be allocated.
  {
    const TBytes first = StoredWave(kShort);
    const auto firstSize = static_cast<std::uint32_t>(first.size());
    struct THugeData {
      const char* Name;
      std::uint32_t Declared;
      std::uint64_t AddressSpace;
    };
    const std::vector<THugeData> huge{
        {"DecodedImageOf2To31", 0x80000000u - 44, 0},
        {"DecodedImageBeyond32Bits", 0xFFFFFFFF, 0},
        {"DecodedImageCannotBeAllocated", 0x7FFFFFFFu - 44, kOneGiB},
    };
    for (const THugeData& c : huge) {
      const TBytes stored = WaveImage(EncodeRLE(kNoise), c.Declared);
      const auto size = static_cast<std::uint32_t>(stored.size());
      cases.push_back(
          {.Name = c.Name,
           .Inputs = {.Files = {{"s.clu", SpeechFile({{0, firstSize}, {firstSize, size}}, Join({first, stored}))}}},
           .Arguments = {"s.clu"},
           .Options = {.AddressSpaceLimit = c.AddressSpace},
           .Status = 1,
           .Stdout =
               FromLine("s.clu") + SampleLine(0, firstSize, PlainWave(kShort).size()) + OpenSampleLine(firstSize, size),
           .Outputs = {{WavName(0), PlainWave(kShort)}},
           .ReportNames = {"s.clu"}});
    }
  }
  return cases;
}

// ---- A table that cannot be allocated, positioned to or read ends the run
// before the file's line
std::vector<TToolCase> BadTableCases() {
  std::vector<TToolCase> cases;
  {
    struct TBadTable {
      const char* Name;
      std::uint32_t DataOffset;
      std::uint32_t TableOffset;
      std::uint64_t AddressSpace;
    };
    const std::vector<TBadTable> bad{
        {"TableOf2GiBInA1KiBFile", 0x80000000, 8, 0},
        {"TableOf4GiBInA1KiBFile", 0xFFFFFFFF, 8, 0},
        {"TableOf2GiBInOneGiB", 0x80000000, 8, kOneGiB},
        {"TableAtPosition2To31", 0xFFFFFFFF, 0x80000000, 0},
    };
    const TBytes rest = PseudoRandomBytes(1016, 5);  // a file of 1 KiB
    for (const TBadTable& c : bad) {
      TToolCase badTable{.Name = c.Name,
                         .Inputs = {.Files = {{"speech/s.clu", SpeechHeader(c.DataOffset, c.TableOffset, rest)}}},
                         .Arguments = {ProgramPath("speech/s.clu")},
                         .Options = {.AddressSpaceLimit = c.AddressSpace},
                         .Status = 1,
                         .Stdout = "",
                         .ReportNames = {ProgramPath("speech/s.clu")}};
      // A table that runs past the end is a short read on every machine,
      // found before its room is reserved.
      if (c.TableOffset < 0x80000000) badTable.ReportNames.push_back("unexpected end of file");
      cases.push_back(badTable);
    }
  }
#ifdef __linux__
  // A read that the system refuses (reading a process's own memory at
  // address 0 fails with an input/output error) is not a short file.
  cases.push_back({.Name = "ReadErrorInTheHeader",
                   .Inputs = {.Symlinks = {{"x.clu", "/proc/self/mem"}}},
                   .Arguments = {"*.clu"},
                   .Status = 1,
                   .Stdout = "",
                   .ReportNames = {"x.clu"}});
#endif
  return cases;
}

// ---- Output that cannot be written: the line is complete by then
std::vector<TToolCase> UnwritableOutputCases() {
  const TSpeech four = FourSamples();
  const TInputs fourInputs{.Files = {{"s.clu", four.Bytes}}};
  std::vector<TToolCase> cases;
  {
    const TSpeech two = MakeSpeech({kShort, kNoise});
    const std::uint32_t second = two.Table[1].Offset;
    cases.push_back({.Name = "OutputNameTakenByADirectory",
                     .Inputs = {.Directories = {WavName(second)}, .Files = {{"s.clu", two.Bytes}}},
                     .Arguments = {"s.clu"},
                     .Status = 1,
                     .Stdout = two.Stdout("s.clu"),
                     .Outputs = {two.Outputs[0]},
                     .ReportNames = {WavName(second)}});
  }
  // The cluster file itself would be the output: it is not replaced.
  {
    const TSpeech one = MakeSpeech({kTone});
    cases.push_back({.Name = "OutputWouldBeTheOpenClusterFile",
                     .Inputs = {.Files = {{WavName(0), one.Bytes}}},
                     .Arguments = {"*.wav"},
                     .Status = 1,
                     .Stdout = one.Stdout(WavName(0)),
                     .ReportNames = {WavName(0)}});
    // A hard link to it is the same file.
    cases.push_back({.Name = "OutputWouldBeTheOpenClusterFileThroughAHardLink",
                     .Inputs = {.Files = {{"speech/s.clu", one.Bytes}}, .HardLinks = {{WavName(0), "speech/s.clu"}}},
                     .Arguments = {ProgramPath("speech/*.clu")},
                     .Status = 1,
                     .Stdout = one.Stdout(ProgramPath("speech/s.clu")),
                     .ReportNames = {WavName(0)},
                     .NotOnWindows = "wine cannot make hard links"});
    // A symbolic link to it is only a name, and is replaced.
    cases.push_back({.Name = "SymlinkToTheOpenClusterFileIsReplaced",
                     .Inputs = {.Files = {{"speech/s.clu", one.Bytes}}, .Symlinks = {{WavName(0), "speech/s.clu"}}},
                     .Arguments = {"speech/*.clu"},
                     .Stdout = one.Stdout("speech/s.clu"),
                     .Outputs = one.Outputs});
  }
  // Whatever else holds an output's name is replaced by a new file, never
  // written through: what it led to, and its other names, stay as they were.
  {
    const TSpeech one = MakeSpeech({kTone});
    const TBytes victim = Text("a file elsewhere that must not change\n");
    struct TTakenName {
      const char* Name;
      TInputs Taken;  // each holds the name 00000000.wav
      const char* NotOnWindows;
    };
    const std::vector<TTakenName> taken{
        {"SymlinkToAFileElsewhere",
         {.Files = {{"elsewhere/victim", victim}}, .Symlinks = {{WavName(0), "elsewhere/victim"}}},
         ""},
        {"DanglingSymlink", {.Directories = {"elsewhere"}, .Symlinks = {{WavName(0), "elsewhere/new"}}}, ""},
        {"HardLinkToAnotherFile",
         {.Files = {{"backup/old.wav", victim}}, .HardLinks = {{WavName(0), "backup/old.wav"}}},
         "Windows replaces a file in place"},
        {"Fifo", {.Fifos = {WavName(0)}}, ""},
        {"FileOfAnotherUser",
         {.Files = {{WavName(0), victim}}, .ForeignOwned = {WavName(0)}},
         "Windows replaces a file in place"},
    };
    for (const TTakenName& c : taken) {
      TInputs inputs = c.Taken;
      inputs.Files.emplace_back("s.clu", one.Bytes);
      cases.push_back({.Name = std::string("OutputNameTakenBy") + c.Name,
                       .Inputs = inputs,
                       .Arguments = {"s.clu"},
                       .Stdout = one.Stdout("s.clu"),
                       .Outputs = one.Outputs,
                       .NotOnWindows = c.NotOnWindows});
    }
    // Standard output sent to the output's name goes on into the old file.
    cases.push_back({.Name = "StandardOutputOntoAnOutputName",
                     .Inputs = {.Files = {{WavName(0), {}}, {"s.clu", one.Bytes}}},
                     .Arguments = {"s.clu"},
                     .Options = {.StdoutPath = WavName(0)},
                     .Stdout = "",
                     .Outputs = one.Outputs,
                     .NotOnWindows = "Windows replaces a file in place"});
  }
  // A file size limit cuts the second file short: it keeps exactly what the
  // limit let through; the first one, below the limit, is whole.
  {
    const TSpeech two = MakeSpeech({kShort, ToneWithSilence(100000, 6)});
    const TBytes second = two.Outputs[1].second;
    cases.push_back({.Name = "FileSizeLimit",
                     .Inputs = {.Files = {{"s.clu", two.Bytes}}},
                     .Arguments = {"s.clu"},
                     .Options = {.FileSizeLimit = 100000},
                     .Status = 1,
                     .Stdout = two.Stdout("s.clu"),
                     .Outputs = {two.Outputs[0], {two.Outputs[1].first, Slice(second, 0, 100000)}},
                     .ReportNames = {two.Outputs[1].first}});
  }
  // Standard output that cannot be written: a report, not a silent end.
  cases.push_back({.Name = "StdoutFullAfterWrongArguments",
                   .Inputs = fourInputs,
                   .Arguments = {},
                   .Options = {.StdoutPath = "/dev/full"},
                   .Status = 1});
  cases.push_back({.Name = "StdoutFullAfterNotValid",
                   .Inputs = {.Files = {{"x.clu", Text("short")}}},
                   .Arguments = {"x.clu"},
                   .Options = {.StdoutPath = "/dev/full"},
                   .Status = 1});
  cases.push_back({.Name = "StdoutToABrokenPipe",
                   .Inputs = fourInputs,
                   .Arguments = {"*.dat"},
                   .Options = {.StdoutToBrokenPipe = true},
                   .Status = 1});
  return cases;
}

// Every group above, one after another.
std::vector<TToolCase> TollwenCases() {
  std::vector<TToolCase> cases;
  for (const auto group : {CommandLineCases, WalkCases, InvalidClusterCases, ExtractionCases, SampleReadFailureCases,
                           BadTableCases, UnwritableOutputCases})
    for (TToolCase& c : group()) cases.push_back(std::move(c));
  return cases;
}

TEST_P(TollwenCase, Run) {
  RunCase(GetParam(), Tollwen(), "Tollwen");
}

INSTANTIATE_TEST_SUITE_P(Tollwen, TollwenCase, ::testing::ValuesIn(TollwenCases()), CaseName);

// Runs with several matches, whose order is the directory's: the expected
// output is put together in the order in which the directory lists them.
using TollwenWalk = ToolCaseTest;

// Two clusters with a sample at offset 0 each: the one handled later leaves
// its file. A file that is not a speech cluster among them changes nothing.
TEST_F(TollwenWalk, EveryMatchIsHandledAndLaterFilesReplaceEarlierOnes) {
  const TSpeech a = MakeSpeech({kTone, kNoise});
  const TSpeech b = MakeSpeech({kShort});
  TToolCase c{
      .Name = "walk",
      .Inputs = {.Files = {{"speech/a.clu", a.Bytes}, {"speech/b.clu", b.Bytes}, {"speech/bad.clu", Text("bad")}}},
      .Arguments = {ProgramPath("speech/*.clu")}};
  LayOut(c.Inputs);
  c.Inputs = {};
  for (const std::string& name : DirectoryOrder("speech")) {
    const std::string path = ProgramPath("speech/") + name;
    const TSpeech* speech = name == "a.clu" ? &a : name == "b.clu" ? &b : nullptr;
    if (speech == nullptr) {
      c.Stdout += NotValidLine(path);
      continue;
    }
    c.Stdout += speech->Stdout(path);
    for (const auto& [output, bytes] : speech->Outputs) PutOutput(c.Outputs, output, bytes);
  }
  RunCase(c, Tollwen(), "Tollwen");
}

// An old .wav file that the mask matches is reported as not valid and closed
// before the next match is opened, so a sample of that name replaces it
// later in the run. Only an order in which the old file comes first tells
// this from a file left open, so cluster names and creation orders are tried
// until the directory lists the old file first.
TEST_F(TollwenWalk, AMatchedOldWaveFileIsClosedBeforeItIsRewritten) {
  const TSpeech speech = MakeSpeech({kNoise});
  const std::string old = WavName(0);
  const TBytes oldBytes = Text("an old output, matched by the mask");
  std::string cluster;
  bool oldFileComesFirst = false;
  for (int attempt = 0; attempt < 16 && !oldFileComesFirst; ++attempt) {
    std::filesystem::remove(Work / old);
    if (!cluster.empty()) std::filesystem::remove(Work / cluster);
    cluster = std::to_string(attempt) + ".clu";
    if (attempt % 2 == 0) WriteFile(old, oldBytes);
    WriteFile(cluster, speech.Bytes);
    if (attempt % 2 == 1) WriteFile(old, oldBytes);
    const std::vector<std::string> order = DirectoryOrder("");
    oldFileComesFirst = std::find(order.begin(), order.end(), old) < std::find(order.begin(), order.end(), cluster);
  }
  if (!oldFileComesFirst) GTEST_SKIP() << "the directory never listed the old file before the cluster file";
  TToolCase c{.Name = "rewrite", .Arguments = {"*"}, .Outputs = speech.Outputs};
  for (const std::string& name : DirectoryOrder("")) c.Stdout += name == old ? NotValidLine(old) : speech.Stdout(name);
  RunCase(c, Tollwen(), "Tollwen");
}

}  // namespace
