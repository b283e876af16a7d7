#include "workloads.h"

#include "console.h"
#include "speech_writer.h"

#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kEntriesPerCluster = 250000;

// Sizes and ids of the resource workloads, the same for the archive and the list.
struct TResourcePlan {
  std::uint32_t Clusters = 0;
  std::vector<std::vector<std::uint32_t>> Sizes;  // per cluster
};

// Clusters of perCluster resources each, sized at random between low and
// high; one stream per cluster, so that a divided workload holds the start of
// each cluster of the undivided one.
TResourcePlan RandomPlan(std::uint32_t clusters, std::uint32_t perCluster, std::uint32_t low, std::uint32_t high,
                         std::uint32_t seed) {
  TResourcePlan plan;
  plan.Clusters = clusters;
  plan.Sizes.resize(clusters);
  std::uniform_int_distribution<std::uint32_t> size(low, high);
  for (std::uint32_t c = 0; c < clusters; ++c) {
    std::mt19937 random(seed + c);
    for (std::uint32_t i = 0; i < perCluster; ++i) plan.Sizes[c].push_back(size(random));
  }
  return plan;
}

TResourcePlan Plan(const TWorkload& workload) {
  switch (workload.Kind) {
    case TWorkloadKind::LargeResources: {
      TResourcePlan plan;
      plan.Clusters = 2;
      const std::uint32_t size = (64u << 20) / workload.Divider;
      plan.Sizes.assign(2, std::vector<std::uint32_t>(8, size));  // undivided: 16 x 64 MiB = 1 GiB
      return plan;
    }
    case TWorkloadKind::MediumResources:  // undivided: 4000, about 530 MiB
      return RandomPlan(4, 1000 / workload.Divider, 16u << 10, 256u << 10, 20261223);
    case TWorkloadKind::SmallResources:  // undivided: 100 000, about 400 MiB
      return RandomPlan(20, 5000 / workload.Divider, 64, 8192, 20261222);
    case TWorkloadKind::Entries:  // undivided: 1 000 000, about 335 MiB
      return RandomPlan(4, kEntriesPerCluster * workload.Multiplier / workload.Divider, 64, 640, 20261225);
    case TWorkloadKind::Speech:
    case TWorkloadKind::LongSpeech:
    case TWorkloadKind::Clusters:
      break;
  }
  return {};
}

std::string ResourceName(std::uint32_t cluster, std::size_t i) {
  // Ids are unique across the run: cluster in the high bits.
  return Hex8(cluster << 20 | static_cast<std::uint32_t>(i)) + ".0";
}

constexpr std::uint32_t kSpeechSamples = 20000;
// The largest multiplier whose cluster stays well below 2 GiB, where
// positions end (about 240 MiB a multiple).
constexpr std::uint32_t kMaxSpeechMultiplier = 6;

// The one sample of the longspeech workload: 32 Mi frames, 64 MiB decoded.
constexpr std::uint32_t kLongSampleFrames = 32u << 20;

std::size_t LongSampleFrames(const TWorkload& workload) {
  return kLongSampleFrames / workload.Divider;
}

std::size_t SpeechCount(const TWorkload& workload) {
  // Multiplied before dividing, in std::size_t; a parsed workload has at most one of the two
  // factors other than 1. speech:3 gives 6666 samples, speech*2 gives 40000.
  return std::size_t{kSpeechSamples} * workload.Multiplier / workload.Divider;
}

constexpr std::uint32_t kSmallClusters = 2000;

std::size_t ClusterCount(const TWorkload& workload) {
  return std::size_t{kSmallClusters} * workload.Multiplier / workload.Divider;
}

// The largest multiplier of each workload that has one (0: none): speech's
// cluster stays well below 2 GiB, where positions end (about 240 MiB a
// multiple), and so do entries' clusters (84 MiB a multiple); clusters
// stops at 32 000 files.
std::uint32_t MaxMultiplier(TWorkloadKind kind) {
  switch (kind) {
    case TWorkloadKind::Speech:
      return kMaxSpeechMultiplier;
    case TWorkloadKind::Entries:
      return 8;
    case TWorkloadKind::Clusters:
      return 16;
    case TWorkloadKind::LargeResources:
    case TWorkloadKind::MediumResources:
    case TWorkloadKind::SmallResources:
    case TWorkloadKind::LongSpeech:
      break;
  }
  return 0;
}

// The largest divider that leaves every workload something to do.
std::uint32_t MaxDivider(TWorkloadKind kind) {
  switch (kind) {
    case TWorkloadKind::LargeResources:
      return 64u << 20;
    case TWorkloadKind::MediumResources:
      return 1000;
    case TWorkloadKind::SmallResources:
      return 5000;
    case TWorkloadKind::Speech:
      return kSpeechSamples;
    case TWorkloadKind::Entries:
      return kEntriesPerCluster;
    case TWorkloadKind::LongSpeech:
      return kLongSampleFrames;
    case TWorkloadKind::Clusters:
      return kSmallClusters;
  }
  return 1;
}

// A speech-like signal: voiced stretches of tone with noise, pauses of silence.
TBytes SpeechSamples(std::size_t index) {
  // Seeded by the index alone, so a sample comes out the same each time it is asked for.
  // WriteSpeech relies on this when it makes a sample a second time for the expected file.
  std::mt19937 random(static_cast<std::uint32_t>(index) * 7919u + 1);
  std::uniform_int_distribution<int> length(6000, 9700);  // about 15 KiB decoded on average
  std::uniform_int_distribution<int> noise(-300, 300);
  const int count = length(random);
  TBytes out;
  out.reserve(static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    // Samples 4500 to 5999 are silent. The next pause would start at 10500, beyond the longest
    // length of 9700, so each signal has exactly one whole pause.
    const bool pause = (i / 1500) % 4 == 3;
    // A square wave of plus or minus 3000 that changes sign every 32 samples, with up to 300 of
    // noise: at most 3300 either way, well within 16 bits. No noise is drawn during a pause, which
    // keeps it one run of zeros.
    const int value = pause ? 0 : static_cast<int>(6000 * ((i % 64) < 32 ? 1 : -1)) / 2 + noise(random);
    PutLE16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
  }
  return out;
}

// Reads the digits of a divider or multiplier, 1 to max.
bool ParseFactor(const std::string& digits, std::uint32_t max, std::uint32_t& factor) {
  // At most nine digits keep the number below 2^32, so neither std::stoul nor the cast can
  // overflow. Leading zeros count as digits: "007" is 7.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  factor = static_cast<std::uint32_t>(std::stoul(digits));
  return factor != 0 && factor <= max;
}

void WriteResources(const TWorkload& workload, const fs::path& folder, bool expected) {
  const TResourcePlan plan = Plan(workload);
  std::vector<TClusterLayout> clusters;
  for (std::uint32_t c = 0; c < plan.Clusters; ++c) {
    TClusterFileBuilder builder;
    TSectionLayout section;
    for (std::size_t i = 0; i < plan.Sizes[c].size(); ++i) {
      // The seed depends on cluster and position only, so a resource's bytes do not depend on how
      // many others the workload has.
      const TBytes data = PseudoRandomBytes(plan.Sizes[c][i], c * 100003u + static_cast<std::uint32_t>(i));
      section.Entries.push_back(AddResource(builder, c << 20 | static_cast<std::uint32_t>(i), data));
      if (expected) WriteFileBytes((folder / "expected" / ResourceName(c, i)).string(), data);
    }
    std::string name = std::to_string(c);
    name.insert(0, 1, 'C');
    clusters.push_back({name, c, {section}});
    WriteFileBytes((folder / "archive" / (name + ".clu")).string(), builder.Bytes);
  }
  // Written last, since the index needs the entries of every cluster.
  WriteFileBytes((folder / "archive" / "bench.rif").string(), IndexImage(clusters));
}

void WriteSpeech(const TWorkload& workload, const fs::path& folder) {
  const std::size_t count = SpeechCount(workload);
  // All coded samples are held in memory until the cluster image is built, while the PCM is made
  // again for each expected file instead of being kept.
  std::vector<TBytes> stored;
  stored.reserve(count);
  for (std::size_t i = 0; i < count; ++i) stored.push_back(StoredWave(SpeechSamples(i)));
  // Must come before the expected files, whose names are the offsets in its table.
  const TSpeechCluster cluster = SpeechClusterImage(stored, 0, false);
  for (std::size_t i = 0; i < count; ++i)
    WriteFileBytes((folder / "expected" / (Hex8(cluster.Table[i].Offset) + ".wav")).string(),
                   PlainWave(SpeechSamples(i)));
  WriteFileBytes((folder / "archive" / "speech.clu").string(), cluster.Bytes);
}

// The index and the cluster files of ManySmallClusters.
void WriteClusters(const TWorkload& workload, const fs::path& folder) {
  const TManyClusters many = ManySmallClusters(ClusterCount(workload), 20270104);
  for (const auto& [name, bytes] : many.ClusterFiles) WriteFileBytes((folder / "archive" / name).string(), bytes);
  WriteFileBytes((folder / "archive" / "bench.rif").string(), many.Index);
}

// One stored sample of speech-like sound; its table offset is 0, so Tollwen
// names it 00000000.wav.
void WriteLongSpeech(const TWorkload& workload, const fs::path& folder) {
  const TBytes samples = SpeechBursts(LongSampleFrames(workload), 20261224);
  const TSpeechCluster cluster = SpeechClusterImage({StoredWave(samples)}, 0, false);
  WriteFileBytes((folder / "expected" / (Hex8(cluster.Table[0].Offset) + ".wav")).string(), PlainWave(samples));
  WriteFileBytes((folder / "archive" / "speech.clu").string(), cluster.Bytes);
}

}  // namespace

bool ParseWorkload(const std::string& text, TWorkload& workload) {
  const std::size_t colon = text.find_first_of(":*");
  const std::string name = text.substr(0, colon);
  TWorkload parsed;
  if (name == "large")
    parsed.Kind = TWorkloadKind::LargeResources;
  else if (name == "medium")
    parsed.Kind = TWorkloadKind::MediumResources;
  else if (name == "small")
    parsed.Kind = TWorkloadKind::SmallResources;
  else if (name == "speech")
    parsed.Kind = TWorkloadKind::Speech;
  else if (name == "entries")
    parsed.Kind = TWorkloadKind::Entries;
  else if (name == "longspeech")
    parsed.Kind = TWorkloadKind::LongSpeech;
  else if (name == "clusters")
    parsed.Kind = TWorkloadKind::Clusters;
  else
    return false;
  if (colon != std::string::npos) {
    const std::string digits = text.substr(colon + 1);
    if (text[colon] == ':' && !ParseFactor(digits, MaxDivider(parsed.Kind), parsed.Divider)) return false;
    if (text[colon] == '*' &&
        (MaxMultiplier(parsed.Kind) == 0 || !ParseFactor(digits, MaxMultiplier(parsed.Kind), parsed.Multiplier)))
      return false;
  }
  workload = parsed;
  return true;
}

std::vector<TOutputFile> ExpectedOutputs(const TWorkload& workload) {
  std::vector<TOutputFile> outputs;
  if (workload.Kind == TWorkloadKind::Clusters) return outputs;
  if (workload.Kind == TWorkloadKind::LongSpeech) {
    outputs.push_back({Hex8(0) + ".wav", 44 + 2 * std::uint64_t{LongSampleFrames(workload)}});
    return outputs;
  }
  if (workload.Kind == TWorkloadKind::Speech) {
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < SpeechCount(workload); ++i) {
      const TBytes samples = SpeechSamples(i);
      outputs.push_back({Hex8(static_cast<std::uint32_t>(offset)) + ".wav", 44 + samples.size()});
      offset += StoredWave(samples).size();
    }
    return outputs;
  }
  const TResourcePlan plan = Plan(workload);
  for (std::uint32_t c = 0; c < plan.Clusters; ++c)
    for (std::size_t i = 0; i < plan.Sizes[c].size(); ++i) outputs.push_back({ResourceName(c, i), plan.Sizes[c][i]});
  return outputs;
}

void WriteWorkload(const TWorkload& workload, const std::string& folder) {
  const bool expected = workload.Kind != TWorkloadKind::Entries && workload.Kind != TWorkloadKind::Clusters;
  fs::create_directories(fs::path(folder) / "archive");
  if (expected) fs::create_directories(fs::path(folder) / "expected");
  if (workload.Kind == TWorkloadKind::Speech)
    WriteSpeech(workload, folder);
  else if (workload.Kind == TWorkloadKind::LongSpeech)
    WriteLongSpeech(workload, folder);
  else if (workload.Kind == TWorkloadKind::Clusters)
    WriteClusters(workload, folder);
  else
    WriteResources(workload, folder, expected);
}
