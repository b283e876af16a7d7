// The writer of planned files (WritePlanInto, planned_file.h) against a
// model of what a plan means: its pieces one after another, then each patch
// written over them in order. Each plan is written through blocks of
// several sizes, so that runs, patches and pieces meet the blocks' edges
// in many places, and copies inside the system meet the patches.
#include "file_or_fail.h"
#include "planned_file.h"
#include "scratch_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kInputSize = 200000;

struct TPatchSpec {
  std::uint64_t Position = 0;
  std::size_t Size = 0;
};

struct TWriterCase {
  std::string Name;
  std::vector<TFilePiece> Pieces;  // a Replacement piece stands for the one replacement file
  std::vector<TPatchSpec> Patches;
};

// The bytes the plan stands for: the pieces in order, then the patches
// written over them, a patch past the end with zeros before it.
TBytes Model(const TPlannedFile& plan, const TBytes& input, const TBytes& replacement) {
  TBytes out;
  for (const TFilePiece& piece : plan.Pieces) {
    if (piece.Source == TPieceSource::Original)
      out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(piece.Offset),
                 input.begin() + static_cast<std::ptrdiff_t>(piece.Offset + piece.Count));
    else
      out.insert(out.end(), replacement.begin(), replacement.end());
  }
  for (const TFilePatch& patch : plan.Patches) {
    if (patch.Bytes.empty()) continue;
    if (out.size() < patch.Position + patch.Bytes.size()) out.resize(patch.Position + patch.Bytes.size(), 0);
    std::copy(patch.Bytes.begin(), patch.Bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(patch.Position));
  }
  return out;
}

TFilePiece Original(std::uint64_t offset, std::uint64_t count) {
  return OriginalPiece(offset, count);
}

// A piece that the case's plan turns into the replacement.
TFilePiece Replaced() {
  return {TPieceSource::Replacement, 0, 0, nullptr, nullptr};
}

std::vector<TWriterCase> WriterCases() {
  return {
      // Pieces that follow on are one run; patches across, at and next to
      // the edges of 16-byte blocks.
      {"PatchesAtBlockEdges",
       {Original(0, 10), Original(10, 6), Original(16, 100), Original(200, 40)},
       {{0, 8}, {15, 8}, {32, 8}, {47, 1}, {63, 2}, {112, 8}, {148, 8}}},
      // A later patch goes over an earlier one, whichever begins first;
      // one of no bytes writes nothing.
      {"OverlappingPatchesInPlanOrder",
       {Original(100, 80)},
       {{10, 8}, {14, 8}, {12, 2}, {10, 8}, {30, 20}, {20, 16}, {44, 3}, {5, 0}, {79, 1}}},
      // Ranges out of order, one named twice, one overlapping another, and
      // pieces of no bytes between and after them.
      {"PiecesOutOfOrder",
       {Original(90, 10), Original(80, 10), Original(90, 10), Original(85, 20), Original(30, 0), Original(30, 10),
        Original(0, 0), Original(40, 0)},
       {{9, 8}, {45, 8}}},
      // Patches over the replacement, across its edges, and past the end.
      {"PatchesOverAReplacementAndPastTheEnd",
       {Original(0, 50), Replaced(), Original(50, 30), Original(80, 20)},
       {{46, 8}, {1000, 8}, {5046, 8}, {5100, 4}, {5140, 4}, {5200, 6}}},
      // Ranges that follow on across a replacement stay apart.
      {"RunsOnBothSidesOfAReplacement",
       {Original(0, 20), Replaced(), Original(20, 20), Original(40, 20)},
       {{18, 4}, {5018, 4}}},
      // Long runs: the stretches no patch lies over are copied inside the
      // system where their bytes keep their place within a page (the first
      // two pieces, and the last from 275013 on), the rest through the block.
      {"LongRunsAroundPatches",
       {Original(0, 150000), Original(150000, 50000), Original(5, 70000), Replaced(), Original(568, 70000)},
       {{100, 8}, {65635, 8}, {140000, 8}, {199999, 1}, {200000, 8}, {270004, 2}, {275005, 8}, {345010, 8}}},
      // A short run held in the block goes out before a long one that
      // follows and is copied inside the system, then one shifted in its page.
      {"ShortRunThenLongRuns", {Original(7, 10), Original(4106, kInputSize - 4106), Original(0, 70000)}, {}},
  };
}

// A failure names its case rather than dumping its pieces.
void PrintTo(const TWriterCase& c, std::ostream* out) {
  *out << c.Name;
}

class PlanWriterCase : public ScratchDirTest, public testing::WithParamInterface<TWriterCase> {};

TEST_P(PlanWriterCase, WritesWhatThePlanStandsFor) {
  const TWriterCase& c = GetParam();
  const TBytes input = PseudoRandomBytes(kInputSize, 71);
  const TBytes replacementBytes = PseudoRandomBytes(5000, 72);
  WriteFile("in.clu", input);
  WriteFile("repl.bin", replacementBytes);
  TReplacement replacement;
  replacement.Path = InWork("repl.bin");
  replacement.Shown = "repl.bin";
  replacement.Size = replacementBytes.size();

  TPlannedFile plan;
  for (const TFilePiece& piece : c.Pieces)
    AppendPiece(plan, piece.Source == TPieceSource::Original ? piece : ReplacementPiece(replacement));
  std::uint32_t seed = 100;
  for (const TPatchSpec& patch : c.Patches)
    plan.Patches.push_back({patch.Position, PseudoRandomBytes(patch.Size, ++seed)});
  const TBytes expected = Model(plan, input, replacementBytes);

  for (const std::size_t blockSize : {std::size_t{16}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE("blocks of " + std::to_string(blockSize) + " bytes");
    TFile original;
    ASSERT_EQ(OpenForReading(original, InWork("in.clu")), 0);
    TOpenInputs inputs;
    AddOpenInput(inputs, original);
    TFile output;
    ASSERT_EQ(CreateOutput(output, InWork("out.clu"), inputs), 0);
    TCopyBlock block;
    StartCopyBlock(block, blockSize);
    TProgress progress;
    StartProgress(progress, false, "", plan.Size);
    EXPECT_FALSE(WritePlanInto(plan, original, output, block, progress).has_value());
    EXPECT_EQ(progress.Done, plan.Size) << "every byte of the pieces is counted once";
    CloseOutput(output);
    CloseInput(original);
    const TBytes written = ReadFile("out.clu");
    ASSERT_EQ(written.size(), expected.size());
    const auto differ = std::mismatch(written.begin(), written.end(), expected.begin());
    EXPECT_TRUE(differ.first == written.end()) << "first difference at " << (differ.first - written.begin());
  }
}

std::string CaseName(const testing::TestParamInfo<TWriterCase>& info) {
  return info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanWriterCase, testing::ValuesIn(WriterCases()), CaseName);

}  // namespace
