// The speech coder both ways on run-heavy, literal-heavy, mixed and
// speech-like sound: DecodeSample in bytes of output per second beside memcpy
// of the same number of bytes, and EncodeSample in bytes of PCM per second.
// Each coding also counts its stored size against the PCM and against a
// greedy coding (a run wherever two samples repeat, a literal up to the next
// such pair, every sample coded): the coding stored samples had before the
// shortest one was chosen.
#include "decoder.h"
#include "encoder.h"
#include "speech_writer.h"
#include "wave_file.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kSamples = 1 << 20;  // 2 MiB of PCM

std::uint16_t SampleAt(const TBytes& samples, std::size_t i) {
  return static_cast<std::uint16_t>(samples[2 * i] | samples[2 * i + 1] << 8);
}

// The length of the greedy coding of the samples.
std::uint64_t GreedySize(const TBytes& samples) {
  const std::size_t count = samples.size() / 2;
  std::uint64_t size = 0;
  for (std::size_t i = 0; i < count;) {
    std::size_t run = 1;
    while (i + run < count && run < kLongestRun && SampleAt(samples, i + run) == SampleAt(samples, i)) ++run;
    if (run >= 2) {
      size += 4;
      i += run;
      continue;
    }
    std::size_t end = i + 1;
    while (end < count && end - i < kLongestLiteral &&
           !(end + 1 < count && SampleAt(samples, end) == SampleAt(samples, end + 1)))
      ++end;
    size += 2 + 2 * (end - i);
    i = end;
  }
  return size;
}

TBytes RunHeavy() {
  TBytes out;
  for (std::size_t i = 0; i < kSamples; ++i) PutLE16(out, static_cast<std::uint16_t>(i / 400));
  return out;
}

TBytes LiteralHeavy() {
  return PseudoRandomBytes(kSamples * 2, 11);
}

TBytes Mixed() {
  return ToneWithSilence(kSamples, 4);
}

TBytes Speech() {
  return SpeechBursts(kSamples, 5);
}

void Encode(benchmark::State& state, TBytes (*make)()) {
  const TBytes samples = make();
  const TBuffer wave = PlainWave(samples);
  const TWaveCheck check = CheckWave(wave);
  if (!check.Faults.empty()) {
    state.SkipWithError("the WAVE image is refused");
    return;
  }
  TBuffer stored;
  for (auto _ : state) {
    stored.clear();
    EncodeSample(wave, check, stored);
    benchmark::DoNotOptimize(stored.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
  const double coded = static_cast<double>(stored.size() - check.DataStart);
  state.counters["stored/PCM"] = coded / static_cast<double>(samples.size());
  state.counters["stored/greedy"] = coded / static_cast<double>(GreedySize(samples));
}

void Decode(benchmark::State& state, TBytes (*make)()) {
  const TBuffer stored = StoredWave(make());
  TBuffer decoded;
  for (auto _ : state) {
    DecodeSample(stored, decoded);
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(decoded.size()));
}

void Memcpy(benchmark::State& state) {
  const TBytes from = PseudoRandomBytes(kSamples * 2 + 44, 12);
  TBytes to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}

BENCHMARK_CAPTURE(Decode, RunHeavy, RunHeavy);
BENCHMARK_CAPTURE(Decode, LiteralHeavy, LiteralHeavy);
BENCHMARK_CAPTURE(Decode, Mixed, Mixed);
BENCHMARK_CAPTURE(Decode, Speech, Speech);
BENCHMARK(Memcpy);
BENCHMARK_CAPTURE(Encode, RunHeavy, RunHeavy);
BENCHMARK_CAPTURE(Encode, LiteralHeavy, LiteralHeavy);
BENCHMARK_CAPTURE(Encode, Mixed, Mixed);
BENCHMARK_CAPTURE(Encode, Speech, Speech);

}  // namespace

BENCHMARK_MAIN();
