#include "decoder.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint8_t kTag[4] = {'d', 'a', 't', 'a'};

// Writes the two-byte sample at p count times from out onwards, in ever
// doubling copies of what is already written, at most room bytes in all.
void FillRun(std::uint8_t* out, const std::uint8_t* sample, std::size_t count, std::size_t room) {
  const std::size_t total = std::min(count * 2, room);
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

std::optional<std::size_t> FindDataTag(const TBuffer& stored) {
  const auto at = std::search(stored.begin(), stored.end(), std::begin(kTag), std::end(kTag));
  if (at == stored.end()) return std::nullopt;
  return static_cast<std::size_t>(at - stored.begin()) + 4;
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
  decoded.assign(end, 0);
  std::uint8_t* out = decoded.data();
  const std::uint8_t* in = stored.data();
  const std::size_t inSize = stored.size();

  // Header: everything before the coded data, with the RIFF size set.
  std::memcpy(out, in, start);
  const auto riffSize = static_cast<std::uint32_t>(end - 8);
  StoreLE32(out + 4, riffSize);

  std::size_t i = start;
  std::size_t o = start;
  while (i + 2 <= inSize && o < end) {
    const auto control = static_cast<std::int16_t>(in[i] | in[i + 1] << 8);
    i += 2;
    if (control < 0) {
      if (i + 2 > inSize) break;  // the run's sample is cut short
      const std::size_t count = static_cast<std::size_t>(-static_cast<int>(control));
      FillRun(out + o, in + i, count, end - o);
      o += std::min(count * 2, end - o);
      i += 2;
    } else if (control > 0) {
      const std::size_t wanted = static_cast<std::size_t>(control) * 2;
      const std::size_t whole = (inSize - i) / 2 * 2;  // only whole samples are written
      const std::size_t take = std::min({wanted, whole, end - o});
      std::memcpy(out + o, in + i, take);
      o += take;
      i += take;
      if (take < wanted) break;  // cut short by the input or the output
    }
  }
  return true;
}
