#include "decoding_stream.h"

#include "bytes.h"

#include <algorithm>
#include <cstring>

namespace {

enum TStage : int {
  kHeader,   // the stored bytes before the coded data, with the RIFF size set
  kControl,  // the next control word
  kRun,      // a run's sample, repeated
  kLiteral,  // a literal block's samples
  kFill,     // zeros to the end
};

// Holds the stored bytes at to at + count (count at most the buffer's size);
// null, with the stream failed, when the read fails.
const std::uint8_t* Hold(TDecodingStream& s, std::uint64_t at, std::size_t count) {
  if (at < s.BufferAt || at + count > s.BufferAt + s.BufferHeld) {
    s.BufferAt = at;
    s.BufferHeld = static_cast<std::size_t>(std::min<std::uint64_t>(s.Buffer.size(), s.StoredSize - at));
    if (!s.Read(at, s.Buffer.data(), s.BufferHeld)) {
      s.BufferHeld = 0;
      s.Failed = true;
      return nullptr;
    }
  }
  return s.Buffer.data() + (at - s.BufferAt);
}

// DecodeSample's loop, up to the next bytes it gives: reads control words
// until one gives bytes, or decoding stops.
void NextBlock(TDecodingStream& s) {
  while (s.Stage == kControl) {
    if (s.In + 2 > s.StoredSize || s.Out >= s.End) {
      s.Stage = kFill;
      return;
    }
    const std::uint8_t* word = Hold(s, s.In, 2);
    if (word == nullptr) return;
    const auto control = static_cast<std::int16_t>(LoadLE16(word));
    s.In += 2;
    const std::uint64_t room = s.End - s.Out;
    if (control < 0) {
      if (s.In + 2 > s.StoredSize) {  // the run's sample is cut short
        s.Stage = kFill;
        return;
      }
      const std::uint8_t* sample = Hold(s, s.In, 2);
      if (sample == nullptr) return;
      std::memcpy(s.Sample, sample, 2);
      s.In += 2;
      s.Left = std::min<std::uint64_t>(static_cast<std::uint64_t>(-static_cast<int>(control)) * 2, room);
      s.OddOut = false;
      s.Stage = kRun;
    } else if (control > 0) {
      const std::uint64_t wanted = static_cast<std::uint64_t>(control) * 2;
      const std::uint64_t whole = (s.StoredSize - s.In) / 2 * 2;  // only whole samples are written
      // Cut short by the input or the output, it is the last: the next
      // control word finds no room or no whole word.
      s.Left = std::min({wanted, whole, room});
      s.Stage = kLiteral;
    }
  }
}

}  // namespace

void StartDecodingStream(TDecodingStream& stream, std::uint64_t storedSize, std::uint64_t start, std::uint64_t end,
                         TStoredReader read, std::size_t buffer) {
  stream.Read = std::move(read);
  stream.StoredSize = storedSize;
  stream.Start = start;
  stream.End = end;
  stream.Out = 0;
  stream.In = start;
  stream.Stage = kHeader;
  stream.Left = 0;
  stream.Buffer.resize(std::max<std::size_t>(2, static_cast<std::size_t>(std::min<std::uint64_t>(buffer, storedSize))));
  stream.BufferAt = 0;
  stream.BufferHeld = 0;
  stream.Failed = false;
}

bool NextDecodedBytes(TDecodingStream& s, std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    if (s.Failed) return false;
    std::size_t n = 0;
    switch (s.Stage) {
      case kHeader: {
        n = static_cast<std::size_t>(std::min<std::uint64_t>({count, s.Start - s.Out, s.Buffer.size()}));
        const std::uint8_t* header = Hold(s, s.Out, n);
        if (header == nullptr) return false;
        std::memcpy(out, header, n);
        // The RIFF size, bytes 4 to 7, is the decoded length less 8.
        std::uint8_t riff[4];
        StoreLE32(riff, static_cast<std::uint32_t>(s.End - 8));
        for (std::size_t k = 0; k < n; ++k)
          if (s.Out + k >= 4 && s.Out + k < 8) out[k] = riff[s.Out + k - 4];
        if (s.Out + n == s.Start) s.Stage = kControl;
        break;
      }
      case kControl:
        NextBlock(s);
        continue;
      case kRun:
        n = static_cast<std::size_t>(std::min<std::uint64_t>(count, s.Left));
        if (s.Sample[0] == s.Sample[1]) {
          std::memset(out, s.Sample[0], n);  // silence and the like: one fill
        } else {
          for (std::size_t k = 0; k < n; ++k) {
            out[k] = s.Sample[s.OddOut ? 1 : 0];
            s.OddOut = !s.OddOut;
          }
        }
        s.Left -= n;
        if (s.Left == 0) s.Stage = kControl;
        break;
      case kLiteral: {
        n = static_cast<std::size_t>(std::min<std::uint64_t>({count, s.Left, s.Buffer.size()}));
        const std::uint8_t* literal = Hold(s, s.In, n);
        if (literal == nullptr) return false;
        std::memcpy(out, literal, n);
        s.In += n;
        s.Left -= n;
        if (s.Left == 0) s.Stage = kControl;
        break;
      }
      default:  // kFill
        n = count;
        std::memset(out, 0, n);
        break;
    }
    s.Out += n;
    out += n;
    count -= n;
  }
  return !s.Failed;
}
