// clustertool speech-check from end to end, as cases of data: the exact lines
// and JSON documents for whole clusters, cut ones, slots of every kind, files
// that are no speech cluster or cannot be opened, masks that find nothing and
// files that two masks find; and the check of JSON syntax the tests use.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "json_syntax.h"
#include "programs.h"
#include "speech_e2e.h"
#include "speech_writer.h"
#include "tool_case.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  return ToolLines(lines);
}

// A whole cluster, w.clu: slot 0 a 16-bit sample, slot 1 empty, slot 2 an
// 8-bit stereo sample after it.
struct TWhole {
  TBytes A = StoredImage(Wave(SpeechBursts(3000, 1)));
  TBytes B = StoredImage(Wave(SpeechBursts(2000, 2, 2, 8), 2, 8, 11025));
  std::uint32_t OffsetB = static_cast<std::uint32_t>(A.size());
  TBytes Cluster = SpeechFile(
      {{0, static_cast<std::uint32_t>(A.size())}, {0x500, 0}, {OffsetB, static_cast<std::uint32_t>(B.size())}},
      Join({A, B}));
};

std::string Hex8Of(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// The lines and the problems of the document for EveryKindOfSlot() in e.clu.
const std::vector<std::string> kEveryKindLines{
    "e.clu: slot 4 (offset 0000006C, 11 bytes): has no data tag with its size, so Tollwen writes an empty file for it",
    "e.clu: slot 6 (offset 0000008F, 44 bytes): would decode to 2147483691 bytes, but decoded samples end below "
    "2147483648 (2 GiB); Tollwen stops there",
    "e.clu: slot 7 (offset 000000BB, 10 bytes): runs past the end of the file (267 bytes)",
    "e.clu: slot 8 (offset 80000000, 4 bytes): starts at 2147483648 or beyond, where positions end"};
const std::string kEveryKindProblems =
    R"([{"slot":4,"offset":108,"name":"0000006C.wav","stored":11,"status":"no data",)"
    R"("message":"has no data tag with its size, so Tollwen writes an empty file for it"},)"
    R"({"slot":6,"offset":143,"name":"0000008F.wav","stored":44,"status":"too large",)"
    R"("message":"would decode to 2147483691 bytes, but decoded samples end below 2147483648 (2 GiB); Tollwen stops there"},)"
    R"({"slot":7,"offset":187,"name":"000000BB.wav","stored":10,"status":"past end",)"
    R"~("message":"runs past the end of the file (267 bytes)"},)~"
    R"({"slot":8,"offset":2147483648,"name":"80000000.wav","stored":4,"status":"beyond 2 GiB",)"
    R"("message":"starts at 2147483648 or beyond, where positions end"}])";

std::vector<TToolCase> SpeechCheckCases() {
  const TWhole whole;
  const TBytes every = EveryKindOfSlot();
  const std::string sizeA = std::to_string(whole.A.size());
  const std::string sizeB = std::to_string(whole.B.size());
  // Cut inside A: both samples run past the new end.
  const std::size_t dataOffset = 8 + 3 * 8;
  const TBytes cut = Slice(whole.Cluster, 0, dataOffset + 10);
  const std::string cutEnd = std::to_string(cut.size());
  // A data offset with its top bit set passes the header checks, which
  // compare it as a signed number, and then the table runs past the end.
  const TBytes tablePastEnd = SpeechHeader(0x80000010, 8, TBytes(8, 0));
  const std::string notValid = "the file has 5 bytes, fewer than the 8 of its two offsets";

  std::vector<TToolCase> cases;
  cases.push_back({.Name = "Whole",
                   .Inputs = {.Files = {{"w.clu", whole.Cluster}}},
                   .Arguments = {"speech-check", "w.clu"},
                   .Stdout = Lines({"w.clu: ok, 3 slots", "1 speech cluster, 3 slots checked: no problems"})});
  cases.push_back({.Name = "EmptyTable",
                   .Inputs = {.Files = {{"z.clu", SpeechFile({}, {})}}},
                   .Arguments = {"speech-check", "z.clu"},
                   .Stdout = Lines({"z.clu: ok, 0 slots", "1 speech cluster, 0 slots checked: no problems"})});
  cases.push_back({.Name = "CutShort",
                   .Inputs = {.Files = {{"c.clu", cut}}},
                   .Arguments = {"speech-check", "c.clu"},
                   .Status = 1,
                   .Stdout = Lines({"c.clu: slot 0 (offset 00000000, " + sizeA +
                                        " bytes): runs past the end of the file (" + cutEnd + " bytes)",
                                    "c.clu: slot 2 (offset " + Hex8Of(whole.OffsetB) + ", " + sizeB +
                                        " bytes): runs past the end of the file (" + cutEnd + " bytes)",
                                    "1 speech cluster, 3 slots checked: 2 problems"})});
  {
    std::vector<std::string> lines = kEveryKindLines;
    lines.push_back("1 speech cluster, 9 slots checked: 4 problems");
    cases.push_back({.Name = "EveryKindOfSlot",
                     .Inputs = {.Files = {{"e.clu", every}}},
                     .Arguments = {"speech-check", "e.clu"},
                     .Status = 1,
                     .Stdout = Lines(lines)});
  }
  // Masks in order; a file that a later mask finds again, by its name or
  // another path, is checked once.
  {
    std::vector<std::string> lines{"w.clu: ok, 3 slots"};
    lines.insert(lines.end(), kEveryKindLines.begin(), kEveryKindLines.end());
    lines.push_back("2 speech clusters, 12 slots checked: 4 problems");
    cases.push_back({.Name = "SeveralMasksEachFileOnce",
                     .Inputs = {.Files = {{"w.clu", whole.Cluster}, {"e.clu", every}}},
                     .Arguments = {"speech-check", "w.clu", "w?clu", "e.clu", ProgramPath("./w.clu"), "e*"},
                     .Status = 1,
                     .Stdout = Lines(lines)});
  }
  cases.push_back({.Name = "NotASpeechCluster",
                   .Inputs = {.Files = {{"short.clu", Text("short")}, {"w.clu", whole.Cluster}}},
                   .Arguments = {"speech-check", "short.clu", "w.clu"},
                   .Status = 1,
                   .Stdout = Lines({"short.clu: not a valid speech CLU file: " + notValid, "w.clu: ok, 3 slots",
                                    "1 speech cluster, 3 slots checked: 1 problem"})});
  cases.push_back({.Name = "TableRunsPastTheEnd",
                   .Inputs = {.Files = {{"t.clu", tablePastEnd}}},
                   .Arguments = {"speech-check", "t.clu"},
                   .Status = 1,
                   .Stdout = Lines({"t.clu: not a valid speech CLU file: its table would run to offset 2147483664, "
                                    "past the end of the file (16 bytes)",
                                    "0 speech clusters, 0 slots checked: 1 problem"})});
  cases.push_back({.Name = "MaskFindsNothing",
                   .Inputs = {.Files = {{"w.clu", whole.Cluster}}},
                   .Arguments = {"speech-check", "none*.clu", "w.clu", "gone.clu"},
                   .Status = 1,
                   .Stdout = Lines({"none*.clu not found", "w.clu: ok, 3 slots", "gone.clu not found",
                                    "1 speech cluster, 3 slots checked: 2 problems"})});
  cases.push_back({.Name = "OnlyMasksThatFindNothing",
                   .Arguments = {"speech-check", "none*.clu"},
                   .Status = 1,
                   .Stdout = Lines({"none*.clu not found", "0 speech clusters, 0 slots checked: 1 problem"})});
  // A dangling link matches but cannot be opened: the system's reason.
  cases.push_back({.Name = "NotAccessible",
                   .Inputs = {.Files = {{"w.clu", whole.Cluster}}, .Symlinks = {{"gone.clu", "missing"}}},
                   .Arguments = {"speech-check", "gone.clu", "gone.clu", "w.clu"},
                   .Status = 1,
                   .Stdout = Lines({"gone.clu not accessible: No such file or directory", "w.clu: ok, 3 slots",
                                    "1 speech cluster, 3 slots checked: 1 problem"})});
  // A control byte in a name is escaped, in the lines as \xHH, in the
  // document as JSON escapes it.
  cases.push_back({.Name = "ControlByteInAName",
                   .Inputs = {.Files = {{"a\tb.clu", whole.Cluster}}},
                   .Arguments = {"speech-check", "a?b.clu"},
                   .Stdout = Lines({"a\\x09b.clu: ok, 3 slots", "1 speech cluster, 3 slots checked: no problems"}),
                   .NotOnWindows = "Windows file names cannot hold control characters"});
  cases.push_back(
      {.Name = "ControlByteInANameAsJson",
       .Inputs = {.Files = {{"a\tb.clu", whole.Cluster}}},
       .Arguments = {"speech-check", "--json", "a?b.clu"},
       .Stdout = ToolLine(R"({"files":[{"path":"a\u0009b.clu","slots":3,"problems":[],"status":"ok","reason":null}],)"
                          R"("masks_not_found":[],"summary":{"speech_clusters":1,"slots":3,"problems":0}})"),
       .NotOnWindows = "Windows file names cannot hold control characters"});

  // ---- The document: every file once with its problems, the masks that
  // found nothing, the counts of the summary; status 1 as with the lines.
  cases.push_back(
      {.Name = "WholeAsJson",
       .Inputs = {.Files = {{"w.clu", whole.Cluster}}},
       .Arguments = {"speech-check", "--json", "w.clu"},
       .Stdout = ToolLine(R"({"files":[{"path":"w.clu","slots":3,"problems":[],"status":"ok","reason":null}],)"
                          R"("masks_not_found":[],"summary":{"speech_clusters":1,"slots":3,"problems":0}})")});
  cases.push_back(
      {.Name = "EverythingAsJson",
       .Inputs = {.Files = {{"w.clu", whole.Cluster}, {"e.clu", every}, {"short.clu", Text("short")}}},
       .Arguments = {"speech-check", "w.clu", "e.clu", "none*.clu", "short.clu", "w.clu", "gone?.clu", "--json"},
       .Status = 1,
       .Stdout = ToolLine(R"({"files":[{"path":"w.clu","slots":3,"problems":[],"status":"ok","reason":null},)"
                          R"({"path":"e.clu","slots":9,"problems":)" +
                          kEveryKindProblems +
                          R"(,"status":"problems","reason":null},)"
                          R"({"path":"short.clu","slots":null,"problems":[],"status":"not valid","reason":")" +
                          notValid +
                          R"("}],"masks_not_found":["none*.clu","gone?.clu"],)"
                          R"("summary":{"speech_clusters":2,"slots":12,"problems":7}})")});
  cases.push_back(
      {.Name = "NotAccessibleAsJson",
       .Inputs = {.Symlinks = {{"gone.clu", "missing"}}},
       .Arguments = {"speech-check", "--json", "gone.clu"},
       .Status = 1,
       .Stdout = ToolLine(R"({"files":[{"path":"gone.clu","slots":null,"problems":[],)"
                          R"("status":"not accessible","reason":"No such file or directory"}],)"
                          R"("masks_not_found":[],"summary":{"speech_clusters":0,"slots":0,"problems":1}})")});
  // Standard output that cannot be written is a failure, as for every command.
  cases.push_back({.Name = "StdoutFull",
                   .Inputs = {.Files = {{"w.clu", whole.Cluster}}},
                   .Arguments = {"speech-check", "--json", "w.clu"},
                   .Options = {.StdoutPath = "/dev/full"},
                   .Status = 1,
                   .ReportNames = {"standard output"}});
  return cases;
}

class SpeechCheckCase : public ClustertoolCase {};

TEST_P(SpeechCheckCase, Run) {
  RunToolCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(SpeechCheck, SpeechCheckCase, ::testing::ValuesIn(SpeechCheckCases()), CaseName);

// Every document the cases expect is well-formed JSON, so that a case cannot
// pass on a document that no reader takes.
TEST(SpeechCheckJson, EveryExpectedDocumentIsJson) {
  for (const TToolCase& c : SpeechCheckCases()) {
    if (std::find(c.Arguments.begin(), c.Arguments.end(), "--json") == c.Arguments.end() || c.Status == 2 ||
        c.Stdout.empty())
      continue;
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(JsonDocumentFault(c.Stdout, ToolLine("")), "");
  }
}

// The syntax check itself: what it must take and what it must refuse.
TEST(JsonSyntax, TakesDocumentsAndRefusesOthers) {
  const std::vector<std::string> taken{
      "{}",
      R"({"a":[1,-2,0.500,3e+4,true,false,null,"x\u00e9\n\"\\"],"b":{"c":[]}})",
      "{\"caf\xC3\xA9\":\"\xE2\x82\xAC\"}",
  };
  const std::vector<std::string> refused{
      "",
      "[]",
      "{",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({"a":01})",
      R"({"a":1.})",
      R"({"a":tru})",
      R"({"a":"b)",
      "{\"a\":\"\t\"}",
      "{\"a\":\"\xE9\"}",
      R"({"a":"\x"})",
      R"({} {})",
      R"({a:1})",
  };
  for (const std::string& text : taken) EXPECT_EQ(JsonDocumentFault(text + "\n", "\n"), "") << text;
  for (const std::string& text : refused) EXPECT_NE(JsonDocumentFault(text + "\n", "\n"), "") << text;
  EXPECT_NE(JsonDocumentFault("{}", "\n"), "") << "without its line end";
}

}  // namespace
