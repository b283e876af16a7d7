// speech-repack on WAVE files as common editors and converters write them,
// made at run time by sox, espeak-ng and ffmpeg with the options people use:
// each one is taken, and Tollwen's file of its slot is the tool's file up to
// the end of its data, with the same samples when sox reads both; or it is
// refused, the difference of its format named first. A case whose tool is
// not installed is skipped (Debian: sox, espeak-ng, ffmpeg).
#include "archive_writer.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "speech_e2e.h"
#include "speech_writer.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TSlotFormat {
  std::uint16_t Channels = 1;
  std::uint16_t Bits = 16;
  std::uint32_t Rate = 22050;
};

constexpr TSlotFormat kMono16{1, 16, 22050};
constexpr TSlotFormat kMono8{1, 8, 22050};
constexpr TSlotFormat kStereo8{2, 8, 11025};

struct TToolCase {
  std::string Name;
  std::vector<std::string> Tools;  // the programs the command runs
  std::string Command;             // a shell command that writes made.wav in the working folder
  TSlotFormat Slot;                // of the sample it replaces
  // Empty: the file goes through. Else the start of each line of the
  // refusal, after "clustertool: 00000000.wav: ".
  std::vector<std::string> Refused = {};
  // Of the note when something follows its data, after "00000000.wav: stored
  // without the N bytes after its data ("; none when nothing does.
  std::string LeftOut = {};
};

void PrintTo(const TToolCase& c, std::ostream* os) {
  *os << c.Name;
}

// What sox, ffmpeg and espeak-ng make of a sound a few tenths of a second long.
const std::string kSox = "sox -V1 -r 22050 -n ";  // the synthesis at 22050 Hz, so that counts of samples hold
const std::string kFfmpeg = "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:duration=0.2:sample_rate=";
const std::string kSpeech = "'a sample of speech'";

std::string FormatOf(const std::string& rate, const std::string& bits, const std::string& channels,
                     const TSlotFormat& slot) {
  return "its format (tag " + rate + ", " + bits + ", " + channels + ") differs from that of the sample it replaces, " +
         "slot 0 (tag 1, " + std::to_string(slot.Rate) + " Hz, " + std::to_string(slot.Channels) +
         (slot.Channels == 1 ? " channel, " : " channels, ") + std::to_string(slot.Bits) +
         " bits); convert it to the original format, or give --allow-format-change";
}

const std::string kOddLastByte = "its data chunk has an odd size (2205 bytes) and its last byte is ";
const std::string kStreamedData = "its data chunk declares ";
const std::string kStreamedRiff = "its RIFF size field says ";

std::vector<TToolCase> ToolCases() {
  return {
      // sox
      {"SoxSixteenBits", {"sox"}, kSox + "-b 16 -c 1 made.wav synth 0.3 sine 300:3000 gain -3", kMono16},
      // sox writes its comment into no chunk of a WAVE file.
      {"SoxWithAComment", {"sox"}, kSox + "-b 16 -c 1 --comment 'edited' made.wav synth 0.3 sine 440", kMono16},
      {"SoxEightBitsStereo", {"sox"}, kSox + "-D -b 8 -c 2 -r 11025 made.wav synth 0.2 sine 440", kStereo8},
      {"SoxEightBitsEvenCount", {"sox"}, kSox + "-D -b 8 -c 1 made.wav synth 2204s sine 440", kMono8},
      // An odd count of 8-bit samples: the pad byte after them is left out;
      // the last sample, here not 0, cannot be coded, and the format is
      // named first.
      {"SoxEightBitsOddCountEndingInZero",
       {"sox"},
       kSox + "-D -b 8 -c 1 made.wav synth 2205s square 10 gain 3",
       kMono8,
       {},
       "its pad byte"},
      {"SoxEightBitsOddCount", {"sox"}, kSox + "-D -b 8 -c 1 made.wav synth 2205s sine 440", kMono8, {kOddLastByte}},
      {"SoxEightBitsOddCountForSixteen",
       {"sox"},
       kSox + "-D -b 8 -c 1 made.wav synth 2205s sine 440",
       kMono16,
       {FormatOf("1", "22050 Hz", "1 channel, 8 bits", kMono16), kOddLastByte}},
      {"SoxOtherRate",
       {"sox"},
       "sox -V1 -n -r 44100 -b 16 -c 1 made.wav synth 0.2 sine 440",
       kMono16,
       {FormatOf("1", "44100 Hz", "1 channel, 16 bits", kMono16)}},
      {"SoxStereo",
       {"sox"},
       kSox + "-b 16 -c 2 made.wav synth 0.2 sine 440",
       kMono16,
       {FormatOf("1", "22050 Hz", "2 channels, 16 bits", kMono16)}},
      {"SoxFloat",
       {"sox"},
       kSox + "-e floating-point -b 32 -c 1 made.wav synth 0.2 sine 440",
       kMono16,
       {FormatOf("3", "22050 Hz", "1 channel, 32 bits", kMono16)}},
      {"SoxTwentyFourBits",
       {"sox"},
       kSox + "-b 24 -c 1 made.wav synth 0.2 sine 440",
       kMono16,
       {FormatOf("65534", "22050 Hz", "1 channel, 24 bits", kMono16)}},
      // Into a pipe, where sox cannot go back to set the sizes.
      {"SoxIntoAPipe",
       {"sox"},
       kSox + "-b 16 -c 1 -t wav - synth 0.2 sine 440 | cat > made.wav",
       kMono16,
       {kStreamedData, kStreamedRiff}},

      // espeak-ng
      {"EspeakNg", {"espeak-ng"}, "espeak-ng -w made.wav " + kSpeech, kMono16},
      {"EspeakNgForEightBits",
       {"espeak-ng"},
       "espeak-ng -w made.wav " + kSpeech,
       kMono8,
       {FormatOf("1", "22050 Hz", "1 channel, 16 bits", kMono8)}},
      {"EspeakNgIntoAPipe",
       {"espeak-ng"},
       "espeak-ng --stdout " + kSpeech + " | cat > made.wav",
       kMono16,
       {kStreamedData, kStreamedRiff}},
      {"EspeakNgConvertedBySox",
       {"espeak-ng", "sox"},
       "espeak-ng -w spoken.wav " + kSpeech + " && sox -V1 spoken.wav -D -r 11025 -b 8 -c 2 made.wav",
       kStereo8},

      // ffmpeg: a LIST chunk before the data, or with -write_peak a levl
      // chunk after it.
      {"Ffmpeg", {"ffmpeg"}, kFfmpeg + "22050 -ac 1 made.wav", kMono16},
      {"FfmpegEightBits", {"ffmpeg"}, kFfmpeg + "22050 -ac 1 -c:a pcm_u8 made.wav", kMono8},
      {"FfmpegWithTags",
       {"ffmpeg"},
       kFfmpeg + "22050 -ac 1 -metadata title=Edited -metadata comment=kept made.wav",
       kMono16},
      {"FfmpegBitExact", {"ffmpeg"}, kFfmpeg + "22050 -ac 1 -bitexact made.wav", kMono16},
      {"FfmpegBroadcastWave", {"ffmpeg"}, kFfmpeg + "22050 -ac 1 -write_bext 1 made.wav", kMono16},
      {"FfmpegRf64Auto", {"ffmpeg"}, kFfmpeg + "22050 -ac 1 -rf64 auto made.wav", kMono16},
      {"FfmpegPeakChunk",
       {"ffmpeg"},
       kFfmpeg + "22050 -ac 1 -write_peak on made.wav",
       kMono16,
       {},
       "the chunk \"levl\""},
      {"FfmpegOtherRate",
       {"ffmpeg"},
       kFfmpeg + "44100 -ac 1 made.wav",
       kMono16,
       {FormatOf("1", "44100 Hz", "1 channel, 16 bits", kMono16)}},
      {"FfmpegIntoAPipe",
       {"ffmpeg"},
       kFfmpeg + "22050 -ac 1 -f wav - | cat > made.wav",
       kMono16,
       {kStreamedData, kStreamedRiff}},
  };
}

// Whether program is a file in one of the folders of PATH.
bool Installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path == nullptr ? "" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::error_code error;
    if (!folder.empty() && fs::is_regular_file(fs::path(folder) / program, error)) return true;
  }
  return false;
}

// The file up to the end of its data chunk, with the RIFF size of that
// length: what Tollwen is to give back for it. Walks the chunks from the
// RIFF header to the first data chunk.
TBytes UpToTheEndOfItsData(const TBytes& wave) {
  const auto le32 = [&wave](std::size_t at) {
    return static_cast<std::uint32_t>(wave.at(at)) | static_cast<std::uint32_t>(wave.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(wave.at(at + 2)) << 16 | static_cast<std::uint32_t>(wave.at(at + 3)) << 24;
  };
  std::size_t at = 12;
  while (std::string(wave.begin() + static_cast<std::ptrdiff_t>(at),
                     wave.begin() + static_cast<std::ptrdiff_t>(at + 4)) != "data")
    at += 8 + le32(at + 4) + (le32(at + 4) & 1);
  TBytes kept = Slice(wave, 0, at + 8 + le32(at + 4));
  PatchLE32(kept, 4, static_cast<std::uint32_t>(kept.size() - 8));
  return kept;
}

// The lines of text, without their ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class SpeechToolWave : public ScratchDirTest, public testing::WithParamInterface<TToolCase> {
 protected:
  // Runs a shell command in the working folder; its status, and what it said.
  TRunResult Shell(const std::string& command) const {
    TRunOptions options;
    options.WorkingDirectory = Work.string();
    return RunProgram({"sh"}, {"-c", command}, options);
  }
};

TEST_P(SpeechToolWave, GoesThroughOrIsRefusedWithTheDifference) {
  const TToolCase& c = GetParam();
  for (const std::string& tool : c.Tools)
    if (!Installed(tool))
      GTEST_SKIP() << "no " << tool << " here to make the file (Debian: apt-get install " << tool << ")";
  const TRunResult made = Shell(c.Command);
  ASSERT_EQ(made.ExitStatus, 0) << c.Command << "\n" << made.Stderr;
  const TBytes wave = ReadFile("made.wav");

  const TSlotFormat& slot = c.Slot;
  const TBytes original = Wave(SpeechBursts(2000, 1, slot.Channels, slot.Bits), slot.Channels, slot.Bits, slot.Rate);
  const TBytes stored = StoredImage(original);
  WriteFile("c.clu", SpeechFile({{0, static_cast<std::uint32_t>(stored.size())}}, stored));
  WriteFile("rep/00000000.wav", wave);
  const TRunResult result = RunClustertoolIn(Work, {"speech-repack", "c.clu", "rep", "out"});

  if (!c.Refused.empty()) {
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Stdout, "");
    const std::vector<std::string> lines = Lines(result.Stderr);
    ASSERT_EQ(lines.size(), c.Refused.size() + 1) << result.Stderr;
    for (std::size_t i = 0; i < c.Refused.size(); ++i)
      EXPECT_TRUE(lines[i].starts_with("clustertool: 00000000.wav: " + c.Refused[i]))
          << lines[i] << "\ndoes not start with\n"
          << c.Refused[i];
    EXPECT_EQ(lines.back(), "clustertool: nothing written");
    EXPECT_FALSE(fs::exists(Work / "out"));
    return;
  }
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  const std::vector<std::string> lines = Lines(result.Stdout);
  ASSERT_FALSE(lines.empty());
  if (c.LeftOut.empty()) {
    EXPECT_EQ(lines.front().find("stored without"), std::string::npos) << result.Stdout;
  } else {
    const std::size_t after = wave.size() - UpToTheEndOfItsData(wave).size();
    const std::string start = "00000000.wav: stored without the " + std::to_string(after) +
                              (after == 1 ? " byte" : " bytes") + " after its data (" + c.LeftOut + "), which " +
                              (after == 1 ? "holds" : "hold") + " no sound";
    EXPECT_TRUE(lines.front().starts_with(start)) << lines.front() << "\ndoes not start with\n" << start;
  }
  MakeDirectory("t");
  const TBytes image = UpToTheEndOfItsData(wave);
  ExpectTollwenGives(Work / "t", "../out/c.clu", ReadTable(ReadFile("out/c.clu")), {image});
  // And sox reads the same samples from both.
  if (Installed("sox") && fs::exists(Work / "t" / "00000000.wav")) {
    const TRunResult raw = Shell("sox -V1 made.wav -t raw made.raw && sox -V1 t/00000000.wav -t raw back.raw");
    ASSERT_EQ(raw.ExitStatus, 0) << raw.Stderr;
    EXPECT_EQ(ReadFile("back.raw"), ReadFile("made.raw"));
    EXPECT_FALSE(ReadFile("made.raw").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(SpeechRepack, SpeechToolWave, testing::ValuesIn(ToolCases()),
                         [](const testing::TestParamInfo<TToolCase>& param) { return param.param.Name; });

}  // namespace
