// The sample encoder and the WAVE file check. Every WAVE file the check
// takes comes back byte for byte from its stored image, through a strict
// decoder that refuses every outcome the coding leaves open and through the
// product's decoder; the coding is the shortest there is (against greedy
// codings and a plain quadratic search); and each file that cannot come back
// is refused with its fault, where a plain encoding of it would indeed not
// come back. The forms for files never held whole give the same: the
// streaming check finds what CheckWave finds, field for field, however the
// file is cut into pieces; the coder's two passes (forward in pieces,
// backward in blocks) give byte for byte what CodeSamples gives.
#include "bytes.h"
#include "coding_pass.h"
#include "decoder.h"
#include "encoder.h"
#include "speech_writer.h"
#include "strict_decoder.h"
#include "wave_file.h"
#include "wave_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A WAVE file holding data in the given format.
TBytes Wave(const TBytes& data, std::uint16_t channels = 1, std::uint16_t bits = 16, const TBytes& extraChunks = {}) {
  return WaveImage(data, static_cast<std::uint32_t>(data.size()), channels, 22050, extraChunks, bits);
}

TBytes Chunk(const std::string& id, const TBytes& body) {
  TBytes out = Text(id);
  PutLE32(out, static_cast<std::uint32_t>(body.size()));
  Append(out, body);
  if (body.size() % 2 == 1) out.push_back(0);  // the pad byte
  return out;
}

TBytes EndingInZero(TBytes bytes) {
  bytes.back() = 0;
  return bytes;
}

struct TSignal {
  std::string Name;
  TBytes Wave;
};

std::vector<TSignal> Signals() {
  const TBytes tone = ToneWithSilence(30000, 1);
  return {
      {"tone with silences", Wave(tone)},
      {"noise", Wave(PseudoRandomBytes(20000, 2))},
      {"silence", Wave(TBytes(50000, 0))},
      {"tone, then silence to the end", Wave(Join({tone, TBytes(3000, 0)}))},
      {"speech, 16-bit mono", Wave(SpeechBursts(40000, 3))},
      {"speech, 16-bit stereo", Wave(SpeechBursts(20000, 4, 2), 2)},
      {"speech, 8-bit mono", Wave(SpeechBursts(30000, 5, 1, 8), 1, 8)},
      {"speech, 8-bit stereo", Wave(SpeechBursts(15001, 6, 2, 8), 2, 8)},
      {"8-bit silence", Wave(TBytes(10000, 128), 1, 8)},
      {"odd size, 8-bit speech ending in 0", Wave(EndingInZero(SpeechBursts(1001, 7, 1, 8)), 1, 8)},
      {"odd size, noise ending in 0", Wave(EndingInZero(PseudoRandomBytes(777, 8)), 1, 8)},
      {"one 16-bit sample", Wave({0x34, 0x12})},
      {"one 16-bit zero sample", Wave({0, 0})},
      {"one 8-bit sample, 0", Wave({0}, 1, 8)},
      {"no samples", Wave({})},
      {"one value longer than a run holds", Wave(TBytes(2 * 70000, 0x5A))},
      {"noise longer than a literal block holds", Wave(PseudoRandomBytes(2 * 40000, 9))},
      {"chunks of odd size before the data",
       Wave(tone, 1, 16, Join({Chunk("LIST", Text("INFOa")), Chunk("cue ", {1})}))},
  };
}

TEST(EncodeSample, EveryTakenFileComesBackByteForByte) {
  for (const TSignal& signal : Signals()) {
    SCOPED_TRACE(signal.Name);
    const TWaveCheck check = CheckWave(signal.Wave);
    ASSERT_EQ(check.Faults, std::vector<TWaveFaultFound>{});
    EXPECT_EQ(check.After, TAfterData{});
    TBuffer stored{0xAB};  // replaced, not appended to
    EncodeSample(signal.Wave, check, stored);
    EXPECT_EQ(StoredSize(signal.Wave, check), stored.size());
    // The stored image is a RIFF file of its own length with the WAVE file's header.
    EXPECT_EQ(LoadLE32(stored.data() + 4), stored.size() - 8);
    EXPECT_TRUE(std::equal(signal.Wave.begin() + 8, signal.Wave.begin() + static_cast<std::ptrdiff_t>(check.DataStart),
                           stored.begin() + 8));

    const TStrictDecoding strict = StrictDecode(stored);
    ASSERT_TRUE(strict.Fixed) << strict.Why;
    EXPECT_EQ(strict.ZeroWords, 0u);
    EXPECT_EQ(strict.Image, signal.Wave);
    TBuffer decoded;
    ASSERT_TRUE(DecodeSample(stored, decoded));
    EXPECT_EQ(decoded, signal.Wave);
  }
}

TEST(EncodeSample, LeavesZerosAtTheEndToTheFill) {
  const TBytes tone = ToneWithSilence(5000, 2);
  const TBytes plain = Wave(tone);
  const TBytes silent = Wave(Join({tone, TBytes(20000, 0)}));
  TBuffer a;
  TBuffer b;
  EncodeSample(plain, CheckWave(plain), a);
  EncodeSample(silent, CheckWave(silent), b);
  // The same coded data after headers that differ only in the data size.
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin() + 44, a.end(), b.begin() + 44));
  TBuffer silence;
  const TBytes allZero = Wave(TBytes(4000, 0));
  EncodeSample(allZero, CheckWave(allZero), silence);
  EXPECT_EQ(silence.size(), 44u);  // nothing but the header
}

TEST(SamplesToCode, CountsUpToTheLastSampleThatIsNotZero) {
  const struct {
    TBytes Data;
    std::size_t Count;
  } cases[] = {
      {{}, 0},        {{0, 0}, 0}, {{1, 0}, 1}, {{0, 1}, 1}, {{1, 0, 0, 0}, 1}, {{0, 0, 0, 1, 0, 0, 0, 0}, 2},
      {{5, 5, 0}, 1},  // an odd last byte is never a sample of its own
      {{0, 0, 7}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Data));
    EXPECT_EQ(SamplesToCode(c.Data.data(), c.Data.size()), c.Count);
  }
}

// ---- The shortest coding

std::uint16_t SampleAt(const TBytes& samples, std::size_t i) {
  return static_cast<std::uint16_t>(samples[2 * i] | samples[2 * i + 1] << 8);
}

// A greedy coding: every stretch of at least minRun equal samples a run (cut
// at 32768), everything else literal blocks (cut at 32767).
std::uint64_t GreedySize(const TBytes& samples, std::size_t minRun) {
  const std::size_t count = samples.size() / 2;
  std::uint64_t size = 0;
  std::size_t literal = 0;  // samples waiting for a literal block
  const auto flush = [&] {
    while (literal > 0) {
      const std::size_t n = std::min(literal, kLongestLiteral);
      size += 2 + 2 * n;
      literal -= n;
    }
  };
  for (std::size_t i = 0; i < count;) {
    std::size_t run = 1;
    while (i + run < count && SampleAt(samples, i + run) == SampleAt(samples, i)) ++run;
    if (run >= minRun) {
      flush();
      size += 4 * ((run + kLongestRun - 1) / kLongestRun);
    } else {
      literal += run;
    }
    i += run;
  }
  flush();
  return size;
}

// The shortest coding by trying every last block at every end: quadratic,
// for short inputs.
std::uint64_t PlainSearchSize(const TBytes& samples) {
  const std::size_t count = samples.size() / 2;
  std::vector<std::uint64_t> best(count + 1, UINT64_MAX);
  best[0] = 0;
  for (std::size_t i = 1; i <= count; ++i)
    for (std::size_t j = 0; j < i; ++j) {
      if (i - j <= kLongestLiteral) best[i] = std::min(best[i], best[j] + 2 + 2 * (i - j));
      bool equal = i - j <= kLongestRun;
      for (std::size_t k = j + 1; equal && k < i; ++k) equal = SampleAt(samples, k) == SampleAt(samples, j);
      if (equal) best[i] = std::min(best[i], best[j] + 4);
    }
  return best[count];
}

TBytes Coded(const TBytes& samples) {
  TBuffer out{0xCD};  // appended to
  CodeSamples(samples.data(), samples.size() / 2, out);
  EXPECT_EQ(out.front(), 0xCD);
  return TBytes(out.begin() + 1, out.end());
}

// Samples drawn from a few values, so that runs of every length come up.
TBytes FewValues(std::mt19937& random, std::size_t count, unsigned values) {
  TBytes out;
  std::uniform_int_distribution<unsigned> pick(0, values - 1);
  std::uniform_int_distribution<unsigned> hold(1, 6);
  while (out.size() < 2 * count) {
    const auto value = static_cast<std::uint16_t>(0x1100 * pick(random));
    for (unsigned n = hold(random); n > 0 && out.size() < 2 * count; --n) PutLE16(out, value);
  }
  return out;
}

TEST(CodeSamples, IsTheShortestCoding) {
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t count = static_cast<std::size_t>(trial % 120);
    const TBytes samples = FewValues(random, count, 2u + static_cast<unsigned>(trial % 4));
    SCOPED_TRACE(testing::PrintToString(samples));
    const TBytes coded = Coded(samples);
    EXPECT_EQ(coded.size(), PlainSearchSize(samples));
    EXPECT_EQ(CodedSize(samples.data(), count), coded.size());
    const TStrictDecoding strict = StrictDecode(WaveImage(coded, static_cast<std::uint32_t>(samples.size())));
    ASSERT_TRUE(strict.Fixed) << strict.Why;
    EXPECT_EQ(strict.Image, Wave(samples));
  }
}

TEST(CodeSamples, IsNeverLongerThanAGreedyCoding) {
  for (const TSignal& signal : Signals()) {
    SCOPED_TRACE(signal.Name);
    const TBytes data(signal.Wave.begin() + 44, signal.Wave.end());
    if (signal.Wave.size() != 44 + data.size()) continue;  // extra chunks: the data starts elsewhere
    const std::uint64_t size = Coded(data).size();
    EXPECT_LE(size, GreedySize(data, 2));
    EXPECT_LE(size, GreedySize(data, 3));
  }
  // A pair of equal samples between others: one literal block of four
  // samples (10 bytes) beats a literal, a run and a literal (12 bytes).
  const TBytes pair{1, 0, 2, 0, 2, 0, 3, 0};
  EXPECT_EQ(GreedySize(pair, 2), 12u);
  EXPECT_EQ(Coded(pair), (TBytes{4, 0, 1, 0, 2, 0, 2, 0, 3, 0}));
}

TEST(CodeSamples, KeepsToTheLengthsOneControlWordHolds) {
  const auto alternating = [](std::size_t count) {
    TBytes out;
    for (std::size_t i = 0; i < count; ++i) PutLE16(out, i % 2 == 0 ? 0x0101 : 0x0202);
    return out;
  };
  const struct {
    const char* Name;
    TBytes Samples;
    std::uint64_t Size;
  } cases[] = {
      {"the longest run", TBytes(2 * 32768, 7), 4},
      {"one sample more than the longest run", TBytes(2 * 32769, 7), 8},
      {"twice the longest run", TBytes(2 * 65536, 7), 8},
      {"the longest literal block", alternating(32767), 2 + 2 * 32767},
      {"one sample more than the longest literal block", alternating(32768), 4 + 2 * 32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes coded = Coded(c.Samples);
    EXPECT_EQ(coded.size(), c.Size);
    const TStrictDecoding strict = StrictDecode(WaveImage(coded, static_cast<std::uint32_t>(c.Samples.size())));
    ASSERT_TRUE(strict.Fixed) << strict.Why;
    EXPECT_EQ(strict.Image, Wave(c.Samples));
  }
  // The longest run is one control word, -32768.
  EXPECT_EQ(Coded(TBytes(2 * 32768, 7)), (TBytes{0x00, 0x80, 7, 7}));
}

// ---- What the check takes, and what it leaves out

// A RIFF WAVE file of the chunks as they stand.
TBytes Riff(const TBytes& chunks) {
  return Join({Text("RIFF"), Le32(static_cast<std::uint32_t>(chunks.size() + 4)), Text("WAVE"), chunks});
}

// A chunk without the pad byte of an odd size, as the last bytes of a file.
TBytes ChunkAtTheEnd(const std::string& id, const TBytes& body) {
  return Join({Text(id), Le32(static_cast<std::uint32_t>(body.size())), body});
}

// What a file that the check takes gives back: its bytes up to the end of
// its data, with the RIFF size of that length.
TBytes UpToTheEndOfItsData(const TBytes& wave, const TWaveCheck& check) {
  TBytes kept = Slice(wave, 0, std::min<std::size_t>(wave.size(), check.DataStart + check.DataSize));
  PatchLE32(kept, 4, static_cast<std::uint32_t>(kept.size() - 8));
  return kept;
}

struct TLeftOutCase {
  const char* Name;
  TBytes Wave;
  TBytes Kept;  // what its stored image gives back, made by hand
  TAfterData After;
};

std::vector<TLeftOutCase> LeftOutCases() {
  const TBytes samples = ToneWithSilence(100, 4);  // 200 bytes
  const TBytes fmt16 = Slice(Wave(samples), 12, 24);
  const TBytes fmt8 = Slice(Wave({}, 1, 8), 12, 24);
  const TBytes odd = EndingInZero(PseudoRandomBytes(201, 5));
  const TBytes list = Chunk("LIST", Text("INFOICMTcomment"));  // 15 bytes and the pad byte
  const TBytes id3 = Chunk("id3 ", Join({Text("ID3"), TBytes{4, 0, 0, 0, 0, 0, 0}}));
  const TBytes levl = Chunk("levl", TBytes(156, 0x40));
  const TBytes data = Chunk("data", samples);
  const auto size = [](std::initializer_list<TBytes> parts) { return Join(parts).size(); };
  return {
      {"PadByteOfAnOddSize",
       Riff(Join({fmt8, Chunk("data", odd)})),
       Riff(Join({fmt8, ChunkAtTheEnd("data", odd)})),
       {1, true, {}, false}},
      {"ListAfterTheData", Riff(Join({fmt16, data, list})), Riff(Join({fmt16, data})), {list.size(), false, {"LIST"}}},
      {"ListAndId3AfterTheData",
       Riff(Join({fmt16, data, list, id3})),
       Riff(Join({fmt16, data})),
       {size({list, id3}), false, {"LIST", "id3 "}}},
      {"PadByteAndChunksAfterAnOddSize",
       Riff(Join({fmt8, Chunk("data", odd), list, levl})),
       Riff(Join({fmt8, ChunkAtTheEnd("data", odd)})),
       {1 + size({list, levl}), true, {"LIST", "levl"}}},
      {"LastChunkWithoutItsPadByte",
       Riff(Join({fmt16, data, ChunkAtTheEnd("note", Text("abc"))})),
       Riff(Join({fmt16, data})),
       {11, false, {"note"}}},
      {"ChunksBeforeTheDataKept",
       Riff(Join({fmt16, list, data, list})),
       Riff(Join({fmt16, list, data})),
       {list.size(), false, {"LIST"}}},
      {"EachIdOnceTheFirstFourNamed",
       Riff(Join(
           {fmt16, data, list, id3, list, Chunk("cue ", TBytes(4, 0)), Chunk("smpl", {}), Chunk("bext", {1}), levl})),
       Riff(Join({fmt16, data})),
       {size({list, id3, list, Chunk("cue ", TBytes(4, 0)), Chunk("smpl", {}), Chunk("bext", {1}), levl}),
        false,
        {"LIST", "id3 ", "cue ", "smpl"},
        true}},
      // The decoder looks for its tag only before the sound.
      {"TheBytesDataInAChunkAfterTheData",
       Riff(Join({fmt16, data, Chunk("LIST", Text("INFOICMTthe data"))})),
       Riff(Join({fmt16, data})),
       {24, false, {"LIST"}}},
      {"AnEmptyChunkAfterTheData",
       Riff(Join({fmt16, data, Chunk("JUNK", {})})),
       Riff(Join({fmt16, data})),
       {8, false, {"JUNK"}}},
      {"NoSoundThenAChunk",
       Riff(Join({fmt16, Chunk("data", {}), list})),
       Riff(Join({fmt16, Chunk("data", {})})),
       {list.size(), false, {"LIST"}}},
  };
}

TEST(CheckWave, TakesWhatFollowsTheDataAndLeavesItOut) {
  for (const TLeftOutCase& c : LeftOutCases()) {
    SCOPED_TRACE(c.Name);
    const TWaveCheck check = CheckWave(c.Wave);
    ASSERT_EQ(check.Faults, std::vector<TWaveFaultFound>{});
    EXPECT_EQ(check.After, c.After);
    EXPECT_EQ(check.DataStart + check.DataSize, c.Kept.size());
    TBuffer stored;
    EncodeSample(c.Wave, check, stored);
    EXPECT_EQ(StoredSize(c.Wave, check), stored.size());
    const TStrictDecoding strict = StrictDecode(stored);
    ASSERT_TRUE(strict.Fixed) << strict.Why;
    EXPECT_EQ(strict.Image, c.Kept);
    TBuffer decoded;
    ASSERT_TRUE(DecodeSample(stored, decoded));
    EXPECT_EQ(decoded, c.Kept);
    // The file without what follows its data is taken as it is, and has
    // the same stored image.
    const TWaveCheck kept = CheckWave(c.Kept);
    ASSERT_EQ(kept.Faults, std::vector<TWaveFaultFound>{});
    EXPECT_EQ(kept.After, TAfterData{});
    TBuffer keptStored;
    EncodeSample(c.Kept, kept, keptStored);
    EXPECT_EQ(keptStored, stored);
  }
}

// ---- Files that cannot be stored

// Header up to the data chunk's size field, then the coding of everything
// after it: what an encoder that looked no further would store.
TBytes PlainEncoding(const TBytes& wave, std::size_t dataStart) {
  TBuffer stored(wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(dataStart));
  CodeSamples(wave.data() + dataStart, (wave.size() - dataStart) / 2, stored);
  return stored;
}

struct TFaultCase {
  const char* Name;
  TBytes Wave;
  std::vector<TWaveFaultFound> Faults;  // every one, with its fields
};

std::vector<TFaultCase> FaultCases() {
  using enum TWaveFault;
  const TBytes samples = ToneWithSilence(100, 4);  // 200 bytes
  const TBytes good = Wave(samples);               // 244 bytes, the data chunk at 36
  const TBytes fmt = Slice(good, 12, 24);          // the format chunk, header included
  const TBytes fmt8 = Slice(Wave({}, 1, 8), 12, 24);
  const TBytes data = Chunk("data", samples);
  const TBytes odd = EndingInZero(PseudoRandomBytes(201, 5));
  TBytes oddNotZero = odd;
  oddNotZero.back() = 7;
  const TBytes list = Chunk("LIST", Text("INFOICMTcomment"));  // 24 bytes
  const TBytes early = Chunk("LIST", Text("INFOICMT the data"));
  // A file with its sizes patched: the data size at 40, the RIFF size.
  const auto sized = [](TBytes wave, std::uint32_t dataSize, std::uint32_t riffSize) {
    PatchLE32(wave, 40, dataSize);
    PatchLE32(wave, 4, riffSize);
    return wave;
  };
  const auto riffSized = [](TBytes wave, std::uint32_t riffSize) {
    PatchLE32(wave, 4, riffSize);
    return wave;
  };
  std::vector<TFaultCase> cases;
  // Empty, too short for the RIFF header, or another container.
  cases.push_back({"Empty", {}, {{NotRiffWave}}});
  cases.push_back({"ElevenBytes", Slice(good, 0, 11), {{NotRiffWave}}});
  cases.push_back({"BigEndianRiff", Join({Text("RIFX"), Slice(good, 4, good.size() - 4)}), {{NotRiffWave}}});
  cases.push_back(
      {"NotWave", Join({Slice(good, 0, 8), Text("AVI "), Slice(good, 12, good.size() - 12)}), {{NotRiffWave}}});
  // A chunk before the data that declares more than the file holds.
  cases.push_back({"ChunkPastEnd",
                   Riff(Join({fmt, Text("LIST"), Le32(1000), Text("INFO")})),
                   {{ChunkPastEnd, 36, "LIST", 1000, 4}}});
  // The chunks end without a data chunk.
  cases.push_back({"NoDataChunk", Riff(fmt), {{NoDataChunk, 36}}});
  // The data chunk's size field is cut short.
  cases.push_back({"DataSizeCut", Riff(Join({fmt, Text("data"), TBytes{8, 0}})), {{DataSizeCut, 36}}});
  // No format chunk, or one too short.
  cases.push_back({"NoFormatChunk", Riff(data), {{NoFormatChunk, 12}}});
  cases.push_back(
      {"ShortFormatChunk", Riff(Join({Chunk("fmt ", Slice(fmt, 8, 14)), data})), {{ShortFormatChunk, 12, "fmt ", 14}}});
  // The bytes "data" in a text chunk before the data chunk.
  cases.push_back({"DataInText", Wave(samples, 1, 16, early), {{EarlyDataBytes, 57, "LIST"}}});
  // The bytes "data" across the end of one chunk and the id of the next.
  cases.push_back({"DataAcrossChunks",
                   Wave(samples, 1, 16, Join({Chunk("note", Text("da")), Chunk("taxx", {})})),
                   {{EarlyDataBytes, 44, "note"}}});
  // The data chunk declares more than follows it.
  cases.push_back({"DataPastEnd", sized(good, 202, 236), {{DataPastEnd, 36, "", 202, 200}}});
  // The sizes a program writes when it cannot go back to set them, as to a pipe.
  cases.push_back({"SizesOfAStream",
                   sized(good, 0x7FFFF000, 0x7FFFF024),
                   {{DataPastEnd, 36, "", 0x7FFFF000, 200}, {RiffSizeWrong, 4, "", 0x7FFFF024, 236}}});
  cases.push_back({"SizesOfAStreamAllOnes",
                   sized(good, 0xFFFFFFFF, 0xFFFFFFFF),
                   {{DataPastEnd, 36, "", 0xFFFFFFFF, 200}, {RiffSizeWrong, 4, "", 0xFFFFFFFF, 236}}});
  // Bytes after the data that are not whole chunks: they may be sound.
  cases.push_back(
      {"FewBytesAfterTheData", Riff(Join({fmt, data, TBytes{1, 2, 3, 4, 5}})), {{BytesAfterData, 244, "", 200, 5}}});
  cases.push_back({"SoundBeyondTheDataSize", sized(good, 100, 236), {{BytesAfterData, 144, "", 100, 100}}});
  cases.push_back({"ChunkAfterTheDataPastTheEnd",
                   Riff(Join({fmt, data, Text("LIST"), Le32(100), Text("INFO")})),
                   {{BytesAfterData, 244, "", 200, 12}}});
  cases.push_back(
      {"BytesAfterAWholeChunk", Riff(Join({fmt, data, list, Text("ID3")})), {{BytesAfterData, 268, "", 200, 27}}});
  cases.push_back({"AnIdNotOfCharacters",
                   Riff(Join({fmt, data, TBytes{'L', 'I', 'S', 0x01}, Le32(0)})),
                   {{BytesAfterData, 244, "", 200, 8}}});
  cases.push_back({"PadByteThenBytes",
                   Riff(Join({fmt8, Chunk("data", odd), TBytes{9, 9, 9}})),
                   {{BytesAfterData, 246, "", 201, 4}}});
  // A second data chunk.
  cases.push_back({"DataAfterTheData", Riff(Join({fmt, data, data})), {{DataAfterData, 244}}});
  // An odd data size whose last byte is not 0, with its pad byte or without.
  cases.push_back({"OddLastByteNotZero", Wave(oddNotZero, 1, 8), {{OddLastByte, 36, "", 201, 0, 7}}});
  cases.push_back({"OddLastByteNotZeroBeforeItsPadByte",
                   Riff(Join({fmt8, Chunk("data", oddNotZero), list})),
                   {{OddLastByte, 36, "", 201, 0, 7}}});
  // A RIFF size that does not match the file.
  cases.push_back({"RiffSizeOneMore", riffSized(good, 237), {{RiffSizeWrong, 4, "", 237, 236}}});
  cases.push_back({"RiffSizeZero", riffSized(good, 0), {{RiffSizeWrong, 4, "", 0, 236}}});
  cases.push_back({"RiffSizeWithoutTheChunksAfterTheData",
                   riffSized(Riff(Join({fmt, data, list})), 236),
                   {{RiffSizeWrong, 4, "", 236, 260}}});
  // Several faults of one file, all found, those of its format chunk first.
  cases.push_back({"EveryFaultOfTheLayout",
                   riffSized(Riff(Join({fmt8, early, Chunk("data", oddNotZero), TBytes{1, 2, 3}})), 5),
                   {{EarlyDataBytes, 57, "LIST"},
                    {OddLastByte, 62, "", 201, 0, 7},
                    {BytesAfterData, 272, "", 201, 4},
                    {RiffSizeWrong, 4, "", 5, 267}}});
  cases.push_back({"ShortFormatChunkAndTheBytesData",
                   Riff(Join({early, Chunk("fmt ", Slice(fmt, 8, 14)), data})),
                   {{ShortFormatChunk, 38, "fmt ", 14}, {EarlyDataBytes, 33, "LIST"}}});
  cases.push_back(
      {"NoFormatChunkAndTheRiffSize", riffSized(Riff(data), 0), {{NoFormatChunk, 12}, {RiffSizeWrong, 4, "", 0, 212}}});
  // A fault that ends the walk leaves what follows unknown.
  cases.push_back({"ShortFormatChunkThenCutShort",
                   riffSized(Riff(Join({Chunk("fmt ", Slice(fmt, 8, 14)), Text("LIST"), Le32(1000)})), 0),
                   {{ShortFormatChunk, 12, "fmt ", 14}, {ChunkPastEnd, 34, "LIST", 1000, 0}}});
  return cases;
}

}  // namespace

void PrintTo(const TWaveFaultFound& found, std::ostream* os) {
  *os << "{fault " << static_cast<int>(found.Fault) << ", position " << found.Position << ", \"" << found.ChunkId
      << "\", declared " << found.Declared << ", actual " << found.Actual << ", last byte "
      << static_cast<int>(found.LastByte) << "}";
}

void PrintTo(const TAfterData& after, std::ostream* os) {
  *os << "{" << after.Bytes << " bytes, pad byte " << after.PadByte << ", ids "
      << testing::PrintToString(after.ChunkIds) << ", more " << after.MoreChunkIds << "}";
}

namespace {

TEST(CheckWave, FindsEveryFaultOfAFile) {
  for (const TFaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.Name);
    const TWaveCheck check = CheckWave(c.Wave);
    EXPECT_EQ(check.Faults, c.Faults);
    // For the faults of what comes back (not of what a WAVE file is), an
    // encoding that takes the decoder's data tag for the data chunk indeed
    // does not give back the file up to the end of its data.
    const bool cannotComeBack = std::all_of(c.Faults.begin(), c.Faults.end(), [](const TWaveFaultFound& found) {
      return found.Fault == TWaveFault::EarlyDataBytes || found.Fault == TWaveFault::DataPastEnd ||
             found.Fault == TWaveFault::OddLastByte;
    });
    if (!cannotComeBack || check.After.Bytes != 0) continue;
    const std::uint64_t decodedLength = DecodedLength(c.Wave);
    EXPECT_NE(decodedLength, 0u);
    if (decodedLength == 0 || decodedLength > 0x10000) continue;
    TBuffer decoded;
    ASSERT_TRUE(DecodeSample(PlainEncoding(c.Wave, *FindDataTag(c.Wave) + 4), decoded));
    EXPECT_NE(decoded, UpToTheEndOfItsData(c.Wave, check));
  }
}

TEST(CheckWave, KnowsTheFormatAndTheDataWhateverElseIsWrong) {
  const TBytes sound = EndingInZero(PseudoRandomBytes(61, 3));
  TBytes wave = Wave(sound, 2, 8, Chunk("LIST", Text("INFOx")));
  PatchLE32(wave, 4, 0);
  wave.back() = 1;
  const TWaveCheck check = CheckWave(wave);
  ASSERT_EQ(check.Faults.size(), 2u);
  EXPECT_TRUE(check.HasFormat);
  EXPECT_EQ(check.Format, (TWaveFormat{1, 2, 22050, 44100, 2, 8}));
  EXPECT_EQ(check.DataChunk, 50u);
  EXPECT_EQ(check.DataStart, 58u);
  EXPECT_EQ(check.DataSize, 61u);
  // Without a whole format chunk, no format.
  const std::vector<TFaultCase> cases = FaultCases();
  EXPECT_FALSE(
      CheckWave(std::find_if(cases.begin(), cases.end(),
                             [](const TFaultCase& c) { return std::string_view(c.Name) == "ShortFormatChunk"; })
                    ->Wave)
          .HasFormat);
}

TEST(CheckWave, RefusesALengthBeyondWhatADecodedSampleHas) {
  const TBytes good = Wave(ToneWithSilence(10, 1));
  // Only the length is looked at: the bytes beyond the buffer are never read.
  const TWaveCheck check = CheckWave(good.data(), std::size_t{0x80000000});
  EXPECT_EQ(check.Faults, std::vector<TWaveFaultFound>{{TWaveFault::TooLarge}});
  EXPECT_EQ(check.Length, 0x80000000u);
}

TEST(CheckWave, RefusesEveryTruncationOfAFileItTakes) {
  const TBytes sound = EndingInZero(PseudoRandomBytes(61, 3));
  const TBytes withoutChunks = Wave(sound, 1, 8, Chunk("LIST", Text("INFOx")));
  const TBytes withChunks = Join({withoutChunks, TBytes{0}, Chunk("LIST", Text("INFOabc")), Chunk("id3 ", {})});
  for (TBytes wave : {withoutChunks, withChunks}) {
    PatchLE32(wave, 4, static_cast<std::uint32_t>(wave.size() - 8));
    const TWaveCheck whole = CheckWave(wave);
    ASSERT_EQ(whole.Faults, std::vector<TWaveFaultFound>{});
    EXPECT_EQ(whole.DataChunk, 50u);
    EXPECT_EQ(whole.DataStart, 58u);
    EXPECT_EQ(whole.DataSize, 61u);
    EXPECT_EQ(whole.Format.BitsPerSample, 8);
    EXPECT_EQ(whole.Format.SampleRate, 22050u);
    for (std::size_t length = 0; length < wave.size(); ++length) {
      SCOPED_TRACE(length);
      EXPECT_NE(CheckWave(wave.data(), length).Faults, std::vector<TWaveFaultFound>{});
    }
  }
}

TEST(ReadWaveFormat, ReadsTheFormatChunkBeforeTheDecodersDataTag) {
  const TBytes stereo = Wave(SpeechBursts(100, 1, 2, 8), 2, 8, Chunk("LIST", Text("INFO")));
  TWaveFormat format;
  ASSERT_TRUE(ReadWaveFormat(stereo.data(), stereo.size(), format));
  EXPECT_EQ(format.FormatTag, 1);
  EXPECT_EQ(format.Channels, 2);
  EXPECT_EQ(format.SampleRate, 22050u);
  EXPECT_EQ(format.ByteRate, 44100u);
  EXPECT_EQ(format.BlockAlign, 2);
  EXPECT_EQ(format.BitsPerSample, 8);
  // The stored image says the same.
  TBuffer stored;
  EncodeSample(stereo, CheckWave(stereo), stored);
  TWaveFormat storedFormat;
  ASSERT_TRUE(ReadWaveFormat(stored.data(), stored.size(), storedFormat));
  EXPECT_TRUE(SameFormat(storedFormat, format));

  const TBytes fmt(stereo.begin() + 12, stereo.begin() + 36);
  const struct {
    const char* Name;
    TBytes Image;
  } without[] = {
      {"not RIFF", Join({Text("RIFX"), Slice(stereo, 4, stereo.size() - 4)})},
      {"the bytes data before the format chunk",
       Join({Text("RIFF"), Le32(0), Text("WAVE"), Chunk("LIST", Text("data")), fmt, Chunk("data", {})})},
      {"a format chunk of 14 bytes",
       Join({Text("RIFF"), Le32(0), Text("WAVE"), Chunk("fmt ", Slice(fmt, 8, 14)), Chunk("data", {})})},
      {"a chunk that runs into the data tag",
       Join({Text("RIFF"), Le32(0), Text("WAVE"), Text("LIST"), Le32(40), fmt, Chunk("data", {})})},
  };
  for (const auto& c : without) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(ReadWaveFormat(c.Image.data(), c.Image.size(), format));
  }
}

TEST(SameFormat, ComparesTagChannelsRateAndBits) {
  const TWaveFormat base{1, 2, 22050, 88200, 4, 16};
  EXPECT_TRUE(SameFormat(base, base));
  TWaveFormat other = base;
  other.ByteRate = 1;
  other.BlockAlign = 3;
  EXPECT_TRUE(SameFormat(base, other));  // derived fields, not compared
  for (int field = 0; field < 4; ++field) {
    other = base;
    if (field == 0) other.FormatTag = 3;
    if (field == 1) other.Channels = 1;
    if (field == 2) other.SampleRate = 44100;
    if (field == 3) other.BitsPerSample = 8;
    EXPECT_FALSE(SameFormat(base, other)) << field;
  }
}

// ---- The streaming check

// The streaming check of wave, given in pieces of the sizes in turn. The
// bytes it gives as sound must be exactly those of the data chunk that the
// file holds, and once it is done it takes no more.
TWaveCheck ScanInPieces(const TBytes& wave, const std::vector<std::size_t>& pieces) {
  TWaveScan scan;
  StartWaveScan(scan, wave.size());
  TBytes sound;
  std::size_t next = 0;
  for (std::size_t at = 0; at < wave.size();) {
    const std::size_t n = std::min(pieces[next++ % pieces.size()], wave.size() - at);
    const bool done = scan.Done;
    const std::uint64_t taken = scan.Taken;
    const TSoundPiece piece = ScanWaveBytes(scan, wave.data() + at, n);
    EXPECT_LE(piece.First + piece.Count, n);
    if (done) {
      EXPECT_EQ(scan.Taken, taken);
      EXPECT_EQ(piece.Count, 0u);
    }
    sound.insert(sound.end(), wave.begin() + static_cast<std::ptrdiff_t>(at + piece.First),
                 wave.begin() + static_cast<std::ptrdiff_t>(at + piece.First + piece.Count));
    at += n;
  }
  EXPECT_TRUE(scan.Done);
  const TWaveCheck check = EndWaveScan(scan);
  const bool dataFound = check.DataStart != 0;
  EXPECT_EQ(sound, dataFound ? Slice(wave, check.DataStart,
                                     std::min<std::size_t>(check.DataSize, wave.size() - check.DataStart))
                             : TBytes{});
  if (check.Faults.empty()) {
    EXPECT_TRUE(scan.SoundToCode);
  }
  if (scan.SoundToCode) {
    EXPECT_EQ(scan.SoundStart, check.DataStart);
    EXPECT_EQ(scan.SoundSize, check.DataSize);
    // Only what follows the sound can still be at fault.
    for (const TWaveFaultFound& found : check.Faults)
      EXPECT_TRUE(found.Fault == TWaveFault::OddLastByte || found.Fault == TWaveFault::BytesAfterData ||
                  found.Fault == TWaveFault::DataAfterData);
  }
  return check;
}

void ExpectSameCheck(const TWaveCheck& streamed, const TWaveCheck& whole) {
  EXPECT_EQ(streamed.Faults, whole.Faults);
  EXPECT_EQ(streamed.Length, whole.Length);
  EXPECT_EQ(streamed.HasFormat, whole.HasFormat);
  EXPECT_EQ(streamed.Format.FormatTag, whole.Format.FormatTag);
  EXPECT_EQ(streamed.Format.Channels, whole.Format.Channels);
  EXPECT_EQ(streamed.Format.SampleRate, whole.Format.SampleRate);
  EXPECT_EQ(streamed.Format.ByteRate, whole.Format.ByteRate);
  EXPECT_EQ(streamed.Format.BlockAlign, whole.Format.BlockAlign);
  EXPECT_EQ(streamed.Format.BitsPerSample, whole.Format.BitsPerSample);
  EXPECT_EQ(streamed.DataChunk, whole.DataChunk);
  EXPECT_EQ(streamed.DataStart, whole.DataStart);
  EXPECT_EQ(streamed.DataSize, whole.DataSize);
  EXPECT_EQ(streamed.After, whole.After);
  EXPECT_TRUE(streamed == whole);  // and nothing else differs
}

// Pieces of one byte, of a few (so that headers, size fields and the bytes
// "data" span them), and the file whole.
const std::vector<std::vector<std::size_t>> kPieceSizes = {{1}, {2}, {3}, {5, 1, 7}, {4, 4, 8}, {13}, {64}, {1 << 20}};

void ExpectScanFindsWhatCheckWaveFinds(const TBytes& wave) {
  const TWaveCheck whole = CheckWave(wave);
  for (const std::vector<std::size_t>& pieces : kPieceSizes) {
    SCOPED_TRACE("pieces of " + testing::PrintToString(pieces));
    ExpectSameCheck(ScanInPieces(wave, pieces), whole);
  }
}

TEST(WaveScan, FindsWhatCheckWaveFindsForEveryCase) {
  for (const TSignal& signal : Signals()) {
    SCOPED_TRACE(signal.Name);
    ExpectScanFindsWhatCheckWaveFinds(signal.Wave);
  }
  for (const TLeftOutCase& c : LeftOutCases()) {
    SCOPED_TRACE(c.Name);
    ExpectScanFindsWhatCheckWaveFinds(c.Wave);
  }
  for (const TFaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.Name);
    ExpectScanFindsWhatCheckWaveFinds(c.Wave);
  }
  // Every truncation of files with chunks of odd sizes, the bytes "data" in
  // a chunk, an odd data size, and chunks after the data.
  const TBytes samples = EndingInZero(PseudoRandomBytes(61, 3));
  for (const TBytes& wave :
       {Wave(samples, 1, 8, Chunk("LIST", Text("INFOx"))), Wave(samples, 1, 8, Chunk("LIST", Text("in the data"))),
        Wave(samples, 1, 8, Join({Chunk("note", Text("da")), Chunk("taxx", {})})),
        Join({Wave(samples, 1, 8), TBytes{0}, Chunk("LIST", Text("INFOabc")), Chunk("id3 ", {}), Text("data")})}) {
    for (std::size_t length = 0; length <= wave.size(); ++length) {
      SCOPED_TRACE(length);
      ExpectScanFindsWhatCheckWaveFinds(Slice(wave, 0, length));
    }
  }
}

// Files made of random chunks: mostly a format chunk, other chunks and a
// data chunk, as WAVE files are, but with ids among pieces of "data", sizes
// too large or odd, short format chunks, RIFF sizes off, the bytes "data"
// anywhere, bytes changed, and cut short; after the data now and then the
// pad byte, chunks as editors add them, and what is no chunk.
TBytes RandomChunks(std::mt19937& random) {
  const auto percent = [&random] { return static_cast<int>(random() % 100); };
  const auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
  const auto chunk = [&](const std::string& id, const TBytes& body, std::uint32_t declared) {
    TBytes out = Join({Text(id), Le32(declared), body});
    if (body.size() % 2 == 1 && percent() < 90) out.push_back(0);  // the pad byte
    return out;
  };
  std::vector<TBytes> chunks;
  for (std::size_t n = below(4); n > 0; --n) {
    static const char* const kIds[] = {"LIST", "cue ", "da\0\0", "ta  ", "xdat", "adat"};
    TBytes body = PseudoRandomBytes(below(24), static_cast<std::uint32_t>(random()));
    if (percent() < 25 && body.size() >= 4) std::memcpy(body.data() + below(body.size() - 3), "data", 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    chunks.push_back(chunk(std::string(kIds[below(6)], 4), body, percent() < 5 ? size + 1000 : size));
  }
  if (percent() < 85) {
    const TBytes format = Slice(Wave({}), 20, percent() < 10 ? 14 : 16 + 2 * below(2));
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(below(chunks.size() + 1)),
                  chunk("fmt ", format, static_cast<std::uint32_t>(format.size())));
  }
  if (percent() < 85) {
    TBytes sound = PseudoRandomBytes(below(30), static_cast<std::uint32_t>(random()));
    if (sound.size() % 2 == 1 && percent() < 70) sound.back() = 0;
    const auto size = static_cast<std::uint32_t>(sound.size());
    TBytes data =
        Join({Text("data"), Le32(percent() < 10 ? size + static_cast<std::uint32_t>(below(3)) : size), sound});
    if (percent() < 40) {
      if (size % 2 == 1 && percent() < 80) data.push_back(0);
      for (std::size_t n = 1 + below(3); n > 0; --n) {
        static const char* const kAfter[] = {"LIST", "id3 ", "levl", "data", "\x01ST "};
        const int kind = percent();
        if (kind < 10) {
          Append(data, PseudoRandomBytes(1 + below(9), static_cast<std::uint32_t>(random())));
        } else {
          const TBytes body = PseudoRandomBytes(below(12), static_cast<std::uint32_t>(random()));
          const auto declared = static_cast<std::uint32_t>(body.size() + (kind < 15 ? 1 + below(3) : 0));
          Append(data, chunk(std::string(kAfter[kind < 70 ? below(3) : 3 + below(2)], 4), body, declared));
        }
      }
    }
    chunks.push_back(data);
  }
  TBytes all;
  for (const TBytes& c : chunks) Append(all, c);
  TBytes wave = Join({Text("RIFF"), Le32(static_cast<std::uint32_t>(all.size() + 4)), Text("WAVE"), all});
  if (percent() < 5) PatchLE32(wave, 4, static_cast<std::uint32_t>(random()));
  if (percent() < 3) PatchLE32(wave, 4, 0x61746164);  // "data"
  for (std::size_t changes = percent() < 15 ? 1 + below(3) : 0; changes > 0; --changes)
    wave[below(wave.size())] = static_cast<std::uint8_t>(random());
  if (percent() < 10) wave.resize(below(wave.size() + 1));
  return wave;
}

TEST(WaveScan, FindsWhatCheckWaveFindsForRandomFiles) {
  std::mt19937 random(20240707);
  std::map<TWaveFault, int> faults;
  int taken = 0;
  int leavingOut = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const TBytes wave = RandomChunks(random);
    SCOPED_TRACE(testing::PrintToString(wave));
    ExpectScanFindsWhatCheckWaveFinds(wave);
    const TWaveCheck check = CheckWave(wave);
    for (const TWaveFaultFound& found : check.Faults) ++faults[found.Fault];
    if (check.Faults.empty()) {
      ++taken;
      if (check.After.Bytes != 0) ++leavingOut;
    }
    if (HasFailure()) return;
  }
  // Every fault but a length beyond 2 GiB comes up; files without faults
  // the most, and among them files with something after their data.
  EXPECT_EQ(faults.size(), static_cast<std::size_t>(TWaveFault::RiffSizeWrong));
  EXPECT_EQ(faults.count(TWaveFault::TooLarge), 0u);
  EXPECT_GE(taken, 500);
  EXPECT_GE(leavingOut, 100);
}

TEST(WaveScan, RefusesALengthBeyondWhatADecodedSampleHasBeforeAnyByte) {
  TWaveScan scan;
  StartWaveScan(scan, std::uint64_t{0x80000000});
  EXPECT_TRUE(scan.Done);
  EXPECT_EQ(EndWaveScan(scan).Faults, std::vector<TWaveFaultFound>{{TWaveFault::TooLarge}});
}

// ---- The coder in two passes

// The samples coded through both passes: the sound given to the forward
// pass in random pieces (odd ones too, which split samples), the choices
// kept in memory, the backward pass on blocks of the sizes given. Each coded
// byte is written once, inside the coding, and every read stays inside what
// the forward pass found.
TBytes CodedInTwoPasses(const TBytes& sound, std::mt19937& random, const TCodingBlocks& blocks) {
  std::vector<TChoice> choices;
  TCodingPass pass;
  StartCodingPass(pass, sound.size(), [&](const TChoice* block, std::size_t count) {
    EXPECT_GT(count, 0u);
    choices.insert(choices.end(), block, block + count);
  });
  std::uniform_int_distribution<std::size_t> piece(0, 70000);
  for (std::size_t at = 0; at < sound.size();) {
    const std::size_t n = std::min(piece(random) % (random() % 2 == 0 ? 9 : 70000), sound.size() - at);
    PassSound(pass, sound.data() + at, n);
    at += n;
  }
  const TCodingSize size = EndCodingPass(pass);
  EXPECT_EQ(size.Samples, SamplesToCode(sound.data(), sound.size()));
  EXPECT_EQ(choices.size(), size.Samples);
  EXPECT_EQ(size.Size, CodedSize(sound.data(), static_cast<std::size_t>(size.Samples)));

  TBytes coded(static_cast<std::size_t>(size.Size), 0xEE);
  std::vector<bool> written(coded.size(), false);
  TCodingIo io;
  io.ReadChoices = [&](std::uint64_t first, std::size_t count, TChoice* out) {
    EXPECT_LE(first + count, choices.size());
    if (first + count > choices.size()) return false;
    std::copy_n(choices.begin() + static_cast<std::ptrdiff_t>(first), count, out);
    return true;
  };
  io.ReadSamples = [&](std::uint64_t first, std::size_t count, std::uint8_t* out) {
    EXPECT_LE(first + count, size.Samples);
    if (first + count > size.Samples) return false;
    std::memcpy(out, sound.data() + 2 * first, 2 * count);
    return true;
  };
  io.WriteCoded = [&](std::uint64_t at, const std::uint8_t* bytes, std::size_t count) {
    EXPECT_LE(at + count, coded.size());
    if (at + count > coded.size()) return false;
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_FALSE(written[at + k]) << "written twice: " << at + k;
      written[at + k] = true;
    }
    std::memcpy(coded.data() + at, bytes, count);
    return true;
  };
  EXPECT_TRUE(WriteCodingBackwards(size, io, blocks));
  EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](bool b) { return b; }));
  return coded;
}

// What CodeSamples gives for the sound: the samples up to the last that is not zero.
TBytes CodedWhole(const TBytes& sound) {
  TBuffer out;
  CodeSamples(sound.data(), SamplesToCode(sound.data(), sound.size()), out);
  return TBytes(out.begin(), out.end());
}

// Blocks of a few (so that literal blocks, runs and control words span
// them), and the blocks the program uses.
const TCodingBlocks kTinyBlocks{3, 5, 7};
const TCodingBlocks kOddBlocks{1, 1, 1};
const TCodingBlocks kProgramBlocks{};

void ExpectTwoPassesGiveCodeSamples(const TBytes& sound, std::mt19937& random) {
  const TBytes whole = CodedWhole(sound);
  for (const TCodingBlocks& blocks : {kTinyBlocks, kOddBlocks, kProgramBlocks}) {
    if (&blocks == &kOddBlocks && sound.size() > 200000) continue;  // one byte a call: for the shorter ones
    SCOPED_TRACE("blocks " + std::to_string(blocks.Choices) + ", " + std::to_string(blocks.Samples) + ", " +
                 std::to_string(blocks.Coded));
    EXPECT_EQ(CodedInTwoPasses(sound, random, blocks), whole);
  }
}

TBytes Samples(std::initializer_list<std::uint16_t> values) {
  TBytes out;
  for (const std::uint16_t value : values) PutLE16(out, value);
  return out;
}

TBytes Repeated(std::uint16_t value, std::size_t count) {
  TBytes out;
  for (std::size_t i = 0; i < count; ++i) PutLE16(out, value);
  return out;
}

TBytes Alternating(std::size_t count) {
  TBytes out;
  for (std::size_t i = 0; i < count; ++i) PutLE16(out, i % 2 == 0 ? 0x0101 : 0x0202);
  return out;
}

TEST(CodingPasses, GiveWhatCodeSamplesGivesForRandomSamples) {
  std::mt19937 random(20240612);
  for (int trial = 0; trial < 1500; ++trial) {
    const std::size_t count = static_cast<std::size_t>(trial % 300);
    TBytes sound = FewValues(random, count, 1u + static_cast<unsigned>(trial % 5));
    // Zero samples among them, at the start, in the middle, at the end; now
    // and then an odd last byte.
    if (trial % 3 == 0) sound = Join({Repeated(0, static_cast<std::size_t>(random() % 5)), sound});
    if (trial % 4 == 1) sound = Join({sound, Repeated(0, static_cast<std::size_t>(random() % 7))});
    if (trial % 5 == 2 && !sound.empty()) sound = Join({sound, Repeated(0, 3), Slice(sound, 0, sound.size() / 2)});
    if (trial % 7 == 3) sound.push_back(static_cast<std::uint8_t>(random()));
    SCOPED_TRACE(testing::PrintToString(sound));
    ExpectTwoPassesGiveCodeSamples(sound, random);
    if (HasFailure()) return;
  }
}

TEST(CodingPasses, GiveWhatCodeSamplesGivesAtTheLimitsAndTies) {
  std::mt19937 random(7);
  const struct {
    const char* Name;
    TBytes Sound;
  } cases[] = {
      {"nothing", {}},
      {"one odd byte", {9}},
      {"only zeros", Repeated(0, 70000)},
      {"one sample", Samples({5})},
      {"two equal samples: a run or a literal block of the same cost", Samples({5, 5})},
      {"a run of two after a sample: ties with one literal block", Samples({1, 5, 5})},
      {"a pair between others", Samples({1, 2, 2, 3})},
      {"a run of one is never a run", Samples({1, 2, 3, 3, 3, 4})},
      {"the longest run", Repeated(7, 32768)},
      {"one sample less than the longest run", Repeated(7, 32767)},
      {"one sample more than the longest run", Repeated(7, 32769)},
      {"twice the longest run, and one more", Repeated(7, 65537)},
      {"runs of the longest length, then a short one", Join({Repeated(7, 3 * 32768), Repeated(8, 3)})},
      {"the longest literal block", Alternating(32767)},
      {"one sample more than the longest literal block", Alternating(32768)},
      {"twice the longest literal block, and one more", Alternating(65535)},
      {"a literal block, a long run, a literal block", Join({Alternating(40000), Repeated(3, 100000), Alternating(5)})},
      {"zeros in the middle, longer than a run", Join({Samples({1}), Repeated(0, 80000), Samples({2})})},
      {"zeros at the end, longer than a run", Join({Alternating(33000), Repeated(0, 80000)})},
      {"zeros at the start", Join({Repeated(0, 40000), Alternating(3)})},
      {"runs of two all along",
       [] {
         TBytes out;
         for (std::uint16_t v = 1; v < 40000; ++v) Append(out, Samples({v, v}));
         return out;
       }()},
      {"runs of three all along, odd last byte",
       [] {
         TBytes out;
         for (std::uint16_t v = 1; v < 30000; ++v) Append(out, Samples({v, v, v}));
         out.push_back(0);
         return out;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectTwoPassesGiveCodeSamples(c.Sound, random);
  }
  for (const TSignal& signal : Signals()) {
    SCOPED_TRACE(signal.Name);
    const TWaveCheck check = CheckWave(signal.Wave);
    ExpectTwoPassesGiveCodeSamples(Slice(signal.Wave, check.DataStart, check.DataSize), random);
  }
}

TEST(CodingPasses, GiveWhatCodeSamplesGivesForSoundLargerThanEveryBlockAndRing) {
  // A few MiB of speech, silence, noise, long runs and zeros, through
  // rings and blocks many times over.
  std::mt19937 random(99);
  const TBytes sound = Join({SpeechBursts(600000, 21), Repeated(0x8080, 200000), PseudoRandomBytes(300000, 22),
                             Repeated(0, 150000), ToneWithSilence(400000, 23), Alternating(70000), Repeated(0, 1000)});
  ExpectTwoPassesGiveCodeSamples(sound, random);
}

// The forward pass over sound: its choices and what it found.
std::pair<std::vector<TChoice>, TCodingSize> ForwardPass(TCodingPass& pass, const TBytes& sound) {
  std::vector<TChoice> choices;
  StartCodingPass(pass, sound.size(), [&](const TChoice* block, std::size_t count) {
    choices.insert(choices.end(), block, block + count);
  });
  PassSound(pass, sound.data(), sound.size());
  const TCodingSize size = EndCodingPass(pass);
  return {choices, size};
}

// One pass started again for sound after sound, its rings kept from larger
// ones and grown for larger ones, finds what a new pass finds for each.
TEST(CodingPasses, APassStartedAgainFindsWhatANewOneFinds) {
  const std::vector<TBytes> sounds{Join({SpeechBursts(90000, 31), Repeated(4, 40000), Alternating(35000)}),
                                   Samples({3, 3, 1}),
                                   {},
                                   Join({Repeated(0, 20), Alternating(20)}),
                                   Repeated(9, 70000),
                                   SpeechBursts(5000, 32),
                                   Join({Alternating(40000), Repeated(2, 33000), SpeechBursts(20000, 33)})};
  TCodingPass reused;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE("sound " + std::to_string(i));
    TCodingPass fresh;
    const auto [freshChoices, freshSize] = ForwardPass(fresh, sounds[i]);
    const auto [choices, size] = ForwardPass(reused, sounds[i]);
    EXPECT_EQ(size.Samples, freshSize.Samples);
    EXPECT_EQ(size.Size, freshSize.Size);
    EXPECT_TRUE(choices == freshChoices);
  }
}

// The backward pass writes what the choices say with the samples it reads:
// a run whose samples are no longer all equal, or choices that do not fit
// the samples, make no coding.
TEST(CodingPasses, BackwardPassRefusesSamplesAndChoicesThatDoNotFit) {
  const TBytes sound = Join({Samples({1, 2, 3}), Repeated(9, 10), Samples({4, 5})});
  std::vector<TChoice> choices;
  TCodingPass pass;
  StartCodingPass(pass, sound.size(), [&](const TChoice* block, std::size_t count) {
    choices.insert(choices.end(), block, block + count);
  });
  PassSound(pass, sound.data(), sound.size());
  const TCodingSize size = EndCodingPass(pass);
  const auto backward = [&](const TBytes& samples, const std::vector<TChoice>& kept, const TCodingSize& coding) {
    TCodingIo io;
    io.ReadChoices = [&](std::uint64_t first, std::size_t count, TChoice* out) {
      std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(first), count, out);
      return true;
    };
    io.ReadSamples = [&](std::uint64_t first, std::size_t count, std::uint8_t* out) {
      std::memcpy(out, samples.data() + 2 * first, 2 * count);
      return true;
    };
    io.WriteCoded = [](std::uint64_t, const std::uint8_t*, std::size_t) { return true; };
    return WriteCodingBackwards(coding, io, kTinyBlocks);
  };
  ASSERT_TRUE(backward(sound, choices, size));
  TBytes changed = sound;
  changed[2 * 8] = 1;  // inside the run
  EXPECT_FALSE(backward(changed, choices, size));
  std::vector<TChoice> tooLong = choices;
  tooLong.back() = 0x8000 | 20;  // a literal block of 21 samples, more than there are
  EXPECT_FALSE(backward(sound, tooLong, size));
  EXPECT_FALSE(backward(sound, choices, {size.Samples, size.Size + 2}));  // a size the blocks do not add up to
  EXPECT_FALSE(backward(sound, choices, {size.Samples, size.Size - 2}));
}

// A read or write of the backward pass that fails ends it with false, and
// it asks for nothing more after that.
TEST(CodingPasses, BackwardPassEndsAtAFailedReadOrWrite) {
  const TBytes sound = Join({Samples({1, 2, 3}), Repeated(9, 10), Samples({4, 5}), Repeated(7, 30)});
  std::vector<TChoice> choices;
  TCodingPass pass;
  StartCodingPass(pass, sound.size(), [&](const TChoice* block, std::size_t count) {
    choices.insert(choices.end(), block, block + count);
  });
  PassSound(pass, sound.data(), sound.size());
  const TCodingSize size = EndCodingPass(pass);
  for (const char* failing : {"choices", "samples", "coded"}) {
    SCOPED_TRACE(std::string(failing) + " fail");
    const std::string which = failing;
    int calls = 0;
    int afterFailure = 0;
    bool failed = false;
    const auto call = [&](const std::string& kind) {
      ++calls;
      if (failed) ++afterFailure;
      if (kind == which) failed = true;
      return !failed;
    };
    TCodingIo io;
    io.ReadChoices = [&](std::uint64_t first, std::size_t count, TChoice* out) {
      std::copy_n(choices.begin() + static_cast<std::ptrdiff_t>(first), count, out);
      return call("choices");
    };
    io.ReadSamples = [&](std::uint64_t first, std::size_t count, std::uint8_t* out) {
      std::memcpy(out, sound.data() + 2 * first, 2 * count);
      return call("samples");
    };
    io.WriteCoded = [&](std::uint64_t, const std::uint8_t*, std::size_t) { return call("coded"); };
    EXPECT_FALSE(WriteCodingBackwards(size, io, kTinyBlocks));
    EXPECT_TRUE(failed);
    EXPECT_EQ(afterFailure, 0) << "after " << calls << " calls";
  }
}

}  // namespace
