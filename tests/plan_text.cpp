/*
 * Turns a plan's pieces and patches into plain values, so that a failed comparison prints
 * something readable. Both conversions also check the plan as they go, with expectations that fail
 * the test but let it run on.
 */
#include "plan_text.h"

#include "bytes.h"

#include <gtest/gtest.h>

std::vector<std::string> PieceTexts(const TPlannedFile& file) {
  std::vector<std::string> texts;
  std::uint64_t total = 0;
  for (const TFilePiece& piece : file.Pieces) {
    const std::string count = " +" + std::to_string(piece.Count);
    switch (piece.Source) {
      case TPieceSource::Original:
        texts.push_back("original " + std::to_string(piece.Offset) + count);
        break;
      case TPieceSource::Replacement:
        texts.push_back("replacement " + piece.Replacement->Shown + count);
        break;
      case TPieceSource::CodedSample:
        texts.push_back("coded " + piece.Sample->File.Shown + count);
        break;
    }
    total += piece.Count;
  }
  // Every caller thus checks the plan's size too: pieces of 40 and 7 bytes need a Size of 47.
  EXPECT_EQ(file.Size, total) << "the size of a plan is that of its pieces";
  return texts;
}

std::vector<TRangePatchFields> RangePatchFields(const TPlannedFile& file) {
  return RangePatchFields(file.Patches);
}

std::vector<TRangePatchFields> RangePatchFields(const std::vector<TFilePatch>& patches) {
  std::vector<TRangePatchFields> fields;
  for (const TFilePatch& patch : patches) {
    EXPECT_EQ(patch.Bytes.size(), 8u) << "the patch at " << patch.Position;
    // The patch is already reported; it is left out because the two loads below need eight bytes.
    if (patch.Bytes.size() != 8) continue;
    fields.emplace_back(patch.Position, LoadLE32(patch.Bytes.data()), LoadLE32(patch.Bytes.data() + 4));
  }
  return fields;
}
