// DecodeSample: the tag scan, the header rewrite, the coded data, and what
// happens when the input is cut short or says too much.
#include "bytes.h"
#include "decoder.h"
#include "speech_writer.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

TBuffer Decoded(const TBytes& stored) {
  TBuffer out{0xAB};  // must be replaced, not appended to
  EXPECT_TRUE(DecodeSample(stored, out));
  return out;
}

// The output expected for a plain WaveImage header (D = 44) and data of A bytes.
TBytes Expected(std::uint32_t declared, const TBytes& data) {
  TBytes padded = data;
  padded.resize(declared, 0);
  return WaveImage(padded, declared);
}

struct TCodedCase {
  const char* Name;
  TBytes Coded;
  std::uint32_t Declared;  // A
  TBytes Data;             // the decoded data area before zero padding
};

// A case is shown by its name, which also keeps the test's listed name the
// same from build to build.
void PrintTo(const TCodedCase& coded_case, std::ostream* os) {
  *os << coded_case.Name;
}

class CodedData : public testing::TestWithParam<TCodedCase> {};

TEST_P(CodedData, DecodesToExpectedImage) {
  const TCodedCase& c = GetParam();
  const TBytes stored = WaveImage(c.Coded, c.Declared);
  const TBuffer out = Decoded(stored);
  EXPECT_EQ(out, Expected(c.Declared, c.Data));
  EXPECT_EQ(out.size(), 44u + c.Declared);
}

TBytes Repeat(const TBytes& unit, std::size_t times) {
  TBytes out;
  for (std::size_t i = 0; i < times; ++i) Append(out, unit);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Decoder, CodedData,
    testing::Values(
        // c = -2: the sample is written twice.
        TCodedCase{"Run", {0xFE, 0xFF, 0x34, 0x12}, 4, {0x34, 0x12, 0x34, 0x12}},
        // c = 2: two literal samples.
        TCodedCase{"Literal", {0x02, 0x00, 0x11, 0x22, 0x33, 0x44}, 4, {0x11, 0x22, 0x33, 0x44}},
        // A zero control word consumes only itself.
        TCodedCase{"ZeroWord", {0x00, 0x00, 0x01, 0x00, 0xAA, 0xBB}, 2, {0xAA, 0xBB}},
        // Runs and literals one after another.
        TCodedCase{"Mixed",
                   {0xFD, 0xFF, 0x01, 0x02, 0x01, 0x00, 0x03, 0x04, 0xFF, 0xFF, 0x05, 0x06},
                   10,
                   {0x01, 0x02, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
        // c = -32768 repeats the sample 32768 times.
        TCodedCase{"LongestRun", {0x00, 0x80, 0x01, 0x02}, 65536, Repeat({0x01, 0x02}, 32768)},
        // Less coded data than declared: the rest of the data area is zero.
        TCodedCase{"ShortData", {0x01, 0x00, 0xAA, 0xBB}, 6, {0xAA, 0xBB}},
        // A declared size of zero and no coded data: the header alone.
        TCodedCase{"Empty", {}, 0, {}},
        // A run reaching past D + A is cut there, to the byte.
        TCodedCase{"RunPastEnd", {0xFD, 0xFF, 0x01, 0x02}, 5, {0x01, 0x02, 0x01, 0x02, 0x01}},
        // A literal reaching past D + A is cut there, and what follows is ignored.
        TCodedCase{"LiteralPastEnd", {0x03, 0x00, 1, 2, 3, 4, 5, 6, 0xFE, 0xFF, 9, 9}, 3, {1, 2, 3}},
        // Coded data after the output is full is ignored.
        TCodedCase{"DataAfterFull", {0x01, 0x00, 7, 8, 0xFE, 0xFF, 9, 9}, 2, {7, 8}},
        // A control word cut short by the end of the input ends the decoding.
        TCodedCase{"ControlWordCut", {0x01, 0x00, 0xAA, 0xBB, 0x05}, 4, {0xAA, 0xBB}},
        // A run whose sample is cut short writes nothing.
        TCodedCase{"RunSampleCut", {0xFE, 0xFF, 0x34}, 4, {}},
        // A literal cut short writes its whole samples only.
        TCodedCase{"LiteralCut", {0x03, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 6, {0x11, 0x22, 0x33, 0x44}}),
    [](const testing::TestParamInfo<TCodedCase>& row) { return std::string(row.param.Name); });

TEST(DecodeSample, WithoutCompleteTagAndSizeFieldTheOutputIsEmpty) {
  const TBytes header = WaveImage({}, 0);  // ends with "data" and a 4-byte size
  const struct {
    const char* Name;
    TBytes Stored;
  } cases[] = {
      {"empty input", {}},
      {"plain text", TBytes{'h', 'e', 'l', 'l', 'o', ' ', 'd', 'a', 't'}},
      {"tag ends the input", TBytes(header.begin(), header.end() - 4)},
      {"size field of 1 byte", TBytes(header.begin(), header.end() - 3)},
      {"size field of 3 bytes", TBytes(header.begin(), header.end() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(Decoded(c.Stored).empty());
    EXPECT_EQ(DecodedLength(c.Stored), 0u);
  }
}

TEST(DecodeSample, AnEarlierOccurrenceOfTheTagWins) {
  // A text chunk before the real data chunk holds "data" followed by 02 00 00 00.
  TBytes chunk{'L', 'I', 'S', 'T', 12, 0, 0, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0, 0xFE, 0xFF, 0x07, 0x08};
  const TBytes stored = WaveImage({0x01, 0x00, 0x55, 0x66}, 2, 1, 22050, chunk);
  const TBuffer out = Decoded(stored);
  const std::size_t start = 36 + 16;  // header, then LIST header, "data" and its size
  ASSERT_EQ(out.size(), start + 2);
  EXPECT_TRUE(std::equal(out.begin() + 8, out.begin() + static_cast<std::ptrdiff_t>(start), stored.begin() + 8));
  // The coded data starts right after the earlier size field: a run of 2 of 0x0807, cut to 2 bytes.
  EXPECT_EQ(out[start], 0x07);
  EXPECT_EQ(out[start + 1], 0x08);
  EXPECT_EQ(LoadLE32(out.data() + 4), start + 2 - 8);
}

TEST(DecodeSample, HeaderBytesAreCopiedAndOnlyTheRiffSizeIsSet) {
  TBytes stored = WaveImage({0x01, 0x00, 0x10, 0x20}, 2);
  stored[4] = 0x99;  // a wrong stored RIFF size
  stored[5] = 0x99;
  const TBuffer out = Decoded(stored);
  ASSERT_EQ(out.size(), 46u);
  EXPECT_EQ(TBytes(out.begin(), out.begin() + 4), TBytes(stored.begin(), stored.begin() + 4));
  EXPECT_EQ((TBytes{out[4], out[5], out[6], out[7]}), (TBytes{38, 0, 0, 0}));
  EXPECT_EQ(TBytes(out.begin() + 8, out.begin() + 44), TBytes(stored.begin() + 8, stored.begin() + 44));
}

TEST(DecodeSample, DeclaredSizesBeyondSignedRangeAreRefused) {
  for (const std::uint32_t declared : {0x7FFFFFFFu, 0x80000000u - 44u, 0xFFFFFFFFu, 0xFFFFFFD4u}) {
    SCOPED_TRACE(declared);
    TBuffer out{1, 2, 3};
    EXPECT_FALSE(DecodeSample(WaveImage({}, declared), out));
    EXPECT_TRUE(out.empty());
    EXPECT_GT(DecodedLength(WaveImage({}, declared)), 0x7FFFFFFFu);
  }
}

TEST(DecodeSample, RoundTripsThroughOurEncoder) {
  const struct {
    const char* Name;
    TBytes Samples;
  } cases[] = {
      {"noise", PseudoRandomBytes(20000, 7)},
      {"tone with silences", ToneWithSilence(50000, 3)},
      {"one long silence", TBytes(200000, 0)},
      {"single sample", TBytes{0x12, 0x34}},
      {"nothing", TBytes{}},
  };
  for (const auto& c : cases) {
    for (const bool zeroWords : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (zeroWords ? " with zero words" : ""));
      EXPECT_EQ(Decoded(StoredWave(c.Samples, zeroWords)), PlainWave(c.Samples));
    }
  }
}

}  // namespace
