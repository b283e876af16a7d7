// The whole folder that Tollwen extracts, put back by speech-repack, as cases
// of data: unedited, the cluster comes back byte for byte in both layouts,
// with nothing replaced and no name changed (also for samples that Tollwen
// gives back as no replacement could be: an empty file, one without a format
// chunk, the file of the last of two slots that share an offset); once edited,
// the lines name each sample that Tollwen will name anew, once, and --tsv,
// --json and --quiet print the listing or nothing instead.
#include "archive_writer.h"
#include "clustertool_e2e.h"
#include "json_syntax.h"
#include "program_commands.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "speech_e2e.h"
#include "speech_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string WavName(std::uint32_t offset) {
  char text[13];
  std::snprintf(text, sizeof text, "%08X.wav", static_cast<unsigned>(offset));
  return text;
}

// A path as a JSON string holds it: a Windows build's '\' escaped.
std::string JsonPath(const std::string& path) {
  std::string text;
  for (const char c : path) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return text;
}

// The stored samples of the clusters, and the slots that take them:
//   0, 3: A (16-bit mono), one entry twice;
//   1: empty;
//   2: B (8-bit stereo), and 4: its first 60 bytes, after it, whose decoded
//      image is the file Tollwen leaves under B's name;
//   5: the first 50 bytes of C, and 6: C whole, whose file Tollwen leaves;
//   7: N, 11 bytes without a data tag: Tollwen writes an empty file;
//   8: F, a tag but no format chunk: a file the coder could not take.
struct TSamples {
  TBytes A = StoredImage(Wave(SpeechBursts(3000, 1)));
  TBytes B = StoredImage(Wave(SpeechBursts(2000, 2, 2, 8), 2, 8, 11025));
  TBytes C = StoredImage(Wave(ToneWithSilence(1500, 3)));
  TBytes N = Text("no tag here");
  TBytes F = Join({Text("RIFF"), Le32(16), Text("WAVEdata"), Le32(4), TBytes{0xFE, 0xFF, 1, 2}});
};

std::uint32_t Size(const TBytes& bytes) {
  return static_cast<std::uint32_t>(bytes.size());
}

// The table of the slots above with the samples at these offsets.
std::vector<TSpeechTableEntry> SlotsAt(const TSamples& s, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                       std::uint32_t n, std::uint32_t f) {
  return {{a, Size(s.A)}, {0x500, 0},     {b, Size(s.B)}, {a, Size(s.A)}, {b, 60},
          {c, 50},        {c, Size(s.C)}, {n, Size(s.N)}, {f, Size(s.F)}};
}

// What --compact lays out: each sample once, in the order of the table, right after it.
TBytes CompactLaid(const TSamples& s) {
  const std::uint32_t b = Size(s.A);
  const std::uint32_t c = b + Size(s.B);
  const std::uint32_t n = c + Size(s.C);
  return SpeechFile(SlotsAt(s, 0, b, c, n, n + Size(s.N)), Join({s.A, s.B, s.C, s.N, s.F}));
}

// The samples in the other order, with filler before each and between the
// two offsets and the table.
TBytes AppendLaid(const TSamples& s) {
  const TBytes fill(7, 0xEE);
  const std::uint32_t f = 7;
  const std::uint32_t n = f + Size(s.F) + 7;
  const std::uint32_t c = n + Size(s.N) + 7;
  const std::uint32_t b = c + Size(s.C) + 7;
  const std::uint32_t a = b + Size(s.B) + 7;
  return SpeechFile(SlotsAt(s, a, b, c, n, f), Join({fill, s.F, fill, s.N, fill, s.C, fill, s.B, fill, s.A}),
                    TBytes(12, 0xDD));
}

// cluster with the table entries given and its data area replaced by data.
TBytes Relaid(const TBytes& cluster, const std::vector<TSpeechTableEntry>& entries, const TBytes& data) {
  const TClusterTable table = ReadTable(cluster);
  TBytes bytes = Slice(cluster, 0, table.DataOffset);
  for (std::size_t slot = 0; slot < entries.size(); ++slot) {
    PatchLE32(bytes, table.TableOffset + 8 * slot, entries[slot].Offset);
    PatchLE32(bytes, table.TableOffset + 8 * slot + 4, entries[slot].Size);
  }
  return Join({bytes, data});
}

struct TWholeCase {
  std::string Name;
  TBytes Cluster;                              // c.clu, which Tollwen extracts into wav/
  std::vector<TNamedBytes::value_type> Edits;  // files of wav/ written over
  std::vector<std::string> Options;            // of speech-repack c.clu wav out
  std::string Stdout;
  TBytes Output;  // out/c.clu
};

void PrintTo(const TWholeCase& c, std::ostream* os) {
  *os << c.Name;
}

std::string Summary(const TBytes& output, const std::string& counts) {
  return ToolLine(ProgramPath("out/c.clu") + ": " + std::to_string(output.size()) + " bytes, " + counts);
}

std::vector<TWholeCase> WholeCases() {
  const TSamples s;
  const TBytes compact = CompactLaid(s);
  const TBytes append = AppendLaid(s);
  const TClusterTable compactTable = ReadTable(compact);
  const TClusterTable appendTable = ReadTable(append);
  const auto offset = [](const TClusterTable& table, std::size_t slot) { return table.Entries[slot].Offset; };
  // The slots of first bytes take fewer bytes than their samples have.
  EXPECT_GT(s.B.size(), 60u);
  EXPECT_GT(s.C.size(), 50u);
  std::vector<TWholeCase> cases;

  // ---- Unedited: the cluster as it was, nothing replaced, no line of a new name.
  const std::string none = "0 slots replaced, 0 table entries changed";
  cases.push_back({"UneditedAppend", append, {}, {}, Summary(append, none), append});
  cases.push_back({"UneditedCompact", compact, {}, {"--compact"}, Summary(compact, none), compact});
  cases.push_back(
      {"UneditedAsJson",
       compact,
       {},
       {"--json"},
       ToolLine(R"({"cluster":"c.clu","output":")" + JsonPath(ProgramPath("out/c.clu")) + R"(","bytes":)" +
                std::to_string(compact.size()) + R"(,"slots_replaced":0,"table_entries_changed":0,"renames":[]})"),
       compact});
  cases.push_back({"UneditedAsTsv", append, {}, {"--tsv"}, ToolLine("slot\told_name\tnew_name\treplaced"), append});

  // ---- Unedited, compacted: the samples move, unreplaced; each moved name
  // once, in table order, the first slot of its offset.
  {
    const std::uint32_t b = Size(s.A);
    const std::uint32_t c = b + Size(s.B);
    const std::uint32_t n = c + Size(s.C);
    const TBytes output = Relaid(append, SlotsAt(s, 0, b, c, n, n + Size(s.N)), Join({s.A, s.B, s.C, s.N, s.F}));
    std::string tsv = ToolLine("slot\told_name\tnew_name\treplaced");
    for (const auto& [slot, to] :
         std::vector<std::pair<std::size_t, std::uint32_t>>{{0, 0}, {2, b}, {5, c}, {7, n}, {8, n + Size(s.N)}})
      tsv += ToolLine(std::to_string(slot) + "\t" + WavName(offset(appendTable, slot)) + "\t" + WavName(to) + "\tno");
    cases.push_back({"UneditedCompactedMovesEverySample", append, {}, {"--compact", "--tsv"}, tsv, output});
  }

  // ---- One sample edited, appended: its two slots take it, under a new name.
  const TBytes newA = Wave(SpeechBursts(1500, 21));
  const TBytes storedNewA = StoredImage(newA);
  const auto end = static_cast<std::uint32_t>(append.size() - appendTable.DataOffset);
  std::vector<TSpeechTableEntry> editedA = appendTable.Entries;
  editedA[0] = editedA[3] = {end, Size(storedNewA)};
  const TBytes appended = Relaid(append, editedA, Join({Slice(append, appendTable.DataOffset, end), storedNewA}));
  const std::string oldA = WavName(offset(appendTable, 0));
  const std::vector<TNamedBytes::value_type> editA{{oldA, newA}};
  cases.push_back(
      {"EditedAppend",
       append,
       editA,
       {},
       ToolLine(oldA + " -> " + WavName(end)) + Summary(appended, "2 slots replaced, 2 table entries changed"),
       appended});
  cases.push_back({"EditedAppendQuiet", append, editA, {"-q"}, "", appended});
  cases.push_back(
      {"EditedAppendAsTsv",
       append,
       editA,
       {"--tsv", "--quiet"},
       ToolLine("slot\told_name\tnew_name\treplaced") + ToolLine("0\t" + oldA + "\t" + WavName(end) + "\tyes"),
       appended});
  cases.push_back({"EditedAppendAsJson",
                   append,
                   editA,
                   {"--json"},
                   ToolLine(R"({"cluster":"c.clu","output":")" + JsonPath(ProgramPath("out/c.clu")) + R"(","bytes":)" +
                            std::to_string(appended.size()) +
                            R"(,"slots_replaced":2,"table_entries_changed":2,"renames":[{"slot":0,"old_name":")" +
                            oldA + R"(","new_name":")" + WavName(end) + R"(","replaced":true}]})"),
                   appended});

  // ---- One sample edited, compacted: it keeps its offset and name, shorter,
  // and the samples after it move up; C's two slots give one line.
  {
    const TBytes newB = Wave(SpeechBursts(700, 22, 2, 8), 2, 8, 11025);
    const TBytes storedNewB = StoredImage(newB);
    const std::uint32_t b = Size(s.A);
    const std::uint32_t c = b + Size(storedNewB);
    const std::uint32_t n = c + Size(s.C);
    const std::uint32_t f = n + Size(s.N);
    std::vector<TSpeechTableEntry> entries = SlotsAt(s, 0, b, c, n, f);
    entries[2] = entries[4] = {b, Size(storedNewB)};
    const TBytes output = Relaid(compact, entries, Join({s.A, storedNewB, s.C, s.N, s.F}));
    const std::vector<TNamedBytes::value_type> editB{{WavName(offset(compactTable, 2)), newB}};
    std::string lines;
    std::string renames;
    for (const auto& [slot, to] : std::vector<std::pair<std::size_t, std::uint32_t>>{{5, c}, {7, n}, {8, f}}) {
      lines += ToolLine(WavName(offset(compactTable, slot)) + " -> " + WavName(to));
      renames += std::string(renames.empty() ? "" : ",") + R"({"slot":)" + std::to_string(slot) + R"(,"old_name":")" +
                 WavName(offset(compactTable, slot)) + R"(","new_name":")" + WavName(to) + R"(","replaced":false})";
    }
    cases.push_back({"EditedCompact",
                     compact,
                     editB,
                     {"--compact"},
                     lines + Summary(output, "2 slots replaced, 6 table entries changed"),
                     output});
    cases.push_back({"EditedCompactAsJson",
                     compact,
                     editB,
                     {"--compact", "--json", "--quiet"},
                     ToolLine(R"({"cluster":"c.clu","output":")" + JsonPath(ProgramPath("out/c.clu")) +
                              R"(","bytes":)" + std::to_string(output.size()) +
                              R"(,"slots_replaced":2,"table_entries_changed":6,"renames":[)" + renames + "]}"),
                     output});
  }
  return cases;
}

class SpeechWhole : public ScratchDirTest, public testing::WithParamInterface<TWholeCase> {};

TEST_P(SpeechWhole, TollwensFolderGoesBack) {
  const TWholeCase& c = GetParam();
  WriteFile("c.clu", c.Cluster);
  MakeDirectory("wav");
  TRunOptions options;
  options.WorkingDirectory = (Work / "wav").string();
  options.Environment = ProgramEnvironment();
  const TRunResult extracted = RunProgram(Tollwen(), {ProgramPath("../c.clu")}, options);
  ASSERT_EQ(extracted.ExitStatus, 0) << extracted.Stderr;
  for (const auto& [name, bytes] : c.Edits) {
    ASSERT_TRUE(std::filesystem::exists(Work / "wav" / name)) << name << " is one of Tollwen's files";
    WriteFile("wav/" + name, bytes);
  }
  TTree expected = ScanTree(Work);

  std::vector<std::string> arguments{"speech-repack"};
  arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
  for (const char* operand : {"c.clu", "wav", "out"}) arguments.push_back(operand);
  const TRunResult result = RunClustertoolIn(Work, arguments);
  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  EXPECT_EQ(result.Stdout, c.Stdout);
  expected["out"] = TNode{TNode::TKind::Directory, ""};
  expected["out/c.clu"] = FileNode(c.Output);
  const std::string differences = DescribeTreeDifferences(expected, ScanTree(Work));
  EXPECT_EQ(differences, "") << differences;
  if (std::find(c.Options.begin(), c.Options.end(), "--json") != c.Options.end()) {
    EXPECT_EQ(JsonDocumentFault(c.Stdout, ToolLine("")), "");
  }
}

// A file that Tollwen did not leave under its name is an edit, even when it
// is the image of a slot: of an earlier slot at the offset, whose file the
// last one replaced; of a slot whose offset another slot shares that lies
// outside the file (the replacement mends it).
class SpeechWholeEdit : public ScratchDirTest {};

TEST_F(SpeechWholeEdit, AnImageTollwenDidNotLeaveIsAnEdit) {
  const TSamples s;
  const TBytes whole = DecodedImage(s.B);
  const struct {
    const char* Name;
    std::vector<TSpeechTableEntry> Table;
    std::vector<std::string> Options;  // the format of a slot outside the file is not known
  } cases[] = {
      {"the first of two slots", {{0, Size(s.B)}, {0, 60}}, {}},
      {"a slot beside one past the end", {{0, Size(s.B)}, {0, Size(s.B) + 100}}, {"--allow-format-change"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(Work / "out");
    const TBytes cluster = SpeechFile(c.Table, s.B);
    WriteFile("c.clu", cluster);
    WriteFile("wav/00000000.wav", whole);
    std::vector<std::string> arguments{"speech-repack", "c.clu", "wav", "out"};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    const TRunResult result = RunClustertoolIn(Work, arguments);
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    const TBytes stored = StoredImage(whole);
    const std::uint32_t end = Size(s.B);
    const TBytes output = Relaid(cluster, {{end, Size(stored)}, {end, Size(stored)}}, Join({s.B, stored}));
    EXPECT_EQ(result.Stdout, ToolLine("00000000.wav -> " + WavName(end)) +
                                 Summary(output, "2 slots replaced, 2 table entries changed"));
    EXPECT_EQ(ReadFile("out/c.clu"), output);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeechWhole, testing::ValuesIn(WholeCases()),
                         [](const testing::TestParamInfo<TWholeCase>& param) { return param.param.Name; });

}  // namespace
