// Reading the resource index: valid images in full, and every way to cut one short.
#include "archive_writer.h"
#include "rif.h"
#include "scratch_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

class ReadRIFTest : public ScratchDirTest {
 protected:
  // Reads image as an index file; the result of ReadRIF.
  bool Read(const TBytes& image, TRIFInfo& info) const {
    WriteFile("index.rif", image);
    TFile file;
    if (OpenForReading(file, InWork("index.rif")) != 0) {
      ADD_FAILURE() << "cannot open the index file";
      return false;
    }
    TSource source = StreamSource(file);
    const bool valid = IsValid(ReadRIF(source, info));
    CloseInput(file);
    return valid;
  }
};

// Checks that info holds exactly what clusters describe, field by field.
void ExpectIndex(const TRIFInfo& info, const std::vector<TClusterLayout>& clusters) {
  ASSERT_EQ(info.ClusterCount, static_cast<std::int32_t>(clusters.size()));
  ASSERT_EQ(info.Clusters.size(), clusters.size());
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    const TCLUInfo& cluster = info.Clusters[k];
    const TClusterLayout& want = clusters[k];
    SCOPED_TRACE("cluster " + std::to_string(k));
    unsigned char name[kClusterNameSize] = {};
    std::copy_n(want.Name.begin(), std::min(want.Name.size(), kClusterNameSize), name);
    EXPECT_TRUE(std::equal(name, name + kClusterNameSize, cluster.Name)) << "the 32 name bytes as stored";
    EXPECT_EQ(cluster.HeaderValue, want.HeaderValue);
    ASSERT_EQ(cluster.SectionCount, static_cast<std::int32_t>(want.Sections.size()));
    ASSERT_EQ(cluster.Sections.size(), want.Sections.size());
    for (std::size_t s = 0; s < want.Sections.size(); ++s) {
      const TSection& section = cluster.Sections[s];
      const TSectionLayout& wantSection = want.Sections[s];
      SCOPED_TRACE("section " + std::to_string(s));
      EXPECT_EQ(section.HeaderValue, wantSection.HeaderValue);
      ASSERT_EQ(section.EntryCount, static_cast<std::int32_t>(wantSection.Entries.size()));
      ASSERT_EQ(section.Entries.size(), wantSection.Entries.size());
      for (std::size_t e = 0; e < wantSection.Entries.size(); ++e) {
        EXPECT_EQ(section.Entries[e].Id, wantSection.Entries[e].Id) << "entry " << e;
        EXPECT_EQ(section.Entries[e].Offset, wantSection.Entries[e].Offset) << "entry " << e;
        EXPECT_EQ(section.Entries[e].Size, wantSection.Entries[e].Size) << "entry " << e;
      }
    }
  }
}

// Two clusters: sections with and without entries, distinct values everywhere.
std::vector<TClusterLayout> SmallIndex() {
  return {
      {"MAPS", 0x11111111, {{0x21, {}}, {0x22, {{0x2A, 16, 30}, {0x2B, 46, 5000}}}}},
      {"SOUNDS", 0x12121212, {{0x23, {{0x100, 0, 4096}}}}},
  };
}

// One section of many entries, so that the index is larger than one buffer of the reader.
std::vector<TClusterLayout> LargeIndex() {
  TSectionLayout section{0x31, {}};
  for (std::uint32_t e = 0; e < 10000; ++e) section.Entries.push_back({e * 3 + 1, e * 7 + 2, e * 11 + 3});
  return {{"BIG", 0x41, {{0x32, {{5, 6, 7}}}, section}}, {"AFTER", 0x42, {{0x33, {{8, 9, 10}}}}}};
}

struct TValidCase {
  const char* What;
  std::vector<TClusterLayout> Clusters;
  TBytes Trailing;  // bytes after the last cluster record
};

TEST_F(ReadRIFTest, ValidImages) {
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  const std::vector<TValidCase> cases{
      {"no clusters: a 4-byte file", {}, {}},
      {"a cluster without sections", {{"EMPTY", 7, {}}}, {}},
      {"a section without entries", {{"S", 7, {{8, {}}}}}, {}},
      {"empty sections around one with entries", {{"S", 1, {{2, {}}, {3, {{4, 5, 6}}}, {7, {}}}}}, {}},
      {"two clusters of several sections", SmallIndex(), {}},
      {"trailing bytes are never read", SmallIndex(), TBytes(40, 0xA5)},
      {"trailing bytes after an empty index", {}, {1, 2, 3}},
      {"a 32-byte name without a zero byte", {{full, 1, {}}, {"NEXT", 2, {}}}, {}},
      {"bytes after the first zero of a name are kept", {{"AB\0CD"s, 1, {}}}, {}},
      {"a name that starts with a zero byte", {{"\0XY"s, 1, {}}}, {}},
      {"all-ones values and ids", {{"X", 0xFFFFFFFF, {{0xFFFFFFFF, {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}}}}}, {}},
      {"duplicate names are allowed", {{"DUP", 1, {}}, {"DUP", 2, {}}}, {}},
      {"larger than one read buffer", LargeIndex(), {}},
  };
  for (const TValidCase& c : cases) {
    SCOPED_TRACE(c.What);
    TBytes image = IndexImage(c.Clusters);
    Append(image, c.Trailing);
    TRIFInfo info;
    ASSERT_TRUE(Read(image, info));
    ExpectIndex(info, c.Clusters);
  }
}

TEST_F(ReadRIFTest, EveryTruncationOfASmallIndexIsNotValid) {
  const TBytes image = IndexImage(SmallIndex());
  for (std::size_t length = 0; length < image.size(); ++length) {
    TRIFInfo info;
    EXPECT_FALSE(Read(TBytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)), info))
        << "cut to " << length << " of " << image.size() << " bytes";
  }
  TRIFInfo info;
  EXPECT_TRUE(Read(image, info)) << "the whole image";
}

// Cuts of an index larger than the reader's buffer, around the buffer's size
// and within the fields after it.
TEST_F(ReadRIFTest, TruncationsOfALargeIndexAreNotValid) {
  const TBytes image = IndexImage(LargeIndex());
  ASSERT_GT(image.size(), 65536u + 100u);
  const std::vector<std::size_t> lengths{
      65535,
      65536,
      65537,
      65536 + 3,
      65536 + 4,
      100000,
      image.size() - 200,
      image.size() - 5,
      image.size() - 4,
      image.size() - 1,
  };
  for (const std::size_t length : lengths) {
    ASSERT_LT(length, image.size());
    TRIFInfo info;
    EXPECT_FALSE(Read(TBytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)), info))
        << "cut to " << length << " of " << image.size() << " bytes";
  }
}

// Counts that the file cannot hold are only reserved, not filled: a short
// file that claims many elements is simply not valid.
TEST_F(ReadRIFTest, LargeCountsInAShortFileAreNotValid) {
  struct TCountCase {
    const char* What;
    TBytes Image;
  };
  TBytes clusters;
  PutLE32(clusters, 1000000);
  TBytes sections = IndexImage({{"X", 1, {}}});
  sections[4 + 4 + 32] = 0x40;  // SectionCount 64, and the file ends right after it
  TBytes entries = IndexImage({{"X", 1, {{2, {}}}}});
  entries[4 + 4 + 32 + 4 + 4] = 0x10;  // EntryCount 16, no ids follow
  const std::vector<TCountCase> cases{
      {"a million clusters in a 4-byte file", clusters},
      {"64 sections and no section header values", sections},
      {"16 entries and no ids", entries},
  };
  for (const TCountCase& c : cases) {
    TRIFInfo info;
    EXPECT_FALSE(Read(c.Image, info)) << c.What;
  }
}

}  // namespace
