// DecodeSample on run-heavy, literal-heavy and mixed samples, in bytes of
// output per second, beside memcpy of the same number of bytes.
#include "decoder.h"
#include "speech_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr std::size_t kSamples = 1 << 20;  // 2 MiB decoded

TBytes RunHeavy() {
  TBytes out;
  // The value steps once in 400 samples, giving runs of 400; the last value, 2621, has only 176
  // and still fits 16 bits.
  for (std::size_t i = 0; i < kSamples; ++i) PutLE16(out, static_cast<std::uint16_t>(i / 400));
  return out;
}

TBytes LiteralHeavy() {
  return PseudoRandomBytes(kSamples * 2, 11);
}

TBytes Mixed() {
  return ToneWithSilence(kSamples, 4);
}

// The sample is coded once, before the loop, so only decoding is timed; the size after the last
// iteration stands for each of them.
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
  // The 44 bytes stand for the WAVE header that is decoded along with the PCM.
  const TBytes from = PseudoRandomBytes(kSamples * 2 + 44, 12);
  TBytes to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    // Makes the compiler treat the copied bytes as used, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}

BENCHMARK_CAPTURE(Decode, RunHeavy, RunHeavy);
BENCHMARK_CAPTURE(Decode, LiteralHeavy, LiteralHeavy);
BENCHMARK_CAPTURE(Decode, Mixed, Mixed);
BENCHMARK(Memcpy);

}  // namespace

BENCHMARK_MAIN();
