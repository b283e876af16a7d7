// The decoding stream gives byte for byte what DecodeSample gives, however
// its output is asked for and its input read: on stored samples of our
// encoder and on random ones with runs, literal blocks and zero control
// words, samples and control words cut short, coded data that says more or
// less than its declared size, and the bytes "data" in the header.
#include "bytes.h"
#include "decoder.h"
#include "decoding_stream.h"
#include "encoder.h"
#include "speech_writer.h"
#include "wave_file.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The decoded image through the stream: the output asked for in random
// pieces, the stored bytes read through a buffer of the given size; every
// read stays inside the stored sample.
TBuffer StreamDecoded(const TBytes& stored, std::mt19937& random, std::size_t buffer) {
  const std::optional<std::size_t> tagEnd = FindDataTag(stored.data(), stored.size());
  const std::uint64_t end = DecodedLength(stored);
  if (end == 0) return {};
  TDecodingStream stream;
  StartDecodingStream(
      stream, stored.size(), *tagEnd + 4, end,
      [&](std::uint64_t at, std::uint8_t* bytes, std::size_t count) {
        EXPECT_LE(at + count, stored.size());
        if (at + count > stored.size()) return false;
        std::memcpy(bytes, stored.data() + at, count);
        return true;
      },
      buffer);
  TBuffer out(static_cast<std::size_t>(end), 0xAB);
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t n = std::min<std::size_t>(1 + random() % (random() % 2 == 0 ? 5 : 5000), out.size() - at);
    EXPECT_TRUE(NextDecodedBytes(stream, out.data() + at, n));
    at += n;
  }
  return out;
}

void ExpectSameAsDecodeSample(const TBytes& stored, std::mt19937& random) {
  TBuffer whole;
  ASSERT_TRUE(DecodeSample(stored, whole));
  for (const std::size_t buffer : {std::size_t{2}, std::size_t{3}, std::size_t{17}, std::size_t{1} << 18}) {
    if (buffer < 17 && stored.size() > 20000) continue;  // a few bytes a read: for the shorter ones
    SCOPED_TRACE("buffer " + std::to_string(buffer));
    EXPECT_EQ(StreamDecoded(stored, random, buffer), whole);
  }
}

// A header with a format chunk and, now and then, a chunk after it; the
// bytes "data" in that sometimes, with a size of their own, which then end
// the header there.
TBytes RandomHeader(std::mt19937& random, std::uint32_t declared) {
  TBytes header = Slice(WaveImage({}, declared), 0, 36);
  if (random() % 4 == 0) {
    const TBytes text =
        random() % 2 == 0 ? Join({Text("data"), Le32(static_cast<std::uint32_t>(random() % 500))}) : Text("INFOabcd");
    Append(header, Join({Text("LIST"), Le32(8), text}));
  }
  return Join({header, Text("data"), Le32(declared)});
}

// Control words of every kind with what follows them, the last one
// perhaps cut short.
TBytes RandomCoding(std::mt19937& random, std::size_t blocks) {
  TBytes out;
  for (std::size_t n = 0; n < blocks; ++n) {
    switch (random() % 5) {
      case 0:
      case 1: {  // a run
        PutLE16(out, static_cast<std::uint16_t>(0x10000 - (1 + random() % (random() % 8 == 0 ? 32768 : 40))));
        PutLE16(out, static_cast<std::uint16_t>(random() % 3 == 0 ? 0x4242 : random()));
        break;
      }
      case 2:
      case 3: {  // a literal block
        const std::size_t count = 1 + random() % (random() % 8 == 0 ? 32767 : 30);
        PutLE16(out, static_cast<std::uint16_t>(count));
        Append(out, PseudoRandomBytes(2 * count, static_cast<std::uint32_t>(random())));
        break;
      }
      default:
        PutLE16(out, 0);
        break;
    }
  }
  if (random() % 3 == 0 && !out.empty()) out.resize(out.size() - 1 - random() % std::min<std::size_t>(out.size(), 5));
  return out;
}

TEST(DecodingStream, GivesWhatDecodeSampleGivesForRandomSamples) {
  std::mt19937 random(4711);
  for (int trial = 0; trial < 600; ++trial) {
    const TBytes coding = RandomCoding(random, 1 + random() % 12);
    // The declared size: what the coding gives about, more, or less.
    const auto declared = static_cast<std::uint32_t>(random() % 4 == 0 ? random() % 200 : random() % 40000);
    const TBytes stored = Join({RandomHeader(random, declared), coding});
    SCOPED_TRACE("trial " + std::to_string(trial));
    ExpectSameAsDecodeSample(stored, random);
    if (HasFailure()) return;
  }
}

TEST(DecodingStream, GivesWhatDecodeSampleGivesForOurStoredSamples) {
  std::mt19937 random(5);
  for (const TBytes& wave : {PlainWave(ToneWithSilence(40000, 1)), PlainWave(SpeechBursts(30000, 2)),
                             PlainWave(PseudoRandomBytes(70000, 3)), PlainWave(TBytes(3000, 0))}) {
    TBuffer stored;
    EncodeSample(wave, CheckWave(wave), stored);
    ExpectSameAsDecodeSample(TBytes(stored.begin(), stored.end()), random);
  }
  // With zero control words, as another encoder may write them.
  ExpectSameAsDecodeSample(StoredWave(SpeechBursts(20000, 4), true), random);
}

TEST(DecodingStream, SetsTheRiffSizeAndCopiesTheRestOfTheHeader) {
  std::mt19937 random(6);
  // A header whose bytes "data" come in a chunk before the data chunk: the
  // decoder's data area starts there.
  const TBytes stored = Join({Slice(WaveImage({}, 0), 0, 36), Text("LISTdata"), Le32(6), TBytes{1, 0, 2, 0, 3, 0}});
  ExpectSameAsDecodeSample(stored, random);
  const TBuffer out = StreamDecoded(stored, random, 4);
  ASSERT_EQ(out.size(), 48u + 6);
  EXPECT_EQ(LoadLE32(out.data() + 4), 48u + 6 - 8);
}

}  // namespace
