/*
 * Recognises RIFF WAVE images and reads their format fields without decoding any sound.
 * ReadWaveFormat checks the signature, takes the first data tag as the end of the header, and
 * walks the chunks before it until FormatAt can load a "fmt " body.
 */
#include "wave_format.h"

#include "bytes.h"
#include "decoder.h"

#include <cstring>
#include <optional>

namespace {

bool IdIs(const std::uint8_t* at, const char* id) {
  return std::memcmp(at, id, 4) == 0;
}

}  // namespace

bool IsRiffWave(const std::uint8_t* image, std::size_t size) {
  return size >= 12 && IdIs(image, "RIFF") && IdIs(image + 8, "WAVE");
}

TWaveFormat FormatAt(const std::uint8_t* body) {
  return {LoadLE16(body),     LoadLE16(body + 2),  LoadLE32(body + 4),
          LoadLE32(body + 8), LoadLE16(body + 12), LoadLE16(body + 14)};
}

bool SameFormat(const TWaveFormat& a, const TWaveFormat& b) {
  // ByteRate and BlockAlign are left out, so formats that differ only there count as the same.
  return a.FormatTag == b.FormatTag && a.Channels == b.Channels && a.SampleRate == b.SampleRate &&
         a.BitsPerSample == b.BitsPerSample;
}

bool ReadWaveFormat(const std::uint8_t* image, std::size_t size, TWaveFormat& format) {
  if (!IsRiffWave(image, size)) return false;
  // Only what lies before the decoder's data tag is header.
  const std::optional<std::size_t> tagEnd = FindDataTag(image, size);
  const std::size_t limit = tagEnd ? *tagEnd - 4 : size;
  std::uint64_t p = 12;
  while (p + 8 <= limit) {
    const std::uint8_t* header = image + p;
    const std::uint64_t chunkSize = LoadLE32(header + 4);
    const std::uint64_t body = p + 8;
    // The loop condition keeps body at or below limit, so this subtraction cannot wrap.
    if (chunkSize > limit - body) return false;
    if (IdIs(header, "fmt ")) {
      if (chunkSize < 16) return false;
      format = FormatAt(image + body);
      return true;
    }
    // A chunk of 17 bytes has one pad byte, so the next starts 18 bytes after body.
    p = body + chunkSize + (chunkSize & 1);
  }
  return false;
}
