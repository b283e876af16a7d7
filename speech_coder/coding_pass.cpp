#include "coding_pass.h"

#include "bytes.h"
#include "encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr TChoice kLiteral = 0x8000;
constexpr TChoice kLengthMask = 0x7FFF;
constexpr std::size_t kChoiceBlock = std::size_t{1} << 16;

// One step of CodeSamples' programme: the cheapest coding of the first i
// samples, the last of them value, ends either in the longest run that can
// end there or in a literal block from the best start in the window.
inline TChoice Step(TCodingPass& pass, std::uint16_t value) {
  const std::size_t costMask = pass.Cost.size() - 1;
  const std::size_t windowMask = pass.Window.size() - 1;
  const std::uint64_t last = pass.Planned;
  const std::uint64_t i = last + 1;
  if (last > 0 && value != pass.Previous) pass.RunStart = last;

  const std::int64_t start =
      static_cast<std::int64_t>(pass.Cost[last & costMask]) - 2 * static_cast<std::int64_t>(last);
  while (pass.Tail > pass.Head && pass.Window[(pass.Tail - 1) & windowMask].Value >= start) --pass.Tail;
  pass.Window[pass.Tail++ & windowMask] = {last, start};
  while (pass.Window[pass.Head & windowMask].J + kLongestLiteral < i) ++pass.Head;
  const TPassLiteralStart best = pass.Window[pass.Head & windowMask];
  const auto literal = static_cast<std::uint64_t>(best.Value + 2 * static_cast<std::int64_t>(i) + 2);

  // Costs never fall as the prefix grows, so the longest run is the cheapest.
  const std::uint64_t from = std::max<std::uint64_t>(pass.RunStart, i > kLongestRun ? i - kLongestRun : 0);
  const std::uint64_t run = pass.Cost[from & costMask] + 4;

  pass.Previous = value;
  pass.Planned = i;
  if (run < literal || (run == literal && i - from >= 2)) {
    pass.Cost[i & costMask] = run;
    return static_cast<TChoice>(i - from - 1);
  }
  pass.Cost[i & costMask] = literal;
  return static_cast<TChoice>(kLiteral | (i - best.J - 1));
}

void Plan(TCodingPass& pass, std::uint16_t value) {
  const TChoice choice = Step(pass, value);
  pass.Block[pass.BlockUsed++] = choice;
  if (pass.BlockUsed == pass.Block.size()) {
    pass.Sink(pass.Block.data(), pass.BlockUsed);
    pass.BlockUsed = 0;
  }
}

// A sample: zeros wait until a sample that is not zero comes after them,
// since the zeros at the end are left to the decoder's fill.
void Take(TCodingPass& pass, std::uint16_t value) {
  if (value == 0) {
    ++pass.Zeros;
    return;
  }
  for (; pass.Zeros > 0; --pass.Zeros) Plan(pass, 0);
  Plan(pass, value);
}

// The backward pass's blocks and where it stands.
struct TBackward {
  explicit TBackward(const TCodingIo& io) : Io(io) {}
  const TCodingIo& Io;
  std::vector<TChoice> Choices;  // of samples ChoicesFrom on
  std::uint64_t ChoicesFrom = 0;
  std::size_t ChoicesHeld = 0;
  std::vector<std::uint8_t> Samples;  // samples SamplesFrom on
  std::uint64_t SamplesFrom = 0;
  std::size_t SamplesHeld = 0;
  std::vector<std::uint8_t> Coded;  // filled from its end: Coded[Free...] go just before CodedEnd
  std::size_t Free = 0;
  std::uint64_t CodedEnd = 0;
  std::uint64_t Size = 0;
  std::uint64_t Put = 0;  // coded bytes put so far
};

// The choice of sample into choice; false when the choices could not be read.
bool ChoiceOf(TBackward& b, std::uint64_t sample, TChoice& choice) {
  if (sample < b.ChoicesFrom || sample - b.ChoicesFrom >= b.ChoicesHeld) {
    const std::uint64_t end = sample + 1;
    b.ChoicesHeld = static_cast<std::size_t>(std::min<std::uint64_t>(b.Choices.size(), end));
    b.ChoicesFrom = end - b.ChoicesHeld;
    if (!b.Io.ReadChoices(b.ChoicesFrom, b.ChoicesHeld, b.Choices.data())) return false;
  }
  choice = b.Choices[static_cast<std::size_t>(sample - b.ChoicesFrom)];
  return true;
}

// Holds the block of samples that ends with sample, unless it is held;
// false when the samples could not be read.
bool HoldSample(TBackward& b, std::uint64_t sample) {
  if (sample >= b.SamplesFrom && sample - b.SamplesFrom < b.SamplesHeld) return true;
  const std::uint64_t end = sample + 1;
  b.SamplesHeld = static_cast<std::size_t>(std::min<std::uint64_t>(b.Samples.size() / 2, end));
  b.SamplesFrom = end - b.SamplesHeld;
  return b.Io.ReadSamples(b.SamplesFrom, b.SamplesHeld, b.Samples.data());
}

const std::uint8_t* SampleBytes(const TBackward& b, std::uint64_t sample) {
  return b.Samples.data() + 2 * static_cast<std::size_t>(sample - b.SamplesFrom);
}

// Writes the coded bytes held; false when the write failed.
bool Flush(TBackward& b) {
  const std::size_t held = b.Coded.size() - b.Free;
  if (held == 0) return true;
  b.CodedEnd -= held;
  if (!b.Io.WriteCoded(b.CodedEnd, b.Coded.data() + b.Free, held)) return false;
  b.Free = b.Coded.size();
  return true;
}

// Puts bytes just before those put so far; false when they would not fit
// the coding's size, or a write failed.
bool PutBefore(TBackward& b, const std::uint8_t* bytes, std::size_t count) {
  if (count > b.Size - b.Put) return false;
  b.Put += count;
  while (count > 0) {
    if (b.Free == 0 && !Flush(b)) return false;
    const std::size_t n = std::min(count, b.Free);
    std::memcpy(b.Coded.data() + b.Free - n, bytes + count - n, n);
    b.Free -= n;
    count -= n;
  }
  return true;
}

// A literal block of the samples first to end: the samples from the last
// back, then its control word.
bool PutLiteral(TBackward& b, std::uint64_t first, std::uint64_t end) {
  for (std::uint64_t at = end; at > first;) {
    if (!HoldSample(b, at - 1)) return false;
    const std::uint64_t from = std::max(b.SamplesFrom, first);
    if (!PutBefore(b, SampleBytes(b, from), 2 * static_cast<std::size_t>(at - from))) return false;
    at = from;
  }
  std::uint8_t control[2];
  StoreLE16(control, static_cast<std::uint16_t>(end - first));
  return PutBefore(b, control, 2);
}

// A run of the samples first to end, which must all be equal.
bool PutRun(TBackward& b, std::uint64_t first, std::uint64_t end) {
  if (!HoldSample(b, end - 1)) return false;
  std::uint8_t block[4];
  std::memcpy(block + 2, SampleBytes(b, end - 1), 2);
  for (std::uint64_t at = end - 1; at > first;) {
    if (!HoldSample(b, at - 1)) return false;
    const std::uint64_t from = std::max(b.SamplesFrom, first);
    for (const std::uint8_t* p = SampleBytes(b, from); p < SampleBytes(b, at); p += 2)
      if (p[0] != block[2] || p[1] != block[3]) return false;
    at = from;
  }
  StoreLE16(block, static_cast<std::uint16_t>(0x10000 - (end - first)));  // -n
  return PutBefore(b, block, 4);
}

}  // namespace

void StartCodingPass(TCodingPass& pass, std::uint64_t bytes, TChoiceSink sink) {
  const std::uint64_t samples = bytes / 2;
  pass.Sink = std::move(sink);
  // Rings of a power-of-two size: costs are needed back to the longest run,
  // literal starts back to the longest literal block.
  const auto cost = static_cast<std::size_t>(std::min<std::uint64_t>(samples, kLongestRun) + 1);
  const auto window = static_cast<std::size_t>(std::min<std::uint64_t>(samples, kLongestLiteral) + 1);
  // A pass started again keeps rings that are large enough: each entry is
  // written before it is read, but for the cost of the empty prefix.
  if (pass.Cost.size() < cost) pass.Cost.assign(std::bit_ceil(cost), 0);
  if (pass.Window.size() < window) pass.Window.assign(std::bit_ceil(window), {});
  pass.Cost[0] = 0;
  pass.Head = pass.Tail = 0;
  pass.Planned = pass.RunStart = pass.Zeros = 0;
  pass.Previous = 0;
  pass.HaveHalf = false;
  pass.Block.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(samples, 1, kChoiceBlock)));
  pass.BlockUsed = 0;
}

void PassSound(TCodingPass& pass, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  std::size_t i = 0;
  if (pass.HaveHalf) {
    Take(pass, static_cast<std::uint16_t>(pass.Half | bytes[0] << 8));
    pass.HaveHalf = false;
    i = 1;
  }
  for (; i + 2 <= count; i += 2) Take(pass, LoadLE16(bytes + i));
  if (i < count) {
    pass.HaveHalf = true;
    pass.Half = bytes[i];
  }
}

TCodingSize EndCodingPass(TCodingPass& pass) {
  if (pass.BlockUsed > 0) pass.Sink(pass.Block.data(), pass.BlockUsed);
  pass.BlockUsed = 0;
  return {pass.Planned, pass.Cost[pass.Planned & (pass.Cost.size() - 1)]};
}

bool WriteCodingBackwards(const TCodingSize& coding, const TCodingIo& io, const TCodingBlocks& blocks) {
  if (coding.Samples == 0) return coding.Size == 0;
  TBackward b(io);
  b.Choices.resize(static_cast<std::size_t>(std::min<std::uint64_t>(blocks.Choices, coding.Samples)));
  b.Samples.resize(2 * static_cast<std::size_t>(std::min<std::uint64_t>(blocks.Samples, coding.Samples)));
  b.Coded.resize(static_cast<std::size_t>(std::min<std::uint64_t>(blocks.Coded, coding.Size)));
  b.Free = b.Coded.size();
  b.CodedEnd = b.Size = coding.Size;
  // The blocks are found from the last one back, as CodeSamples finds them.
  for (std::uint64_t i = coding.Samples; i > 0;) {
    TChoice choice = 0;
    if (!ChoiceOf(b, i - 1, choice)) return false;
    const std::uint64_t n = (choice & kLengthMask) + 1u;
    if (n > i) return false;
    if ((choice & kLiteral) != 0 ? !PutLiteral(b, i - n, i) : !PutRun(b, i - n, i)) return false;
    i -= n;
  }
  return Flush(b) && b.Put == b.Size;
}
