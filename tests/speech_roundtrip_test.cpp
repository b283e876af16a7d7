// The way back on random speech clusters: for each, a random set of
// replacement WAVE files goes through speech-repack in both layouts, and
// Tollwen on what it wrote must give exactly the replacements (up to the end
// of their data, what follows it noted as left out) and, for every other
// slot, the image it gave for the original cluster. The clusters hold
// samples of several formats, coded by our encoder or with zero control
// words, empty slots, slots that share an entry or an offset (a shorter
// sample being the first bytes of a longer one), filler between the table
// and the samples and between samples, and samples stored out of table order.
#include "archive_writer.h"
#include "programs.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "speech_e2e.h"
#include "speech_writer.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 200 clusters in blocks that run side by side; a sanitized program starts
// so much more slowly that a few clusters a block have to do there, and
// under wine every run takes a good part of a second. Fewer clusters are the
// first seeds of each block.
constexpr int kBlocks = 8;
constexpr int kSeedsPerBlock = 25;
#ifdef PROGRAMS_SANITIZED
constexpr int kClustersPerBlock = 5;
#else
constexpr int kClustersPerBlock = kSeedsPerBlock;
#endif
constexpr int kWindowsClustersPerBlock = 3;

struct TFormat {
  std::uint16_t Channels;
  std::uint16_t Bits;
  std::uint32_t Rate;
};

constexpr TFormat kFormats[] = {{1, 16, 22050}, {2, 8, 11025}, {2, 16, 44100}, {1, 8, 8000}};

using TRandom = std::mt19937;

std::size_t Below(TRandom& random, std::size_t bound) {
  return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

// A WAVE file of random sound in a format: speech, a tone, silence, noise,
// one frame or none; an odd data size ends in 0, as the encoder needs.
TBytes RandomWave(TRandom& random, const TFormat& format) {
  const std::size_t frameBytes = format.Channels * (format.Bits / 8u);
  const std::size_t frames = 1 + Below(random, 2500);
  const auto seed = static_cast<std::uint32_t>(random());
  TBytes data;
  switch (Below(random, 7)) {
    case 0:
    case 1:
      data = SpeechBursts(frames, seed, format.Channels, format.Bits);
      break;
    case 2:
      data = ToneWithSilence(frames * frameBytes / 2, seed);
      break;
    case 3:
      data = TBytes(frames * frameBytes, format.Bits == 8 ? 128 : 0);
      break;
    case 4:
      data = PseudoRandomBytes(frames * frameBytes, seed);
      break;
    case 5:
      data = PseudoRandomBytes(frameBytes, seed);
      break;
    default:
      break;  // no sound at all
  }
  if (data.size() % 2 == 1) data.back() = 0;
  if (Below(random, 4) == 0) data.push_back(0);  // an odd data size, ending in 0
  return Wave(data, format.Channels, format.Bits, format.Rate);
}

// A replacement: a WAVE file of random sound in a format, a quarter of them
// as sound editors write them, with the pad byte of an odd data size and
// chunks after the data; and what Tollwen is to give back for it, the file
// up to the end of its data.
struct TReplacementWave {
  TBytes File;
  TBytes Image;
  bool LeavesOut = false;  // something follows its data
};

TReplacementWave RandomReplacement(TRandom& random, const TFormat& format) {
  TReplacementWave wave;
  wave.Image = RandomWave(random, format);
  wave.File = wave.Image;
  if (Below(random, 4) != 0) return wave;
  if (wave.File.size() % 2 == 1) wave.File.push_back(0);  // the pad byte
  for (std::size_t n = Below(random, 3); n > 0; --n) {
    const TBytes body = PseudoRandomBytes(Below(random, 40), static_cast<std::uint32_t>(random()));
    Append(wave.File, Text(Below(random, 2) == 0 ? "LIST" : "id3 "));
    PutLE32(wave.File, static_cast<std::uint32_t>(body.size()));
    Append(wave.File, body);
    if (body.size() % 2 == 1) wave.File.push_back(0);
  }
  PatchLE32(wave.File, 4, static_cast<std::uint32_t>(wave.File.size() - 8));
  wave.LeavesOut = wave.File.size() != wave.Image.size();
  return wave;
}

struct TRandomCluster {
  TBytes Bytes;
  TClusterTable Table;
  std::vector<TBytes> Images;       // what Tollwen gives for each slot; empty for an empty slot
  std::vector<std::size_t> Format;  // of each slot's sample, into kFormats
};

TRandomCluster RandomCluster(TRandom& random) {
  const std::size_t slots = 1 + Below(random, 7);
  // The stored samples, and for each slot which one it takes and how much of it.
  std::vector<TBytes> samples;
  std::vector<std::size_t> sampleFormat;
  struct TSlot {
    int Sample = -1;  // -1: empty
    std::uint32_t Size = 0;
  };
  std::vector<TSlot> table(slots);
  for (TSlot& slot : table) {
    const std::size_t kind = Below(random, 20);
    if (kind < 2) continue;  // an empty slot
    if (kind < 7 && !samples.empty()) {
      // Another slot's sample: all of it, or its first bytes, the header whole.
      slot.Sample = static_cast<int>(Below(random, samples.size()));
      const auto size = static_cast<std::uint32_t>(samples[static_cast<std::size_t>(slot.Sample)].size());
      slot.Size = kind < 4 || size <= 48 ? size : static_cast<std::uint32_t>(48 + Below(random, size - 48));
      continue;
    }
    const std::size_t format = Below(random, std::size(kFormats));
    const TBytes wave = RandomWave(random, kFormats[format]);
    // Mostly our own coding; now and then one with zero control words, as
    // another encoder may have written it.
    TBytes stored = StoredImage(wave);
    if (Below(random, 4) == 0 && (wave.size() - 44) % 2 == 0) {
      const TBytes data(wave.begin() + 44, wave.end());
      stored = Join({Slice(wave, 0, 44), EncodeRLE(data, true)});
    }
    slot.Sample = static_cast<int>(samples.size());
    slot.Size = static_cast<std::uint32_t>(stored.size());
    samples.push_back(stored);
    sampleFormat.push_back(format);
  }

  // Slots in a random order, so that a slot that takes the first bytes of a
  // sample may come before the one that takes all of it.
  std::shuffle(table.begin(), table.end(), random);

  // The samples in a random order, with filler before each.
  std::vector<std::size_t> order(samples.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), random);
  TBytes data;
  std::vector<std::uint32_t> offsetOf(samples.size());
  for (const std::size_t k : order) {
    Append(data, TBytes(Below(random, 17), 0xEE));
    offsetOf[k] = static_cast<std::uint32_t>(data.size());
    Append(data, samples[k]);
  }
  std::vector<TSpeechTableEntry> entries;
  for (const TSlot& slot : table) {
    if (slot.Sample < 0)
      entries.push_back({static_cast<std::uint32_t>(Below(random, 3) == 0 ? 0 : random() % 0x10000), 0});
    else
      entries.push_back({offsetOf[static_cast<std::size_t>(slot.Sample)], slot.Size});
  }
  TRandomCluster cluster;
  cluster.Bytes = SpeechFile(entries, data, TBytes(Below(random, 20), 0xDD));
  cluster.Table = ReadTable(cluster.Bytes);
  for (std::size_t n = 0; n < slots; ++n) {
    const TSlot& slot = table[n];
    cluster.Format.push_back(slot.Sample < 0 ? 0 : sampleFormat[static_cast<std::size_t>(slot.Sample)]);
    cluster.Images.push_back(slot.Sample < 0 ? TBytes{} : DecodedImage(StoredBytes(cluster.Bytes, cluster.Table, n)));
  }
  return cluster;
}

class SpeechRoundTrip : public ScratchDirTest, public testing::WithParamInterface<int> {};

TEST_P(SpeechRoundTrip, TollwenGivesBackEveryReplacementAndEveryOtherSample) {
  const int first = GetParam() * kSeedsPerBlock;
  const int clusters = WindowsPrograms() ? std::min(kWindowsClustersPerBlock, kClustersPerBlock) : kClustersPerBlock;
  for (int trial = first; trial < first + clusters; ++trial) {
    SCOPED_TRACE("cluster " + std::to_string(trial));
    TRandom random(static_cast<std::uint32_t>(7000 + trial));
    const TRandomCluster cluster = RandomCluster(random);
    const bool formatChanges = Below(random, 4) == 0;

    // Replacements for a random set of the offsets that non-empty slots have.
    std::map<std::uint32_t, TReplacementWave> replacements;
    for (std::size_t slot = 0; slot < cluster.Table.Entries.size(); ++slot) {
      const TSpeechTableEntry& entry = cluster.Table.Entries[slot];
      if (entry.Size == 0 || replacements.contains(entry.Offset) || Below(random, 2) == 0) continue;
      const std::size_t format = formatChanges ? Below(random, std::size(kFormats)) : cluster.Format[slot];
      replacements[entry.Offset] = RandomReplacement(random, kFormats[format]);
    }
    const fs::path folder = Work / std::to_string(trial);
    fs::create_directories(folder / "rep");
    WriteFileBytes((folder / "c.clu").string(), cluster.Bytes);
    // Each file that leaves something out has its note, also with --quiet.
    std::vector<std::string> noted;
    for (const auto& [offset, wave] : replacements) {
      char name[13];
      std::snprintf(name, sizeof name, "%08x.WAV", static_cast<unsigned>(offset));  // either case is taken
      WriteFileBytes((folder / "rep" / name).string(), wave.File);
      if (wave.LeavesOut) noted.push_back(name);
    }

    for (const bool compact : {false, true}) {
      SCOPED_TRACE(compact ? "compact" : "append");
      const std::string out = compact ? "compact" : "append";
      std::vector<std::string> arguments{"speech-repack", "--quiet", "c.clu", "rep", out};
      if (compact) arguments.insert(arguments.begin() + 1, "--compact");
      if (formatChanges) arguments.insert(arguments.begin() + 1, "--allow-format-change");
      const TRunResult result = RunClustertoolIn(folder, arguments);
      ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
      std::vector<std::string> notes;
      std::istringstream lines(result.Stdout);
      for (std::string line; std::getline(lines, line);)
        notes.push_back(line.substr(0, line.find(": stored without the ")));
      EXPECT_EQ(notes, noted) << result.Stdout;

      const TBytes written = ReadFileBytes((folder / out / "c.clu").string());
      const TClusterTable table = ReadTable(written);
      ASSERT_EQ(table.Entries.size(), cluster.Table.Entries.size());
      std::vector<TBytes> images = cluster.Images;
      std::map<std::uint32_t, std::uint32_t> moved;  // old offset -> new offset
      for (std::size_t slot = 0; slot < images.size(); ++slot) {
        const TSpeechTableEntry& before = cluster.Table.Entries[slot];
        const TSpeechTableEntry& after = table.Entries[slot];
        if (before.Size == 0) {
          EXPECT_EQ(after.Offset, before.Offset);
          EXPECT_EQ(after.Size, 0u);
          continue;
        }
        // Slots that shared an offset still do.
        const auto [at, added] = moved.emplace(before.Offset, after.Offset);
        EXPECT_EQ(at->second, after.Offset) << "slot " << slot;
        const auto replacement = replacements.find(before.Offset);
        if (replacement != replacements.end()) {
          images[slot] = replacement->second.Image;
        } else if (!compact) {
          EXPECT_EQ(after.Offset, before.Offset);
          EXPECT_EQ(after.Size, before.Size);
        }
      }
      if (!compact) {
        // The original byte for byte, but for the entries of replaced slots.
        ASSERT_GE(written.size(), cluster.Bytes.size());
        TBytes original = cluster.Bytes;
        for (std::size_t slot = 0; slot < images.size(); ++slot)
          if (cluster.Table.Entries[slot].Size != 0 && replacements.contains(cluster.Table.Entries[slot].Offset))
            std::copy_n(written.begin() + static_cast<std::ptrdiff_t>(table.TableOffset + 8 * slot), 8,
                        original.begin() + static_cast<std::ptrdiff_t>(table.TableOffset + 8 * slot));
        EXPECT_TRUE(std::equal(original.begin(), original.end(), written.begin()));
      }
      const fs::path extracted = folder / (out + "-tollwen");
      fs::create_directory(extracted);
      ExpectTollwenGives(extracted, "../" + out + "/c.clu", table, images);
    }
    fs::remove_all(folder);
    if (HasFailure()) break;  // one cluster's failures are enough to read
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, SpeechRoundTrip, testing::Range(0, kBlocks));

}  // namespace
