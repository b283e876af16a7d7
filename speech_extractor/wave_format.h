// The format chunk of a WAVE image, plain or stored: the header fields that
// say how its sound is to be played. Pure functions, safe from any thread.
//
// Layout, numbers little-endian:
//   0   "RIFF"
//   4   RIFF size
//   8   "WAVE"
//   12  chunks, one after another: id (4), size (4), size bytes, and one pad
//       byte after an odd size
// The format chunk "fmt " holds at least 16 bytes: format tag (2), channels
// (2), sample rate (4), byte rate (4), block align (2), bits per sample (2).
#pragma once

#include <cstddef>
#include <cstdint>

struct TWaveFormat {
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t ByteRate = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
  friend bool operator==(const TWaveFormat&, const TWaveFormat&) = default;  // every field
};

// The fields a replacement must keep to be taken without a format change.
bool SameFormat(const TWaveFormat& a, const TWaveFormat& b);

// Whether image starts as a RIFF WAVE image: "RIFF" at 0 and "WAVE" at 8.
bool IsRiffWave(const std::uint8_t* image, std::size_t size);

// The format fields of a format chunk's body of 16 bytes or more.
TWaveFormat FormatAt(const std::uint8_t* body);

// The format chunk of a plain or stored image, or of its first bytes: the
// first one among the chunks before the first "data" tag (which is where the
// decoder takes the data chunk to be). False when the image is not a RIFF
// WAVE image or no whole format chunk of 16 bytes or more lies there.
bool ReadWaveFormat(const std::uint8_t* image, std::size_t size, TWaveFormat& format);
