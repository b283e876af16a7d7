// The speech sample decoder: turns a stored sample, a RIFF/WAVE image whose
// sound data is run-length coded in 16-bit units, into a plain WAVE image.
//
// The first "data" tag in the input ends at T; the 32-bit number at T is the
// decoded data size A, and the coded data starts at D = T + 4. The output is
// D + A bytes: the input's first D bytes with the RIFF size (bytes 4 to 7) set
// to D + A - 8, then the decoded samples, zero-padded to the end. The coded
// data is a series of signed 16-bit control words c, each followed by:
//   c < 0: one sample, written -c times;
//   c > 0: c samples, copied as they stand;
//   c = 0: nothing.
//
// Where the input is incomplete or says too much:
//   - no tag, or a tag followed by fewer than 4 bytes: the output is empty;
//   - coded data that would decode past D + A is cut at D + A, to the byte;
//   - a control word, a run's sample or a literal cut short by the end of the
//     input: the whole samples that are there are written, then decoding stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Pure functions, safe from any thread.

// A resizable array of bytes whose new elements start zeroed.
using TBuffer = std::vector<std::uint8_t>;

// The tag whose first occurrence ends a stored image's header.
inline constexpr std::uint8_t kDataTag[4] = {'d', 'a', 't', 'a'};

// The position just after the first "data" tag, if there is one.
std::optional<std::size_t> FindDataTag(const std::uint8_t* bytes, std::size_t size);
inline std::optional<std::size_t> FindDataTag(const TBuffer& stored) {
  return FindDataTag(stored.data(), stored.size());
}

// The length DecodeSample's output will have: 0 without a complete size
// field, else D + A (which may exceed what a signed 32-bit length allows).
std::uint64_t DecodedLength(const TBuffer& stored);

// Decodes stored into decoded. False, with decoded empty, when D + A does not
// fit a signed 32-bit length. An output that cannot be allocated throws
// std::bad_alloc. Reads and writes stay inside both buffers whatever the input.
bool DecodeSample(const TBuffer& stored, TBuffer& decoded);
