// The sample encoder and the WAVE file check. Every WAVE file the check
// takes comes back byte for byte from its stored image, through a strict
// decoder that refuses every outcome the coding leaves open and through the
// product's decoder; the coding is the shortest there is (against greedy
// codings and a plain quadratic search); and each file that cannot come back
// is refused with its fault, where a plain encoding of it would indeed not
// come back.
#include "bytes.h"
#include "decoder.h"
#include "encoder.h"
#include "speech_writer.h"
#include "strict_decoder.h"
#include "wave_file.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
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
    ASSERT_EQ(check.Fault, TWaveFault::None);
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

// ---- Files that cannot come back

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
  TWaveFault Fault;
  std::uint64_t Position = 0;
  std::string ChunkId = "";
};

std::vector<TFaultCase> FaultCases() {
  const TBytes samples = ToneWithSilence(100, 4);  // 200 bytes
  const TBytes good = Wave(samples);
  const TBytes fmt(good.begin() + 12, good.begin() + 36);  // the format chunk, header included
  const auto riff = [](const TBytes& chunks) {
    return Join({Text("RIFF"), Le32(static_cast<std::uint32_t>(chunks.size() + 4)), Text("WAVE"), chunks});
  };
  const TBytes odd = EndingInZero(PseudoRandomBytes(201, 5));
  std::vector<TFaultCase> cases;
  // Empty, too short for the RIFF header, or another container.
  cases.push_back({"Empty", {}, TWaveFault::NotRiffWave});
  cases.push_back({"ElevenBytes", Slice(good, 0, 11), TWaveFault::NotRiffWave});
  cases.push_back({"BigEndianRiff", Join({Text("RIFX"), Slice(good, 4, good.size() - 4)}), TWaveFault::NotRiffWave});
  cases.push_back(
      {"NotWave", Join({Slice(good, 0, 8), Text("AVI "), Slice(good, 12, good.size() - 12)}), TWaveFault::NotRiffWave});
  // A chunk before the data that declares more than the file holds.
  cases.push_back({"ChunkPastEnd", riff(Join({fmt, Text("LIST"), Le32(1000), Text("INFO")})), TWaveFault::ChunkPastEnd,
                   36, "LIST"});
  // The chunks end without a data chunk.
  cases.push_back({"NoDataChunk", riff(fmt), TWaveFault::NoDataChunk, 36});
  // The data chunk's size field is cut short.
  cases.push_back({"DataSizeCut", riff(Join({fmt, Text("data"), TBytes{8, 0}})), TWaveFault::DataSizeCut, 36});
  // No format chunk, or one too short.
  cases.push_back({"NoFormatChunk", riff(Chunk("data", samples)), TWaveFault::NoFormatChunk, 12});
  cases.push_back({"ShortFormatChunk", riff(Join({Chunk("fmt ", Slice(fmt, 8, 14)), Chunk("data", samples)})),
                   TWaveFault::ShortFormatChunk, 12, "fmt "});
  // The bytes "data" in a text chunk before the data chunk.
  cases.push_back({"DataInText", Wave(samples, 1, 16, Chunk("LIST", Text("INFOICMT the data"))),
                   TWaveFault::EarlyDataBytes, 57, "LIST"});
  // The bytes "data" across the end of one chunk and the id of the next.
  cases.push_back({"DataAcrossChunks", Wave(samples, 1, 16, Join({Chunk("note", Text("da")), Chunk("taxx", {})})),
                   TWaveFault::EarlyDataBytes, 44, "note"});
  // The data chunk declares more than follows it.
  TBytes longer = good;
  PatchLE32(longer, 40, 202);
  PatchLE32(longer, 4, static_cast<std::uint32_t>(good.size() - 8 + 2));
  cases.push_back({"DataPastEnd", longer, TWaveFault::DataPastEnd, 36});
  // An odd data size followed by its pad byte, as RIFF has it.
  cases.push_back({"PadByteAfterOddData", riff(Join({fmt, Chunk("data", odd)})), TWaveFault::PadByteAfterData, 36});
  // A chunk after the data chunk.
  cases.push_back({"ChunkAfterData", riff(Join({fmt, Chunk("data", samples), Chunk("LIST", Text("INFO"))})),
                   TWaveFault::BytesAfterData, 36});
  // An odd data size whose last byte is not 0.
  TBytes oddNotZero = odd;
  oddNotZero.back() = 7;
  cases.push_back({"OddLastByteNotZero", Wave(oddNotZero, 1, 8), TWaveFault::OddLastByte, 36});
  // A RIFF size that does not match the file.
  TBytes riffOff = good;
  PatchLE32(riffOff, 4, static_cast<std::uint32_t>(good.size() - 7));
  cases.push_back({"RiffSizeOneMore", riffOff, TWaveFault::RiffSizeWrong});
  PatchLE32(riffOff, 4, 0);
  cases.push_back({"RiffSizeZero", riffOff, TWaveFault::RiffSizeWrong});
  return cases;
}

TEST(CheckWave, RefusesEveryFileThatCannotComeBack) {
  for (const TFaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.Name);
    const TWaveCheck check = CheckWave(c.Wave);
    EXPECT_EQ(check.Fault, c.Fault);
    if (c.Fault != TWaveFault::NotRiffWave && c.Fault != TWaveFault::RiffSizeWrong) {
      EXPECT_EQ(check.Position, c.Position);
    }
    if (!c.ChunkId.empty()) {
      EXPECT_EQ(check.ChunkId, c.ChunkId);
    }
    // For the faults of what comes back (not of what a WAVE file is), an
    // encoding that takes the decoder's data tag for the data chunk indeed
    // does not give the file back.
    const bool cannotComeBack = c.Fault == TWaveFault::EarlyDataBytes || c.Fault == TWaveFault::DataPastEnd ||
                                c.Fault == TWaveFault::PadByteAfterData || c.Fault == TWaveFault::BytesAfterData ||
                                c.Fault == TWaveFault::OddLastByte || c.Fault == TWaveFault::RiffSizeWrong;
    const std::uint64_t decodedLength = DecodedLength(c.Wave);
    if (!cannotComeBack) continue;
    EXPECT_NE(decodedLength, 0u);
    if (decodedLength == 0 || decodedLength > 0x10000) continue;
    TBuffer decoded;
    ASSERT_TRUE(DecodeSample(PlainEncoding(c.Wave, *FindDataTag(c.Wave) + 4), decoded));
    EXPECT_NE(decoded, c.Wave);
  }
}

TEST(CheckWave, NamesWhatEachFaultIsAbout) {
  const std::vector<TFaultCase> cases = FaultCases();
  const auto find = [&](std::string_view name) {
    return CheckWave(
        std::find_if(cases.begin(), cases.end(), [&](const TFaultCase& c) { return c.Name == name; })->Wave);
  };
  const TWaveCheck past = find("ChunkPastEnd");
  EXPECT_EQ(past.Declared, 1000u);
  EXPECT_EQ(past.Actual, 4u);
  const TWaveCheck longer = find("DataPastEnd");
  EXPECT_EQ(longer.Declared, 202u);
  EXPECT_EQ(longer.Actual, 200u);
  const TWaveCheck pad = find("PadByteAfterOddData");
  EXPECT_EQ(pad.Declared, 201u);
  EXPECT_EQ(pad.Actual, 202u);
  EXPECT_EQ(find("OddLastByteNotZero").LastByte, 7);
  const TWaveCheck riff = find("RiffSizeOneMore");
  EXPECT_EQ(riff.Declared, 237u);
  EXPECT_EQ(riff.Actual, 236u);
  const TWaveCheck early = find("DataInText");
  EXPECT_EQ(early.DataChunk, 62u);
}

TEST(CheckWave, RefusesALengthBeyondWhatADecodedSampleHas) {
  const TBytes good = Wave(ToneWithSilence(10, 1));
  // Only the length is looked at: the bytes beyond the buffer are never read.
  const TWaveCheck check = CheckWave(good.data(), std::size_t{0x80000000});
  EXPECT_EQ(check.Fault, TWaveFault::TooLarge);
  EXPECT_EQ(check.Length, 0x80000000u);
}

TEST(CheckWave, RefusesEveryTruncationOfAFileItTakes) {
  const TBytes wave = Wave(EndingInZero(PseudoRandomBytes(61, 3)), 1, 8, Chunk("LIST", Text("INFOx")));
  const TWaveCheck whole = CheckWave(wave);
  ASSERT_EQ(whole.Fault, TWaveFault::None);
  EXPECT_EQ(whole.DataChunk, 50u);
  EXPECT_EQ(whole.DataStart, 58u);
  EXPECT_EQ(whole.DataSize, 61u);
  EXPECT_EQ(whole.Format.BitsPerSample, 8);
  EXPECT_EQ(whole.Format.SampleRate, 22050u);
  for (std::size_t length = 0; length < wave.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_NE(CheckWave(wave.data(), length).Fault, TWaveFault::None);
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

}  // namespace
