// ReadCLUHeader on speech cluster headers written to files: which headers
// are valid, the signed and unsigned comparisons, and which entries a valid
// header loads. Headers that end the run are tried by the end-to-end tests.
#include "archive_writer.h"
#include "clu_header.h"
#include "file.h"
#include "scratch_dir.h"
#include "speech_writer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TBytes Filler(std::size_t count, unsigned char value) {
  return TBytes(count, value);
}

struct THeaderCase {
  std::string Name;
  TBytes Image;
  bool Valid;
  // When valid: the offsets as read and the table in table order.
  std::uint32_t DataOffset = 0;
  std::uint32_t TableOffset = 0;
  std::vector<TSpeechTableEntry> Samples = {};
};

std::vector<THeaderCase> HeaderCases() {
  std::vector<THeaderCase> cases;

  // Every length short of the two offsets. DataOffset is 4 whenever it is
  // complete, so that only the missing TableOffset can make the file invalid.
  const TBytes eight = SpeechHeader(4, 0);
  for (std::size_t length = 0; length < 8; ++length) {
    const TBytes cut(eight.begin(), eight.begin() + static_cast<std::ptrdiff_t>(length));
    cases.push_back({"Length" + std::to_string(length), cut, false});
  }
  // The same eight bytes whole are a valid header of no entries.
  cases.push_back({"Length8", eight, true, 4, 0, {}});

  // The smallest table: none at all.
  cases.push_back({"EmptyTableAtEight", SpeechHeader(8, 8), true, 8, 8, {}});
  // Equal offsets anywhere make an empty table too.
  cases.push_back({"EmptyTableAfterAGap", SpeechHeader(20, 20, Filler(30, 0x11)), true, 20, 20, {}});
  // Offsets below 8 are not refused: the table may overlap the header
  // itself, whose first entry is then the two offsets.
  cases.push_back(
      {"TableOverlapsTheHeader", SpeechHeader(16, 0, SpeechTable({{7, 9}})), true, 16, 0, {{16, 0}, {7, 9}}});
  // A data region of zero bytes: DataOffset equal to the file size.
  cases.push_back(
      {"DataOffsetIsTheFileSize", SpeechHeader(24, 8, SpeechTable({{0, 5}, {3, 0}})), true, 24, 8, {{0, 5}, {3, 0}}});
  // One byte beyond the file size.
  cases.push_back({"DataOffsetOneBeyondTheFile", SpeechHeader(25, 8, SpeechTable({{0, 5}, {3, 0}})), false});
  // Far beyond, yet below 2^31.
  cases.push_back({"DataOffsetFarBeyondTheFile", SpeechHeader(0x7FFFFFFF, 8, SpeechTable({{0, 5}})), false});
  // TableOffset above DataOffset while both lie inside the file.
  cases.push_back({"TableOffsetAboveDataOffset", SpeechHeader(16, 24, Filler(24, 0)), false});
  // By a single byte.
  cases.push_back({"TableOffsetOneAboveDataOffset", SpeechHeader(16, 17, Filler(24, 0)), false});
  // 12 bytes of table: one entry, and the last 4 bytes are not an entry.
  cases.push_back({"TwelveByteTable",
                   SpeechHeader(20, 8, Join({SpeechTable({{0x10, 0x20}}), Filler(4, 0x77), Filler(40, 0)})),
                   true,
                   20,
                   8,
                   {{0x10, 0x20}}});
  // 15 bytes: still one entry.
  cases.push_back(
      {"FifteenByteTable", SpeechHeader(23, 8, Join({SpeechTable({{1, 2}}), Filler(7, 0x77)})), true, 23, 8, {{1, 2}}});
  // TableOffset of 2^31 and more above a DataOffset below 2^31: the unsigned
  // comparison refuses it (a signed one would let it through to a negative
  // position).
  cases.push_back({"TableOffsetOf2To31", SpeechHeader(16, 0x80000000, Filler(8, 0)), false});
  cases.push_back({"TableOffsetOfAllOnes", SpeechHeader(16, 0xFFFFFFFF, Filler(8, 0)), false});
  // A DataOffset of 2^31 or more passes the signed size check, but a
  // TableOffset beyond the file below 2^31 does not.
  cases.push_back({"DataOffsetOf2To31AndTableBeyondTheFile", SpeechHeader(0x80000000, 100, Filler(8, 0)), false});
  cases.push_back({"LargestOffsetsBothBeyondTheFile", SpeechHeader(0xFFFFFFFF, 0x7FFFFFFF, Filler(8, 0)), false});
  // TableOffset at the end of the file, DataOffset too.
  cases.push_back({"TableAtTheEndOfTheFile", SpeechHeader(16, 16, Filler(8, 0)), true, 16, 16, {}});
  // The bytes between 8 and TableOffset look like entries and are not read.
  cases.push_back({"GapBeforeTheTable",
                   SpeechHeader(8 + 24 + 16, 8 + 24,
                                Join({SpeechTable({{0xBAD, 0xBAD}, {0xBAD, 0xBAD}, {0xBAD, 0xBAD}}),
                                      SpeechTable({{0x100, 0x30}, {0, 0x100}}), Filler(0x130, 0x55)})),
                   true,
                   48,
                   32,
                   {{0x100, 0x30}, {0, 0x100}}});
  // Entries in table order with all their bits: no sorting, no dropping of
  // empty slots, no check of the values against the file.
  cases.push_back(
      {"EntriesAsTheyStand",
       SpeechHeader(8 + 40, 8,
                    SpeechTable({{0x300, 7}, {0, 0}, {0x100, 0xFFFFFFFF}, {0xFFFFFFFF, 1}, {0x80000000, 0x12345678}})),
       true,
       48,
       8,
       {{0x300, 7}, {0, 0}, {0x100, 0xFFFFFFFF}, {0xFFFFFFFF, 1}, {0x80000000, 0x12345678}}});
  return cases;
}

class ReadCLUHeaderTest : public ScratchDirTest {
 protected:
  // Writes image to name and reads its header into header.
  bool Read(const std::string& name, const TBytes& image, TCLUHeader& header) {
    WriteFile(name, image);
    TFile file;
    if (OpenForReading(file, InWork(name)) != 0) {
      ADD_FAILURE() << "cannot open " << name;
      return false;
    }
    TSource source = StreamSource(file);
    return IsValid(ReadCLUHeader(source, header));
  }

  static void ExpectTable(const TCLUHeader& header, const std::vector<TSpeechTableEntry>& expected,
                          const std::string& name) {
    ASSERT_EQ(header.Samples.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(header.Samples[i].Offset, expected[i].Offset) << name << ", entry " << i;
      EXPECT_EQ(header.Samples[i].Size, expected[i].Size) << name << ", entry " << i;
    }
  }
};

TEST_F(ReadCLUHeaderTest, HeaderCases) {
  for (const THeaderCase& c : HeaderCases()) {
    TCLUHeader header;
    const bool valid = Read(c.Name, c.Image, header);
    EXPECT_EQ(valid, c.Valid) << c.Name;
    if (!c.Valid || !valid) continue;
    EXPECT_EQ(header.DataOffset, c.DataOffset) << c.Name;
    EXPECT_EQ(header.TableOffset, c.TableOffset) << c.Name;
    ExpectTable(header, c.Samples, c.Name);
  }
}

// One header serves file after file: each call leaves only the table of its
// own file, whether that is shorter, empty or longer.
TEST_F(ReadCLUHeaderTest, EachFileReplacesTheTable) {
  TCLUHeader header;
  ASSERT_TRUE(Read("three", SpeechHeader(32, 8, SpeechTable({{1, 10}, {2, 20}, {3, 30}})), header));
  ExpectTable(header, {{1, 10}, {2, 20}, {3, 30}}, "three");

  ASSERT_TRUE(Read("one", SpeechHeader(24, 16, Join({Filler(8, 0), SpeechTable({{9, 90}})})), header));
  EXPECT_EQ(header.DataOffset, 24u);
  EXPECT_EQ(header.TableOffset, 16u);
  ExpectTable(header, {{9, 90}}, "one");

  ASSERT_TRUE(Read("none", SpeechHeader(8, 8), header));
  EXPECT_EQ(header.DataOffset, 8u);
  EXPECT_EQ(header.TableOffset, 8u);
  ExpectTable(header, {}, "none");

  ASSERT_TRUE(Read("two", SpeechHeader(24, 8, SpeechTable({{5, 50}, {6, 60}})), header));
  ExpectTable(header, {{5, 50}, {6, 60}}, "two");
}

}  // namespace
