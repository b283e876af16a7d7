// The sample decoder alone, checked against a plain byte-at-a-time reading
// of the same rules.
#include "bytes.h"
#include "decoder.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t kLargestChecked = 1 << 20;

// The unbounded decoding of the coded data from start, byte by byte.
TBuffer Reference(const TBuffer& in, std::size_t start, std::size_t limit) {
  TBuffer out;
  std::size_t i = start;
  while (i + 2 <= in.size() && out.size() < limit) {
    // A signed little-endian count: FE FF is -2 and writes the next byte pair twice, while 02 00
    // copies the next two pairs as they are.
    const auto c = static_cast<std::int16_t>(in[i] | in[i + 1] << 8);
    i += 2;
    if (c < 0) {
      if (i + 2 > in.size()) break;
      // Widened to int before negating, so that -32768 gives 32768 repeats.
      for (int n = 0; n < -static_cast<int>(c); ++n) {
        out.push_back(in[i]);
        out.push_back(in[i + 1]);
      }
      i += 2;
    } else {
      int n = 0;
      for (; n < c && i + 2 <= in.size(); ++n, i += 2) {
        out.push_back(in[i]);
        out.push_back(in[i + 1]);
      }
      // The input ended inside a literal run; the pairs already copied stay in the output.
      if (n < c) break;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBuffer in(data, data + size);
  const std::uint64_t length = DecodedLength(in);
  if (length > kLargestChecked) return 0;  // the same code, only slower
  TBuffer out;
  if (!DecodeSample(in, out)) std::abort();
  if (out.size() != length) std::abort();
  if (length == 0) return 0;
  const std::size_t start = *FindDataTag(in) + 4;
  // Bytes 4 to 7 are left out here because the decoder writes a new size there, compared on its
  // own below.
  if (std::memcmp(out.data(), in.data(), 4) != 0 || std::memcmp(out.data() + 8, in.data() + 8, start - 8) != 0)
    std::abort();
  if (LoadLE32(out.data() + 4) != length - 8) std::abort();
  TBuffer expected = Reference(in, start, out.size() - start);
  // The limit is tested only between runs, so the last run may overshoot and is cut here; coded
  // data that ends early is filled up with zeros.
  expected.resize(out.size() - start, 0);
  if (!expected.empty() && std::memcmp(out.data() + start, expected.data(), expected.size()) != 0) std::abort();
  return 0;
}
