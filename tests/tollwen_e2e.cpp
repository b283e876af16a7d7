/*
 * Builds the shared signals and, for each cluster, the output a run should give, worked out from
 * the uncoded samples rather than by decoding the stored bytes.
 */
#include "tollwen_e2e.h"

#include "expected_lines.h"
#include "programs.h"

#include <cstddef>

const TBytes kTone = ToneWithSilence(5000, 1);
const TBytes kNoise = PseudoRandomBytes(800, 2);
const TBytes kShort = ToneWithSilence(3, 3);
const TBytes kLongRun = TBytes(70000, 0x5A);

std::string TSpeech::Stdout(const std::string& path) const {
  return FromLine(path) + Lines;
}

TSpeech MakeSpeech(const std::vector<TBytes>& samples, std::uint32_t gap, bool reversed) {
  std::vector<TBytes> stored;
  // Of four samples, those at 1 and 3 get the zero control words.
  for (std::size_t k = 0; k < samples.size(); ++k)
    stored.push_back(samples[k].empty() ? TBytes{} : StoredWave(samples[k], k % 2 == 1));
  const TSpeechCluster cluster = SpeechClusterImage(stored, gap, reversed);
  TSpeech speech{.Bytes = cluster.Bytes, .Table = cluster.Table};
  for (std::size_t k = 0; k < samples.size(); ++k) {
    // An empty slot adds no line and no file, but keeps its index, so later samples still match
    // their table entries.
    if (samples[k].empty()) continue;
    const TSpeechTableEntry& entry = cluster.Table[k];
    const TBytes plain = PlainWave(samples[k]);
    // The entry holds the coded size, while the second argument is the decoded one.
    speech.Lines += SampleLine(entry, plain.size());
    PutOutput(speech.Outputs, WavName(entry.Offset), plain);
  }
  return speech;
}
