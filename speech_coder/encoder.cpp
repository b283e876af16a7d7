#include "encoder.h"

#include "bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kDataTagWord = 0x61746164;  // "data" read as a little-endian number

std::uint16_t SampleAt(const std::uint8_t* samples, std::size_t i) {
  return LoadLE16(samples + 2 * i);
}

// The block that ends a cheapest coding of the first i samples, one per i: a
// run of n samples is kept as n - 1, a literal block of n as kLiteral | (n - 1).
constexpr std::uint16_t kLiteral = 0x8000;
constexpr std::uint16_t kLengthMask = 0x7FFF;

// A literal block that starts after j samples costs cost[j] + 2 + 2 (i - j)
// when it ends after i: the best start is the one with the least cost[j] - 2j.
struct TLiteralStart {
  std::size_t J = 0;
  std::int64_t Value = 0;
};

// The dynamic programme: the length of the cheapest coding of count
// samples, and with choices (count of them) the block that ends each prefix.
std::uint64_t Plan(const std::uint8_t* samples, std::size_t count, std::uint16_t* choices) {
  if (count == 0) return 0;
  // cost[j] is needed back to the longest run, cost[j] - 2j back to the
  // longest literal block; both live in rings of a power-of-two size.
  std::vector<std::uint64_t> cost(std::bit_ceil(std::min(count, kLongestRun) + 1));
  const std::size_t costMask = cost.size() - 1;
  // Literal starts in the window with increasing Value, oldest first.
  std::vector<TLiteralStart> window(std::bit_ceil(std::min(count, kLongestLiteral) + 1));
  const std::size_t windowMask = window.size() - 1;
  std::size_t head = 0;
  std::size_t tail = 0;

  cost[0] = 0;
  std::size_t runStart = 0;  // where the samples equal to the last one begin
  for (std::size_t i = 1; i <= count; ++i) {
    const std::size_t last = i - 1;
    if (last > 0 && SampleAt(samples, last) != SampleAt(samples, last - 1)) runStart = last;

    const std::int64_t value = static_cast<std::int64_t>(cost[last & costMask]) - 2 * static_cast<std::int64_t>(last);
    while (tail > head && window[(tail - 1) & windowMask].Value >= value) --tail;
    window[tail++ & windowMask] = {last, value};
    while (window[head & windowMask].J + kLongestLiteral < i) ++head;
    const TLiteralStart best = window[head & windowMask];
    const auto literal = static_cast<std::uint64_t>(best.Value + 2 * static_cast<std::int64_t>(i) + 2);

    // Costs never fall as the prefix grows, so the longest run is the cheapest.
    const std::size_t from = std::max(runStart, i > kLongestRun ? i - kLongestRun : 0);
    const std::uint64_t run = cost[from & costMask] + 4;

    if (run < literal || (run == literal && i - from >= 2)) {
      cost[i & costMask] = run;
      if (choices != nullptr) choices[last] = static_cast<std::uint16_t>(i - from - 1);
    } else {
      cost[i & costMask] = literal;
      if (choices != nullptr) choices[last] = static_cast<std::uint16_t>(kLiteral | (i - best.J - 1));
    }
  }
  return cost[count & costMask];
}

}  // namespace

std::size_t SamplesToCode(const std::uint8_t* data, std::size_t bytes) {
  std::size_t count = bytes / 2;
  while (count > 0 && SampleAt(data, count - 1) == 0) --count;
  return count;
}

std::uint64_t CodedSize(const std::uint8_t* samples, std::size_t count) {
  return Plan(samples, count, nullptr);
}

void CodeSamples(const std::uint8_t* samples, std::size_t count, TBuffer& out) {
  std::vector<std::uint16_t> choices(count);
  const auto total = static_cast<std::size_t>(Plan(samples, count, choices.data()));
  const std::size_t begin = out.size();
  out.resize(begin + total);
  // The blocks are found from the last one back, so they are written from
  // the end of the coding towards its start.
  std::uint8_t* at = out.data() + begin + total;
  for (std::size_t i = count; i > 0;) {
    const std::uint16_t choice = choices[i - 1];
    const std::size_t n = static_cast<std::size_t>(choice & kLengthMask) + 1;
    if ((choice & kLiteral) != 0) {
      at -= 2 * n;
      std::memcpy(at, samples + 2 * (i - n), 2 * n);
      at -= 2;
      StoreLE16(at, static_cast<std::uint16_t>(n));
    } else {
      at -= 4;
      StoreLE16(at, static_cast<std::uint16_t>(0x10000 - n));  // -n
      at[2] = samples[2 * (i - 1)];
      at[3] = samples[2 * (i - 1) + 1];
    }
    i -= n;
  }
}

std::uint64_t StoredSize(const TBuffer& wave, const TWaveCheck& check) {
  const std::uint8_t* data = wave.data() + check.DataStart;
  return check.DataStart + CodedSize(data, SamplesToCode(data, check.DataSize));
}

void EncodeSample(const TBuffer& wave, const TWaveCheck& check, TBuffer& stored) {
  stored.assign(wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(check.DataStart));
  const std::uint8_t* data = wave.data() + check.DataStart;
  CodeSamples(data, SamplesToCode(data, check.DataSize), stored);
  // The stored image is a RIFF file of its own length; only where that
  // length would spell "data" there, ahead of the real tag, does it keep the
  // WAVE file's RIFF size, which never does (CheckWave).
  auto riffSize = static_cast<std::uint32_t>(stored.size() - 8);
  if (riffSize == kDataTagWord) riffSize = LoadLE32(wave.data() + 4);
  StoreLE32(stored.data() + 4, riffSize);
}
