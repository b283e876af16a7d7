// clustertool speech-list from end to end: the exact table and tab-separated
// listing of a small cluster that has a slot of every kind, and the command
// line and the files it refuses.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "encoder.h"
#include "program_commands.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "speech_e2e.h"
#include "speech_writer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TBytes Stored(const TBytes& wave) {
  TBuffer stored;
  EncodeSample(wave, CheckWave(wave), stored);
  return stored;
}

// Every kind of slot, stored one after another:
//   A at 0: 16-bit mono at 22050 Hz, 2205 frames: five different samples
//     (a literal block of 12 bytes) and 2200 equal ones (a run of 4): 60 bytes
//     stored, 4454 decoded, 0.100 s;
//   B at 60: 8-bit stereo at 11025 Hz, 1103 frames of silence (128): one run,
//     48 bytes stored, 2250 decoded, 0.100 s;
//   C at 108: 11 bytes without a data tag: Tollwen writes an empty file;
//   D at 119: a tag but no format chunk, 24 bytes, 24 decoded;
//   E at 143: a declared data size that makes the decoded image larger than
//     Tollwen makes one;
// and slots that share A's offset, are empty, or lie past the end or beyond 2 GiB.
TBytes EveryKindOfSlot() {
  TBytes a;
  for (std::uint16_t value = 1; value <= 5; ++value) PutLE16(a, value);
  for (int i = 0; i < 2200; ++i) PutLE16(a, 0x0100);
  const TBytes storedA = Stored(WaveImage(a, static_cast<std::uint32_t>(a.size())));
  const TBytes storedB = Stored(WaveImage(TBytes(2206, 128), 2206, 2, 11025, {}, 8));
  const TBytes storedC = Text("no tag here");
  const TBytes storedD = Join({Text("RIFF"), Le32(16), Text("WAVEdata"), Le32(4), TBytes{0xFE, 0xFF, 1, 2}});
  const TBytes storedE = WaveImage({}, 0x7FFFFFFF);
  EXPECT_EQ(storedA.size(), 60u);
  EXPECT_EQ(storedB.size(), 48u);
  return SpeechFile({{0, 60}, {0, 0}, {60, 48}, {0, 60}, {108, 11}, {119, 24}, {143, 44}, {187, 10}, {0x80000000, 4}},
                    Join({storedA, storedB, storedC, storedD, storedE}));
}

class SpeechList : public ScratchDirTest {
 protected:
  TRunResult Run(const std::vector<std::string>& arguments) const { return RunClustertoolIn(Work, arguments); }
};

TEST_F(SpeechList, ShowsEverySlotInTableOrder) {
  WriteFile("voices.clu", EveryKindOfSlot());
  const TRunResult table = Run({"speech-list", "voices.clu"});
  EXPECT_EQ(table.ExitStatus, 0) << table.Stderr;
  EXPECT_EQ(table.Stderr, "");
  EXPECT_EQ(table.Stdout,
            ToolLines({"SLOT  OFFSET     STORED  DECODED     RATE   CHANNELS  BITS  DURATION   STATUS",
                       "0     00000000*  60      4454        22050  1         16    0.100      ok",
                       "1     00000000   0       -           -      -         -     -          empty",
                       "2     0000003C   48      2250        11025  2         8     0.100      ok",
                       "3     00000000*  60      4454        22050  1         16    0.100      ok",
                       "4     0000006C   11      0           -      -         -     -          no data",
                       "5     00000077   24      24          -      -         -     -          ok",
                       "6     0000008F   44      2147483691  22050  1         16    48695.774  too large",
                       "7     000000BB   10      -           -      -         -     -          past end",
                       "8     80000000   4       -           -      -         -     -          beyond 2 GiB",
                       "* offset of more than one slot: Tollwen writes the last of them; speech-repack gives all "
                       "one replacement"}));

  const TRunResult tsv = Run({"speech-list", "--tsv", "voices.clu"});
  EXPECT_EQ(tsv.ExitStatus, 0) << tsv.Stderr;
  EXPECT_EQ(
      tsv.Stdout,
      ToolLines({"slot\toffset\tstored\tdecoded\trate\tchannels\tbits\tduration\tstatus\trepeated",
                 "0\t00000000\t60\t4454\t22050\t1\t16\t0.100\tok\tyes", "1\t00000000\t0\t-\t-\t-\t-\t-\tempty\tno",
                 "2\t0000003C\t48\t2250\t11025\t2\t8\t0.100\tok\tno",
                 "3\t00000000\t60\t4454\t22050\t1\t16\t0.100\tok\tyes", "4\t0000006C\t11\t0\t-\t-\t-\t-\tno data\tno",
                 "5\t00000077\t24\t24\t-\t-\t-\t-\tok\tno",
                 "6\t0000008F\t44\t2147483691\t22050\t1\t16\t48695.774\ttoo large\tno",
                 "7\t000000BB\t10\t-\t-\t-\t-\t-\tpast end\tno", "8\t80000000\t4\t-\t-\t-\t-\t-\tbeyond 2 GiB\tno"}));
}

TEST_F(SpeechList, AnEmptyTableHasOnlyItsHeading) {
  WriteFile("empty.clu", SpeechFile({}, {}));
  const TRunResult table = Run({"speech-list", "empty.clu"});
  EXPECT_EQ(table.ExitStatus, 0);
  EXPECT_EQ(table.Stdout, ToolLine("SLOT  OFFSET  STORED  DECODED  RATE  CHANNELS  BITS  DURATION  STATUS"));
}

TEST_F(SpeechList, RefusesWhatIsNoSpeechClusterAndWrongCommandLines) {
  WriteFile("voices.clu", EveryKindOfSlot());
  WriteFile("short.clu", Text("short"));
  WriteFile("table_outside.clu", SpeechHeader(8, 9));
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
    int Status;
    std::string Named;  // in the report
  } cases[] = {
      {"no cluster", {"speech-list"}, 2, "speech-list takes one speech cluster"},
      {"two clusters", {"speech-list", "voices.clu", "voices.clu"}, 2, "speech-list takes one speech cluster"},
      {"an unknown option", {"speech-list", "--compact", "voices.clu"}, 2, "unknown option --compact"},
      {"a missing file", {"speech-list", "missing.clu"}, 1, "missing.clu"},
      {"shorter than its header", {"speech-list", "short.clu"}, 1, "short.clu: not a valid speech CLU file"},
      {"a table offset beyond the data offset",
       {"speech-list", "table_outside.clu"},
       1,
       "table_outside.clu: not a valid speech CLU file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectRefused(Run(c.Arguments), c.Status, c.Named);
  }
}

}  // namespace
