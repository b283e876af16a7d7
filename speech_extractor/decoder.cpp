#include "decoder.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Writes total bytes of the two-byte sample repeated, in ever doubling
// copies of what is already written.
void FillRun(std::uint8_t* out, const std::uint8_t* sample, std::size_t total) {
  if (total == 0) return;
  out[0] = sample[0];
  if (total == 1) return;
  out[1] = sample[1];
  std::size_t done = 2;
  while (done < total) {
    const std::size_t chunk = std::min(done, total - done);
    std::memcpy(out + done, out, chunk);
    done += chunk;
  }
}

}  // namespace

std::optional<std::size_t> FindDataTag(const std::uint8_t* bytes, std::size_t size) {
  const std::uint8_t* at = std::search(bytes, bytes + size, std::begin(kDataTag), std::end(kDataTag));
  if (at == bytes + size) return std::nullopt;
  return static_cast<std::size_t>(at - bytes) + 4;
}

std::uint64_t DecodedLength(const TBuffer& stored) {
  const std::optional<std::size_t> tagEnd = FindDataTag(stored);
  if (!tagEnd || stored.size() - *tagEnd < 4) return 0;
  return *tagEnd + 4 + std::uint64_t{LoadLE32(stored.data() + *tagEnd)};
}

bool DecodeSample(const TBuffer& stored, TBuffer& decoded) {
  decoded.clear();
  const std::uint64_t length = DecodedLength(stored);
  if (length == 0) return true;
  if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;

  const std::size_t start = *FindDataTag(stored) + 4;  // D
  const auto end = static_cast<std::size_t>(length);   // D + A
  const std::uint8_t* in = stored.data();
  const std::size_t inSize = stored.size();
  // Every byte is written once: appended as it is decoded, the zero padding last.
  decoded.reserve(end);

  // Header: everything before the coded data, with the RIFF size set.
  decoded.insert(decoded.end(), in, in + start);
  StoreLE32(decoded.data() + 4, static_cast<std::uint32_t>(end - 8));

  std::size_t i = start;
  while (i + 2 <= inSize && decoded.size() < end) {
    const auto control = static_cast<std::int16_t>(LoadLE16(in + i));
    i += 2;
    const std::size_t room = end - decoded.size();
    if (control < 0) {
      if (i + 2 > inSize) break;  // the run's sample is cut short
      const std::size_t bytes = std::min(static_cast<std::size_t>(-static_cast<int>(control)) * 2, room);
      if (in[i] == in[i + 1]) {
        decoded.insert(decoded.end(), bytes, in[i]);  // silence and the like: one fill
      } else {
        const std::size_t o = decoded.size();
        decoded.resize(o + bytes);
        FillRun(decoded.data() + o, in + i, bytes);
      }
      i += 2;
    } else if (control > 0) {
      const std::size_t wanted = static_cast<std::size_t>(control) * 2;
      const std::size_t whole = (inSize - i) / 2 * 2;  // only whole samples are written
      const std::size_t take = std::min({wanted, whole, room});
      decoded.insert(decoded.end(), in + i, in + i + take);
      i += take;
      if (take < wanted) break;  // cut short by the input or the output
    }
  }
  decoded.resize(end);  // what was not decoded stays zero
  return true;
}
