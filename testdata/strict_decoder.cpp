/*
 * Expands a stored image into a plain one, or gives up with a reason where the coded bytes do not
 * settle the result. StrictDecode finds the data tag, copies the header with a new RIFF size, then
 * follows the control words. An exit through Open returns a fresh result, dropping the image and
 * counts gathered so far.
 */
#include "strict_decoder.h"

#include "positions.h"

#include <cstdint>
#include <utility>

namespace {

std::uint32_t Le32At(const TBytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TStrictDecoding Open(std::string why) {
  TStrictDecoding result;
  result.Why = std::move(why);
  return result;
}

}  // namespace

TStrictDecoding StrictDecode(const TBytes& stored) {
  // The tag: the last four bytes read, as a little-endian word.
  std::uint32_t word = 0;
  std::size_t tagEnd = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Each byte enters at the top and moves down, so after four the oldest is lowest.
    word = word >> 8 | static_cast<std::uint32_t>(stored[i]) << 24;
    if (i >= 3 && word == 0x61746164) {
      tagEnd = i + 1;
      break;
    }
  }
  TStrictDecoding result;
  result.Fixed = true;
  if (tagEnd == 0 || tagEnd == stored.size()) return result;  // no tag, or nothing after it: empty
  if (stored.size() - tagEnd < 4) return Open("the data size field is cut short");
  const std::uint64_t declared = Le32At(stored, tagEnd);
  const std::size_t start = tagEnd + 4;
  if (start + declared > kLargestPosition) return Open("the decoded image would be longer than a signed 32-bit length");

  TBytes& out = result.Image;
  out.assign(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(start));
  // start is at least 8, so this cannot wrap and bytes 4 to 7 exist. A 44-byte header declaring
  // 1000 bytes gives 1036.
  const std::uint64_t riff = start + declared - 8;
  for (std::size_t k = 0; k < 4; ++k) out[4 + k] = static_cast<unsigned char>(riff >> (8 * k));

  const std::uint64_t end = start + declared;
  const auto put = [&](unsigned char low, unsigned char high) {
    if (out.size() + 2 > end) return false;
    out.push_back(low);
    out.push_back(high);
    return true;
  };
  std::size_t i = start;
  while (i < stored.size()) {
    if (stored.size() - i < 2) return Open("a control word is cut short at " + std::to_string(i));
    const auto control = static_cast<std::int16_t>(stored[i] | stored[i + 1] << 8);
    i += 2;
    if (control == 0) {
      ++result.ZeroWords;
      continue;
    }
    ++result.Blocks;
    if (control < 0) {
      if (stored.size() - i < 2) return Open("the sample of a run is cut short at " + std::to_string(i));
      // Negated as an int, -32768 repeats its sample 32768 times, a count 16 bits could not hold.
      for (int n = 0; n < -static_cast<int>(control); ++n)
        if (!put(stored[i], stored[i + 1])) return Open("a run decodes past the declared size");
      i += 2;
    } else {
      for (int n = 0; n < control; ++n, i += 2) {
        if (stored.size() - i < 2) return Open("a literal block is cut short at " + std::to_string(i));
        if (!put(stored[i], stored[i + 1])) return Open("a literal block decodes past the declared size");
      }
    }
  }
  // put never passes end, so this only adds zeros: for blocks that stop early, or the last byte of
  // an odd declared size.
  out.resize(static_cast<std::size_t>(end), 0);
  return result;
}
