// Tollwen from end to end: every case lays out its speech cluster files, runs
// the built program in a fresh working directory and checks the exit status,
// the exact standard output, the .wav files written and, after a failure,
// the report on standard error. Expected files are plain WAVE images made
// from the samples that were coded into the clusters. The same cases check a
// Windows build under wine (programs.h): those that do not carry over say
// why, and paths across directories are written with the programs' own
// separator (ProgramPath).
#include "programs.h"
#include "run_program.h"
#include "archive_writer.h"
#include "scratch_dir.h"
#include "speech_writer.h"
#include "tool_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::vector<std::string>& Tollwen() {
  static const std::vector<std::string> command = ProgramCommand("TOLLWEN_PATH", TOLLWEN_PATH, EXEC_PREFIX);
  return command;
}

constexpr std::uint64_t kOneGiB = std::uint64_t{1} << 30;

const std::string kIncorrect = Line("Incorrect number of parameters.");

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string WavName(std::uint32_t offset) {
  return Hex8(offset) + ".wav";
}

std::string FromLine(const std::string& path) {
  return Line("Extracting from " + path + " ...");
}

std::string NotValidLine(const std::string& path) {
  return Line(path + " is not a valid speech CLU file.");
}

// The start of a sample's line, as it stands while the sample is read and decoded.
std::string OpenSampleLine(std::uint32_t offset, std::uint32_t size) {
  return "Extracting @" + Hex8(offset) + " (" + std::to_string(size) + " --> ";
}

std::string SampleLine(std::uint32_t offset, std::uint32_t size, std::size_t decoded) {
  return OpenSampleLine(offset, size) + Line(std::to_string(decoded) + " bytes)");
}

TBytes Slice(const TBytes& bytes, std::size_t from, std::size_t count) {
  return TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes bytes;
  for (const TBytes& part : parts) Append(bytes, part);
  return bytes;
}

// Sets the output of a name; a later output of the same name replaces the earlier one.
void PutOutput(TNamedBytes& outputs, const std::string& name, const TBytes& bytes) {
  std::erase_if(outputs, [&](const auto& output) { return output.first == name; });
  outputs.emplace_back(name, bytes);
}

// A speech cluster laid out by hand: the two offsets, gap, the table as
// given, then data, so that DataOffset is 8 + gap + 8 entries.
TBytes SpeechFile(const std::vector<TSpeechTableEntry>& table, const TBytes& data, const TBytes& gap = {}) {
  TBytes bytes;
  const auto tableOffset = static_cast<std::uint32_t>(8 + gap.size());
  PutLE32(bytes, static_cast<std::uint32_t>(tableOffset + 8 * table.size()));
  PutLE32(bytes, tableOffset);
  Append(bytes, gap);
  for (const TSpeechTableEntry& entry : table) {
    PutLE32(bytes, entry.Offset);
    PutLE32(bytes, entry.Size);
  }
  Append(bytes, data);
  return bytes;
}

// Just the two offsets and what follows them.
TBytes SpeechHeader(std::uint32_t dataOffset, std::uint32_t tableOffset, const TBytes& rest) {
  TBytes bytes;
  PutLE32(bytes, dataOffset);
  PutLE32(bytes, tableOffset);
  Append(bytes, rest);
  return bytes;
}

// A valid cluster of coded samples and what extracting it gives: the sample
// lines in table order and the files.
struct TSpeech {
  TBytes Bytes;
  std::vector<TSpeechTableEntry> Table;
  std::string Lines;
  TNamedBytes Outputs;

  std::string Stdout(const std::string& path) const { return FromLine(path) + Lines; }
};

// Codes every sample (every other one with zero control words) into a
// cluster; an empty sample makes an empty slot.
TSpeech MakeSpeech(const std::vector<TBytes>& samples, std::uint32_t gap = 0, bool reversed = false) {
  std::vector<TBytes> stored;
  for (std::size_t k = 0; k < samples.size(); ++k)
    stored.push_back(samples[k].empty() ? TBytes{} : StoredWave(samples[k], k % 2 == 1));
  const TSpeechCluster cluster = SpeechClusterImage(stored, gap, reversed);
  TSpeech speech{.Bytes = cluster.Bytes, .Table = cluster.Table};
  for (std::size_t k = 0; k < samples.size(); ++k) {
    if (samples[k].empty()) continue;
    const TSpeechTableEntry& entry = cluster.Table[k];
    const TBytes plain = PlainWave(samples[k]);
    speech.Lines += SampleLine(entry.Offset, entry.Size, plain.size());
    PutOutput(speech.Outputs, WavName(entry.Offset), plain);
  }
  return speech;
}

// Test signals: a tone with silences (runs and literals), noise (literals
// only), a few samples, and one value held longer than one run can hold.
const TBytes kTone = ToneWithSilence(5000, 1);
const TBytes kNoise = PseudoRandomBytes(800, 2);
const TBytes kShort = ToneWithSilence(3, 3);
const TBytes kLongRun = TBytes(70000, 0x5A);

std::vector<TToolCase> TollwenCases() {
  const TSpeech four = MakeSpeech({kTone, kNoise, kShort, kLongRun}, 0, true);
  const TInputs fourInputs{.Files = {{"s.clu", four.Bytes}}};
  std::vector<TToolCase> cases;

  // ---- The command line

  cases.push_back({.Name = "NoArguments", .Inputs = fourInputs, .Arguments = {}, .Stdout = kIncorrect});
  cases.push_back({.Name = "TwoArguments", .Inputs = fourInputs, .Arguments = {"s.clu", "s.clu"}, .Stdout = kIncorrect});
  // Empty arguments are dropped before counting.
  cases.push_back({.Name = "OnlyEmptyArguments", .Inputs = fourInputs, .Arguments = {"", ""}, .Stdout = kIncorrect});
  cases.push_back({.Name = "TwoArgumentsBesidesAnEmptyOne",
                   .Inputs = fourInputs,
                   .Arguments = {"s.clu", "", "s.clu"},
                   .Stdout = kIncorrect});
  cases.push_back({.Name = "EmptyArgumentsAroundTheMask",
                   .Inputs = fourInputs,
                   .Arguments = {"", "s.clu", ""},
                   .Stdout = four.Stdout("s.clu"),
                   .Outputs = four.Outputs});

  // ---- The walk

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

  // ---- Files that are not speech clusters: one line each, status 0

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

  // ---- Extraction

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
    const std::vector<TSpeechTableEntry> table{{0, 0},          {0, firstSize}, {0x500, 0},
                                               {0xFFFFFFF0, 0}, {firstSize, secondSize}, {7, 0}};
    cases.push_back({.Name = "EmptySlotsAreSkipped",
                     .Inputs = {.Files = {{"s.clu", SpeechFile(table, Join({first, second}))}}},
                     .Arguments = {"s.clu"},
                     .Stdout = FromLine("s.clu") + SampleLine(0, firstSize, PlainWave(kShort).size()) +
                               SampleLine(firstSize, secondSize, PlainWave(kNoise).size()),
                     .Outputs = {{WavName(0), PlainWave(kShort)}, {WavName(firstSize), PlainWave(kNoise)}}});
  }
  // Nothing but empty slots: the file's line alone.
  cases.push_back({.Name = "AllSlotsEmpty",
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
    cases.push_back({.Name = "WrappingPosition",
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

  // ---- Reading a sample fails: status 1, the sample's line stays unfinished
  // and no file is made for it; earlier files stay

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
      cases.push_back({.Name = c.Name,
                       .Inputs = {.Files = {{"s.clu", SpeechFile({{0, firstSize}, {firstSize, size}},
                                                                  Join({first, stored}))}}},
                       .Arguments = {"s.clu"},
                       .Options = {.AddressSpaceLimit = c.AddressSpace},
                       .Status = 1,
                       .Stdout = FromLine("s.clu") + SampleLine(0, firstSize, PlainWave(kShort).size()) +
                                 OpenSampleLine(firstSize, size),
                       .Outputs = {{WavName(0), PlainWave(kShort)}},
                       .ReportNames = {"s.clu"}});
    }
  }

  // ---- A table that cannot be allocated, positioned to or read ends the run
  // before the file's line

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

  // ---- Output that cannot be written: the line is complete by then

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
        {"SymlinkToAFileElsewhere", {.Files = {{"elsewhere/victim", victim}}, .Symlinks = {{WavName(0), "elsewhere/victim"}}}, ""},
        {"DanglingSymlink", {.Directories = {"elsewhere"}, .Symlinks = {{WavName(0), "elsewhere/new"}}}, ""},
        {"HardLinkToAnotherFile", {.Files = {{"backup/old.wav", victim}}, .HardLinks = {{WavName(0), "backup/old.wav"}}},
         "Windows replaces a file in place"},
        {"Fifo", {.Fifos = {WavName(0)}}, ""},
        {"FileOfAnotherUser", {.Files = {{WavName(0), victim}}, .ForeignOwned = {WavName(0)}},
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

class TollwenCase : public ToolCaseTest, public ::testing::WithParamInterface<TToolCase> {};

TEST_P(TollwenCase, Run) {
  RunCase(GetParam(), Tollwen(), "Tollwen");
}

INSTANTIATE_TEST_SUITE_P(Tollwen, TollwenCase, ::testing::ValuesIn(TollwenCases()),
                         [](const ::testing::TestParamInfo<TToolCase>& param) { return param.param.Name; });

// What only Windows builds have, run under wine, where the drive Z: is the
// Unix root and the working directory is the current one of that drive.
std::vector<TToolCase> TollwenWindowsCases() {
  const TSpeech speech = MakeSpeech({kTone, kShort});
  std::vector<TToolCase> cases;
  // A drive, a directory and a backslash: the prefix ends with the backslash.
  cases.push_back({.Name = "DriveRelativeMaskWithADirectory",
                   .Inputs = {.Files = {{"speech/s.clu", speech.Bytes}}},
                   .Arguments = {"Z:speech\\*.clu"},
                   .Stdout = speech.Stdout("Z:speech\\s.clu"),
                   .Outputs = speech.Outputs});
  // After a slash, the search finds speech/s.clu, but the match is opened by
  // its bare name in the working directory.
  cases.push_back({.Name = "SlashIsNoSeparator",
                   .Inputs = {.Files = {{"speech/s.clu", speech.Bytes}}},
                   .Arguments = {"speech/*.clu"},
                   .Stdout = Line("s.clu not accessible")});
  // A mask that names a directory, given with backslashes.
  cases.push_back({.Name = "MaskNamesADirectoryAfterABackslash",
                   .Inputs = {.Files = {{"archive/speech/s.clu", speech.Bytes}}},
                   .Arguments = {"archive\\speech"},
                   .Stdout = Line("archive\\speech not found")});
  // Names match without regard to case; the path has the directory's spelling.
  cases.push_back({.Name = "MaskIgnoresCase",
                   .Inputs = {.Files = {{"s.clu", speech.Bytes}}},
                   .Arguments = {"S.CLU"},
                   .Stdout = speech.Stdout("s.clu"),
                   .Outputs = speech.Outputs});
  for (TToolCase& c : cases) c.WindowsOnly = true;
  return cases;
}

INSTANTIATE_TEST_SUITE_P(TollwenWindows, TollwenCase, ::testing::ValuesIn(TollwenWindowsCases()),
                         [](const ::testing::TestParamInfo<TToolCase>& param) { return param.param.Name; });

// Runs with several matches, whose order is the directory's: the expected
// output is put together in the order in which the directory lists them.
using TollwenWalk = ToolCaseTest;

// Two clusters with a sample at offset 0 each: the one handled later leaves
// its file. A file that is not a speech cluster among them changes nothing.
TEST_F(TollwenWalk, EveryMatchIsHandledAndLaterFilesReplaceEarlierOnes) {
  const TSpeech a = MakeSpeech({kTone, kNoise});
  const TSpeech b = MakeSpeech({kShort});
  TToolCase c{.Name = "walk",
              .Inputs = {.Files = {{"speech/a.clu", a.Bytes},
                                   {"speech/b.clu", b.Bytes},
                                   {"speech/bad.clu", Text("bad")}}},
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
// later in the run. Every order is checked, but only one in which the old
// file comes first shows the fault, so cluster names and creation orders
// are tried until the directory lists the old file first.
TEST_F(TollwenWalk, AMatchedOldWaveFileIsClosedBeforeItIsRewritten) {
  const TSpeech speech = MakeSpeech({kNoise});
  const std::string old = WavName(0);
  const TBytes oldBytes = Text("an old output, matched by the mask");
  std::string cluster;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::remove(Work / old);
    if (!cluster.empty()) std::filesystem::remove(Work / cluster);
    cluster = std::to_string(attempt) + ".clu";
    if (attempt % 2 == 0) WriteFile(old, oldBytes);
    WriteFile(cluster, speech.Bytes);
    if (attempt % 2 == 1) WriteFile(old, oldBytes);
    const std::vector<std::string> order = DirectoryOrder("");
    if (std::find(order.begin(), order.end(), old) < std::find(order.begin(), order.end(), cluster)) break;
  }
  TToolCase c{.Name = "rewrite", .Arguments = {"*"}, .Outputs = speech.Outputs};
  for (const std::string& name : DirectoryOrder(""))
    c.Stdout += name == old ? NotValidLine(old) : speech.Stdout(name);
  RunCase(c, Tollwen(), "Tollwen");
}

}  // namespace
