// clustertool speech-list from end to end: the exact table, tab-separated
// listing and JSON document of a small cluster that has a slot of every
// kind, and the command line and the files it refuses.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "json_syntax.h"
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

// Runs speech-list on small clusters written into the scratch folder and checks its exit status
// and output against text spelled out by hand. One cluster, from EveryKindOfSlot, serves the
// table, the tab-separated listing and the JSON document, so the expectations describe the same
// nine slots and a change to that cluster must be carried into each of them. The refusal test uses
// it too, as valid input for wrong command lines; the empty and the malformed clusters are made
// where they are needed.
class SpeechList : public ScratchDirTest {
 protected:
  // Running inside the scratch folder lets the tests pass bare file names, which the JSON document
  // repeats in its "cluster" member.
  TRunResult Run(const std::vector<std::string>& arguments) const { return RunClustertoolIn(Work, arguments); }
};

TEST_F(SpeechList, ShowsEverySlotInTableOrder) {
  WriteFile("voices.clu", EveryKindOfSlot());
  const TRunResult table = Run({"speech-list", "voices.clu"});
  // Slots that cannot be decoded are a matter for the STATUS column: they neither fail the run nor
  // put a line on standard error.
  EXPECT_EQ(table.ExitStatus, 0) << table.Stderr;
  EXPECT_EQ(table.Stderr, "");
  // DURATION is the decoded size less a 44-byte header, over the bytes per second: slot 0 gives
  // (4454 - 44) / (22050 * 2) = 0.100. The totals count a repeated offset once for each slot, so
  // the 60 bytes of slots 0 and 3 are in the 261 twice, and the decoded total includes the slot
  // that is too large. Slot 1 has offset 0 as well but no asterisk, because it is empty.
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
                       "9 slots, 261 bytes stored, 2147494873 bytes decoded",
                       "* offset of more than one slot: Tollwen writes the last of them; speech-repack gives all "
                       "one replacement"}));

  // The same slots for a program to read: no padding, no totals and no footnote, with the asterisk
  // turned into a "repeated" column of its own.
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

// Numbers as numbers, null for what a slot does not have (the name of an
// empty slot too), the status and mark as in the table.
TEST_F(SpeechList, JsonDocumentOfEverySlot) {
  WriteFile("voices.clu", EveryKindOfSlot());
  // Shared by the slots without wave parameters: 1, 4, 5, 7 and 8. Slot 5 is among them although
  // it is "ok" and decodes to 24 bytes.
  const std::string none = R"("rate":null,"channels":null,"bits":null,"duration":null)";
  // Offsets are decimal here while names keep the hexadecimal form, so offset 60 goes with
  // 0000003C.wav.
  const std::string expected = ToolLine(
      R"({"cluster":"voices.clu","slots":[)"
      R"({"slot":0,"offset":0,"name":"00000000.wav","stored":60,"decoded":4454,"rate":22050,"channels":1,"bits":16,)"
      R"("duration":0.100,"status":"ok","repeated":true},)"
      R"({"slot":1,"offset":0,"name":null,"stored":0,"decoded":null,)" +
      none +
      R"(,"status":"empty","repeated":false},)"
      R"({"slot":2,"offset":60,"name":"0000003C.wav","stored":48,"decoded":2250,"rate":11025,"channels":2,)"
      R"("bits":8,"duration":0.100,"status":"ok","repeated":false},)"
      R"({"slot":3,"offset":0,"name":"00000000.wav","stored":60,"decoded":4454,"rate":22050,"channels":1,)"
      R"("bits":16,"duration":0.100,"status":"ok","repeated":true},)"
      R"({"slot":4,"offset":108,"name":"0000006C.wav","stored":11,"decoded":0,)" +
      none +
      R"(,"status":"no data","repeated":false},)"
      R"({"slot":5,"offset":119,"name":"00000077.wav","stored":24,"decoded":24,)" +
      none +
      R"(,"status":"ok","repeated":false},)"
      R"({"slot":6,"offset":143,"name":"0000008F.wav","stored":44,"decoded":2147483691,"rate":22050,)"
      R"("channels":1,"bits":16,"duration":48695.774,"status":"too large","repeated":false},)"
      R"({"slot":7,"offset":187,"name":"000000BB.wav","stored":10,"decoded":null,)" +
      none +
      R"(,"status":"past end","repeated":false},)"
      R"({"slot":8,"offset":2147483648,"name":"80000000.wav","stored":4,"decoded":null,)" +
      none + R"(,"status":"beyond 2 GiB","repeated":false}]})");
  // Checks the expectation itself first, since a comma or brace lost between the joined pieces
  // would otherwise show up as a fault of the tool.
  EXPECT_EQ(JsonDocumentFault(expected, ToolLine("")), "");
  // The option is accepted before and after the file name. The first list spells out its type
  // because the loop cannot deduce one from nested braces alone.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"speech-list", "--json", "voices.clu"}, {"speech-list", "voices.clu", "--json"}}) {
    const TRunResult result = Run(arguments);
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(result.Stderr, "");
    EXPECT_EQ(result.Stdout, expected);
  }
}

// With no rows each column is as wide as its heading, so OFFSET loses the padding that "00000000*"
// needs in the full table. The totals line stays, with zeros.
TEST_F(SpeechList, AnEmptyTableHasItsHeadingAndNoRows) {
  WriteFile("empty.clu", SpeechFile({}, {}));
  const TRunResult table = Run({"speech-list", "empty.clu"});
  EXPECT_EQ(table.ExitStatus, 0);
  EXPECT_EQ(table.Stdout, ToolLines({"SLOT  OFFSET  STORED  DECODED  RATE  CHANNELS  BITS  DURATION  STATUS",
                                     "0 slots, 0 bytes stored, 0 bytes decoded"}));
  const TRunResult json = Run({"speech-list", "--json", "empty.clu"});
  EXPECT_EQ(json.ExitStatus, 0);
  EXPECT_EQ(json.Stdout, ToolLine(R"({"cluster":"empty.clu","slots":[]})"));
}

TEST_F(SpeechList, RefusesWhatIsNoSpeechClusterAndWrongCommandLines) {
  // A valid cluster, so that the cases naming it can fail through their arguments alone.
  WriteFile("voices.clu", EveryKindOfSlot());
  // Five bytes, fewer than the eight that the two offsets of the header take.
  WriteFile("short.clu", Text("short"));
  // Data offset 8 and table offset 9: the table would begin after the data does.
  WriteFile("table_outside.clu", SpeechHeader(8, 9));
  // Status 2 stands for a wrong command line, 1 for a file that is missing or malformed.
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
    int Status;
    std::string Named;  // in the report
  } cases[] = {
      {"no cluster", {"speech-list"}, 2, "speech-list takes one speech cluster"},
      {"two clusters", {"speech-list", "voices.clu", "voices.clu"}, 2, "speech-list takes one speech cluster"},
      {"an unknown option", {"speech-list", "--compact", "voices.clu"}, 2, "unknown option --compact"},
      {"both listings",
       {"speech-list", "--json", "--tsv", "voices.clu"},
       2,
       "--tsv and --json cannot be given together"},
      {"a missing file as a document", {"speech-list", "--json", "missing.clu"}, 1, "missing.clu"},
      {"a missing file", {"speech-list", "missing.clu"}, 1, "missing.clu"},
      {"shorter than its header", {"speech-list", "short.clu"}, 1, "short.clu: not a valid speech CLU file"},
      {"a table offset beyond the data offset",
       {"speech-list", "table_outside.clu"},
       1,
       "table_outside.clu: not a valid speech CLU file"},
  };
  for (const auto& c : cases) {
    // The cases share the check below, so the trace tells which one failed.
    SCOPED_TRACE(c.Name);
    ExpectRefused(Run(c.Arguments), c.Status, c.Named);
  }
}

}  // namespace
