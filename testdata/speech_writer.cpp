#include "speech_writer.h"

#include <cmath>

namespace {

std::uint16_t SampleAt(const TBytes& samples, std::size_t i) {
  return static_cast<std::uint16_t>(samples[2 * i] | samples[2 * i + 1] << 8);
}

}  // namespace

TBytes EncodeRLE(const TBytes& samples, bool zeroWords) {
  TBytes out;
  const std::size_t count = samples.size() / 2;
  std::size_t blocks = 0;
  auto beginBlock = [&] {
    if (zeroWords && blocks++ % 5 == 4) PutLE16(out, 0);
  };
  std::size_t i = 0;
  while (i < count) {
    std::size_t run = 1;
    while (i + run < count && run < 32768 && SampleAt(samples, i + run) == SampleAt(samples, i)) ++run;
    if (run >= 2) {
      beginBlock();
      PutLE16(out, static_cast<std::uint16_t>(-static_cast<int>(run)));
      PutLE16(out, SampleAt(samples, i));
      i += run;
      continue;
    }
    // A literal block reaches up to the next pair of equal samples.
    std::size_t end = i + 1;
    while (end < count && end - i < 32767 && !(end + 1 < count && SampleAt(samples, end) == SampleAt(samples, end + 1)))
      ++end;
    beginBlock();
    PutLE16(out, static_cast<std::uint16_t>(end - i));
    out.insert(out.end(), samples.begin() + static_cast<std::ptrdiff_t>(2 * i),
               samples.begin() + static_cast<std::ptrdiff_t>(2 * end));
    i = end;
  }
  return out;
}

TBytes WaveImage(const TBytes& data, std::uint32_t dataSize, std::uint16_t channels, std::uint32_t rate,
                 const TBytes& extraChunks) {
  TBytes out;
  Append(out, std::string("RIFF"));
  PutLE32(out, static_cast<std::uint32_t>(4 + 24 + extraChunks.size() + 8 + data.size()));
  Append(out, std::string("WAVEfmt "));
  PutLE32(out, 16);
  PutLE16(out, 1);  // PCM
  PutLE16(out, channels);
  PutLE32(out, rate);
  PutLE32(out, rate * channels * 2u);
  PutLE16(out, static_cast<std::uint16_t>(channels * 2u));
  PutLE16(out, 16);
  Append(out, extraChunks);
  Append(out, std::string("data"));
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
  const auto dataOffset = static_cast<std::uint32_t>(tableOffset + 8 * table.size());
  return SpeechHeader(dataOffset, tableOffset, Join({gap, SpeechTable(table), data}));
}

TSpeechCluster SpeechClusterImage(const std::vector<TBytes>& samples, std::uint32_t gap, bool reversed) {
  TSpeechCluster cluster;
  cluster.Table.resize(samples.size());
  TBytes data;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const std::size_t k = reversed ? samples.size() - 1 - n : n;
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
  const double step = 2 * 3.14159265358979 * (220.0 + seed % 7 * 55.0) / 22050.0;
  for (std::size_t i = 0; i < count; ++i) {
    const bool silent = (i / 2000) % 3 == 2;  // every third stretch is silence
    const auto value = silent ? std::int16_t{0}
                              : static_cast<std::int16_t>(std::lround(9000.0 * std::sin(step * static_cast<double>(i))));
    PutLE16(out, static_cast<std::uint16_t>(value));
  }
  return out;
}
