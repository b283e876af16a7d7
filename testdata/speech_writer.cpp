/*
 * Generates test sound, codes it, and wraps it in WAVE images and speech cluster files, all in
 * memory. Plain and stored images share WaveImage; a stored one holds coded bytes but declares
 * their length before coding, which tells a decoder how much to produce. SpeechClusterImage lays
 * finished images one after another, notes their offsets from the start of the data, and leaves
 * the header and table to SpeechFile.
 */
#include "speech_writer.h"

#include "decoder.h"
#include "encoder.h"

#include <algorithm>
#include <cmath>

TBytes EncodeRLE(const TBytes& samples, bool zeroWords) {
  TBytes coded;
  CodeSamples(samples.data(), samples.size() / 2, coded);
  if (!zeroWords) return coded;
  TBytes out;
  std::size_t blocks = 0;
  for (std::size_t i = 0; i < coded.size();) {
    if (blocks++ % 5 == 4) PutLE16(out, 0);
    const auto control = static_cast<std::int16_t>(coded[i] | coded[i + 1] << 8);
    // A negative control word is a run and has one 2-byte sample after it, whatever its length. A
    // positive one counts literal samples, so 3 makes a block of 2 + 6 = 8 bytes.
    const std::size_t length = 2 + (control < 0 ? 2 : 2 * static_cast<std::size_t>(control));
    out.insert(out.end(), coded.begin() + static_cast<std::ptrdiff_t>(i),
               coded.begin() + static_cast<std::ptrdiff_t>(i + length));
    i += length;
  }
  return out;
}

TBytes WaveImage(const TBytes& data, std::uint32_t dataSize, std::uint16_t channels, std::uint32_t rate,
                 const TBytes& extraChunks, std::uint16_t bits) {
  TBytes out;
  Append(out, std::string("RIFF"));
  // Counts everything after this field: "WAVE", the format chunk with its header, the extra
  // chunks, and the data chunk with its header. It uses the bytes really held, not dataSize, so
  // 100 bytes of data without extras give 136.
  PutLE32(out, static_cast<std::uint32_t>(4 + 24 + extraChunks.size() + 8 + data.size()));
  Append(out, std::string("WAVEfmt "));
  PutLE32(out, 16);
  PutLE16(out, 1);  // PCM
  PutLE16(out, channels);
  PutLE32(out, rate);
  // Bytes for one sample of every channel: 16-bit mono gives 2, and so 44100 bytes a second at
  // 22050.
  const unsigned frame = channels * (bits / 8u);
  PutLE32(out, rate * frame);
  PutLE16(out, static_cast<std::uint16_t>(frame));
  PutLE16(out, bits);
  Append(out, extraChunks);
  out.insert(out.end(), std::begin(kDataTag), std::end(kDataTag));
  PutLE32(out, dataSize);
  Append(out, data);
  return out;
}

TBytes PlainWave(const TBytes& samples) {
  return WaveImage(samples, static_cast<std::uint32_t>(samples.size()));
}

TBytes StoredWave(const TBytes& samples, bool zeroWords) {
  return WaveImage(EncodeRLE(samples, zeroWords), static_cast<std::uint32_t>(samples.size()));
}

TBytes SpeechHeader(std::uint32_t dataOffset, std::uint32_t tableOffset, const TBytes& rest) {
  TBytes bytes;
  PutLE32(bytes, dataOffset);
  PutLE32(bytes, tableOffset);
  Append(bytes, rest);
  return bytes;
}

TBytes SpeechTable(const std::vector<TSpeechTableEntry>& table) {
  TBytes bytes;
  for (const TSpeechTableEntry& entry : table) {
    PutLE32(bytes, entry.Offset);
    PutLE32(bytes, entry.Size);
  }
  return bytes;
}

TBytes SpeechFile(const std::vector<TSpeechTableEntry>& table, const TBytes& data, const TBytes& gap) {
  const auto tableOffset = static_cast<std::uint32_t>(8 + gap.size());
  // With a gap of 24 and four entries the table starts at 32 and the data at 64.
  const auto dataOffset = static_cast<std::uint32_t>(tableOffset + 8 * table.size());
  return SpeechHeader(dataOffset, tableOffset, Join({gap, SpeechTable(table), data}));
}

TSpeechCluster SpeechClusterImage(const std::vector<TBytes>& samples, std::uint32_t gap, bool reversed) {
  TSpeechCluster cluster;
  cluster.Table.resize(samples.size());
  TBytes data;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    // Only the storage order is turned round; each entry still goes into its sample's own slot k.
    const std::size_t k = reversed ? samples.size() - 1 - n : n;
    // The slot keeps the zero offset and size it got from resize.
    if (samples[k].empty()) continue;
    cluster.Table[k] = {static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(samples[k].size())};
    Append(data, samples[k]);
  }
  cluster.Bytes = SpeechFile(cluster.Table, data, TBytes(gap, 0xEE));
  return cluster;
}

TBytes ToneWithSilence(std::size_t count, std::uint32_t seed) {
  TBytes out;
  out.reserve(count * 2);
  // The pitch runs from 220 to 550 Hz in steps of 55, repeating every seven seeds; seed 1 gives
  // 275.
  const double step = 2 * 3.14159265358979 * (220.0 + seed % 7 * 55.0) / 22050.0;
  for (std::size_t i = 0; i < count; ++i) {
    const bool silent = (i / 2000) % 3 == 2;  // every third stretch is silence
    const auto value = silent
                           ? std::int16_t{0}
                           : static_cast<std::int16_t>(std::lround(9000.0 * std::sin(step * static_cast<double>(i))));
    PutLE16(out, static_cast<std::uint16_t>(value));
  }
  return out;
}

TBytes SpeechBursts(std::size_t count, std::uint32_t seed, std::uint16_t channels, std::uint16_t bits) {
  TBytes out;
  out.reserve(count * channels * (bits / 8u));
  std::uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    // Every later value depends on the number of draws so far, so an added or removed next() call
    // changes the rest of the signal.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  // The tones and noise add up to at most 0.55 * 1.75 + 0.05 = 1.0125 of this, so 8-bit values
  // stay within 128 plus or minus 101 and 16-bit ones within 12150.
  const double full = bits == 8 ? 100.0 : 12000.0;
  std::size_t i = 0;
  while (i < count) {
    // A pause: true silence, or a faint hiss of one step either way.
    const std::size_t pause = std::min<std::size_t>(count - i, 200 + next() % 3000);
    const bool hiss = next() % 3 == 0;
    for (std::size_t k = 0; k < pause; ++k, ++i)
      for (unsigned c = 0; c < channels; ++c) {
        const int value = hiss ? static_cast<int>(next() % 3) - 1 : 0;
        if (bits == 8)
          out.push_back(static_cast<unsigned char>(128 + value));
        else
          PutLE16(out, static_cast<std::uint16_t>(value));
      }
    // A burst.
    const std::size_t burst = std::min<std::size_t>(count - i, 1000 + next() % 6000);
    // When the pause has used up count, burst is 0 and the loop below, with its division by burst,
    // does not run.
    const double pitch = 2 * 3.14159265358979 * (90.0 + next() % 160) / 22050.0;
    for (std::size_t k = 0; k < burst; ++k, ++i) {
      const double t = static_cast<double>(k);
      // Half a sine wave: each burst rises from silence, is loudest in the middle and fades out
      // again.
      const double envelope = std::sin(3.14159265358979 * t / static_cast<double>(burst));
      const double voice = std::sin(pitch * t) + 0.5 * std::sin(2.3 * pitch * t) + 0.25 * std::sin(4.1 * pitch * t);
      for (unsigned c = 0; c < channels; ++c) {
        const double noise = (static_cast<double>(next() % 2001) - 1000.0) / 1000.0 * 0.05;
        // Channels after the first are quieter and draw noise of their own, so they are not plain
        // copies.
        const long value = std::lround(full * envelope * (0.55 * voice + noise) * (c == 0 ? 1.0 : 0.7));
        if (bits == 8)
          out.push_back(static_cast<unsigned char>(128 + value));
        else
          PutLE16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
      }
    }
  }
  return out;
}
