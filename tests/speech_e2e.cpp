/*
 * Builds the inputs of the speech command tests and checks runs of the real programs against them.
 * WAVE images go through the encoder to become stored samples, which are joined behind a table
 * into cluster bytes; ReadTable takes such bytes apart again. A table read that way, with one
 * decoded image per slot, lets ExpectTollwenGives work out the output and files to expect before
 * it runs Tollwen. Bad fixtures throw, while wrong program results are reported as test failures.
 */
#include "speech_e2e.h"

#include "clustertool_e2e.h"
#include "decoder.h"
#include "encoder.h"
#include "expected_lines.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tollwen_e2e.h"

#include <gtest/gtest.h>
#include <stdexcept>

TRunResult RunClustertoolIn(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  TRunOptions options;
  options.WorkingDirectory = folder.string();
  options.Environment = ProgramEnvironment();
  return RunProgram(Clustertool(), arguments, options);
}

// The four checks are non-fatal, so one run shows every mismatch, with standard error printed
// beside the text checks.
void ExpectRefused(const TRunResult& result, int status, const std::string& named) {
  EXPECT_EQ(result.ExitStatus, status);
  EXPECT_EQ(result.Stdout, "");
  EXPECT_TRUE(result.Stderr.starts_with("clustertool: ")) << result.Stderr;
  EXPECT_NE(result.Stderr.find(named), std::string::npos) << result.Stderr;
}

std::string ToolLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += ToolLine(line);
  return text;
}

TBytes Wave(const TBytes& data, std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
            const TBytes& extraChunks) {
  return WaveImage(data, static_cast<std::uint32_t>(data.size()), channels, rate, extraChunks, bits);
}

TBytes StoredImage(const TBytes& wave) {
  const TWaveCheck check = CheckWave(wave);
  // EncodeSample relies on the check made of these same bytes, so a file with faults must not
  // reach it.
  if (!check.Faults.empty()) throw std::runtime_error("a test WAVE file that the encoder does not take");
  TBuffer stored;
  EncodeSample(wave, check, stored);
  return stored;
}

TBytes DecodedImage(const TBytes& stored) {
  TBuffer decoded;
  if (!DecodeSample(stored, decoded)) throw std::runtime_error("a test sample too large to decode");
  return decoded;
}

namespace {

// Reads little-endian whatever the host's byte order. Each byte is widened to unsigned before its
// shift, so a top byte of 80 or more cannot overflow an int; at() throws past the end.
std::uint32_t Le32At(const TBytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at)) | static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 | static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

}  // namespace

TClusterTable ReadTable(const TBytes& cluster) {
  TClusterTable table{Le32At(cluster, 0), Le32At(cluster, 4), {}};
  // The table has no count of its own: it runs up to DataOffset, and a tail shorter than 8 bytes
  // is not an entry. A table at 8 with data at 80 gives 9 entries.
  for (std::uint32_t at = table.TableOffset; at + 8 <= table.DataOffset; at += 8)
    table.Entries.push_back({Le32At(cluster, at), Le32At(cluster, at + 4)});
  return table;
}

TBytes ClusterOverTheHeader(std::uint32_t tableOffset, const TBytes& firstEntryTail,
                            const std::vector<TSpeechTableEntry>& more, const TBytes& data) {
  // An entry is 8 bytes, so one starting at 4 takes header bytes 4 to 7 and needs exactly 4 more.
  // With one further entry the data then starts at 4 + 8 * 2 = 20.
  if (tableOffset >= 8 || firstEntryTail.size() != tableOffset)
    throw std::runtime_error("a first entry over the header takes a table below 8 and its bytes after the header");
  const auto dataOffset = static_cast<std::uint32_t>(tableOffset + 8 * (1 + more.size()));
  return Join({SpeechHeader(dataOffset, tableOffset, firstEntryTail), SpeechTable(more), data});
}

TBytes EveryKindOfSlot() {
  TBytes a;
  for (std::uint16_t value = 1; value <= 5; ++value) PutLE16(a, value);
  for (int i = 0; i < 2200; ++i) PutLE16(a, 0x0100);
  const TBytes storedA = StoredImage(WaveImage(a, static_cast<std::uint32_t>(a.size())));
  const TBytes storedB = StoredImage(WaveImage(TBytes(2206, 128), 2206, 2, 11025, {}, 8));
  const TBytes storedC = Text("no tag here");
  const TBytes storedD = Join({Text("RIFF"), Le32(16), Text("WAVEdata"), Le32(4), TBytes{0xFE, 0xFF, 1, 2}});
  const TBytes storedE = WaveImage({}, 0x7FFFFFFF);
  // The table below spells out its offsets as numbers, so a change in these coded sizes would
  // shift every later slot.
  EXPECT_EQ(storedA.size(), 60u);
  EXPECT_EQ(storedB.size(), 48u);
  return SpeechFile({{0, 60}, {0, 0}, {60, 48}, {0, 60}, {108, 11}, {119, 24}, {143, 44}, {187, 10}, {0x80000000, 4}},
                    Join({storedA, storedB, storedC, storedD, storedE}));
}

TBytes StoredBytes(const TBytes& cluster, const TClusterTable& table, std::size_t slot) {
  const TSpeechTableEntry& entry = table.Entries.at(slot);
  // Entry offsets count from DataOffset, not from the start of the file: with data at 80, the slot
  // at 60 is read from 140.
  return Slice(cluster, static_cast<std::uint32_t>(table.DataOffset + entry.Offset), entry.Size);
}

void ExpectTollwenGives(const std::filesystem::path& folder, const std::string& cluster, const TClusterTable& table,
                        const std::vector<TBytes>& images) {
  const std::string path = ProgramPath(cluster);
  std::string lines = FromLine(path);
  TTree expected;
  for (std::size_t slot = 0; slot < table.Entries.size(); ++slot) {
    const TSpeechTableEntry& entry = table.Entries[slot];
    // Empty slots give neither line nor file, but still take up an index, so images must keep a
    // place for them.
    if (entry.Size == 0) continue;
    lines += SampleLine(entry, images.at(slot).size());
    expected[WavName(entry.Offset)] = FileNode(images[slot]);
  }
  TRunOptions options;
  options.WorkingDirectory = folder.string();
  options.Environment = ProgramEnvironment();
  const TRunResult result = RunProgram(Tollwen(), {path}, options);
  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_EQ(result.Stdout, lines);
  // Everything in folder is compared, so a cluster file kept inside it would count as a
  // difference.
  const std::string differences = DescribeTreeDifferences(expected, ScanTree(folder));
  EXPECT_EQ(differences, "") << "what Tollwen wrote:\n" << differences;
}
